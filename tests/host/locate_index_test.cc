// Tests of LocateIndex, the hash index behind MemDataSet's Locate.
#include "host/locate_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/mem_storage.h"

namespace {

using host::FieldKind;
using host::detail::Canonical;
using host::detail::LocateIndex;
using host::detail::MemStorage;

// Records of (code integer, value float, name text).
struct Row {
  std::int64_t code;
  double value;
  const char* name;  // null: a null name
};

// Expects a storage without columns or records: row r then becomes record r, and the columns are 0
// for code, 1 for value and 2 for name. The tests use these numbers as literals.
void Fill(MemStorage& storage, const std::vector<Row>& rows) {
  storage.AddColumn(FieldKind::kInteger);
  storage.AddColumn(FieldKind::kFloat);
  storage.AddColumn(FieldKind::kText);
  std::uint32_t r = 0;
  for (const Row& row : rows) {
    storage.Append();
    storage.SetInteger(r, 0, row.code);
    storage.SetNull(r, 0, false);
    storage.SetNumber(r, 1, row.value);
    storage.SetNull(r, 1, false);
    // For a null name neither the text nor the null flag is touched, so the record keeps the null
    // it starts with.
    if (row.name != nullptr) {
      storage.SetText(r, 2, row.name);
      storage.SetNull(r, 2, false);
    }
    ++r;
  }
}

// The kind and the member that belongs to it are set together. A null key is a default
// Canonical{}, as the cases below write it.
Canonical Integer(std::int64_t i) {
  Canonical c;
  c.kind = Canonical::kInteger;
  c.integer = i;
  return c;
}

Canonical Text(const char* t) {
  Canonical c;
  c.kind = Canonical::kText;
  c.text = t;
  return c;
}

TEST(HostLocateIndex, FindsTheFirstInsertedRecordOfAKeyAmongThoseInserted) {
  MemStorage storage;
  Fill(storage, {{1, 1.0, "a"},
                 {2, 2.5, "b"},
                 {1, 1.0, "a"},
                 {3, 2.0, nullptr},
                 {1, 1.0, "c"},
                 {2, 2.5, "b"}});
  // The visible records, in their order: record 0 is not among them.
  LocateIndex index({0, 2}, 5);
  // Ascending order matters, as the first record inserted for a key is the one Find returns.
  // Leaving out record 0 makes 2 the answer for (1, "a"), though record 0 holds that pair too.
  for (std::uint32_t r : {1u, 2u, 3u, 4u, 5u}) index.Insert(storage, r);
  struct Case {
    const char* name;
    std::optional<std::uint32_t> expected;
    Canonical code;
    Canonical name_key;
  };
  // Worked from the rows: (2, "b") is in records 1 and 5, so 1 is expected; (1, "c") is in record
  // 4 alone; code 3 has a null name, so it is found with a null key but not with "".
  const Case cases[] = {
      {"first visible of a repeated key", 2, Integer(1), Text("a")},
      {"first of a key repeated later", 1, Integer(2), Text("b")},
      {"a null name", 3, Integer(3), Canonical{}},
      {"only once", 4, Integer(1), Text("c")},
      {"no such pair", std::nullopt, Integer(2), Text("a")},
      {"null is not empty text", std::nullopt, Integer(3), Text("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keys stand in the order of the columns given to the constructor, here 0 and then 2.
    const Canonical keys[] = {c.code, c.name_key};
    EXPECT_EQ(index.Find(storage, keys), c.expected);
  }
  // The first of each key among those inserted; record 0 was not inserted.
  std::vector<bool> first;
  // Goes on past the last record, 5: numbers 6 and 7 were never inserted and must answer false.
  // Record 5 is false because record 1 has its key.
  for (std::uint32_t r = 0; r < 8; ++r) first.push_back(index.IsFirstOfKey(r));
  EXPECT_EQ(first, (std::vector<bool>{false, true, true, true, true, false, false, false}));
}

// The index covers the float column. Equal numbers must meet in one canonical form, or a key would
// hash apart from the record that holds its value.
TEST(HostLocateIndex, NumbersOfEveryFormFindTheirRecord) {
  MemStorage storage;
  Fill(storage, {{7, 2.0, "x"}, {8, 2.5, "y"}, {9, -0.0, "z"}});
  LocateIndex index({1}, 3);
  for (std::uint32_t r = 0; r < 3; ++r) index.Insert(storage, r);
  const Canonical two[] = {Integer(2)};
  EXPECT_EQ(index.Find(storage, two), 0u) << "a float 2.0 is the integer 2";
  const Canonical zero[] = {Integer(0)};
  EXPECT_EQ(index.Find(storage, zero), 2u) << "-0.0 is 0";
  const Canonical half[] = {host::detail::CanonicalNumber(2.5)};
  EXPECT_EQ(index.Find(storage, half), 1u);
}

TEST(HostLocateIndex, ManyRecordsWithFewKeys) {
  std::vector<Row> rows;
  // 97 and 2 share no factor, so there are 97 * 2 = 194 distinct keys, each repeated about 154
  // times.
  for (int r = 0; r < 30000; ++r) rows.push_back({r % 97, 0, (r % 2) != 0 ? "odd" : "even"});
  MemStorage storage;
  Fill(storage, rows);
  LocateIndex index({0, 2}, static_cast<std::uint32_t>(rows.size()));
  for (std::uint32_t r = 0; r < rows.size(); ++r) index.Insert(storage, r);
  int wrong = 0;
  for (int code = 0; code < 97; ++code) {
    for (int odd = 0; odd < 2; ++odd) {
      // The first r with r % 97 == code and r % 2 == odd.
      std::uint32_t first = static_cast<std::uint32_t>(code);
      // 97 is odd, so adding it flips the parity and keeps the remainder. For code 4 and "odd", 4
      // is even, so the first record is 101: 101 % 97 is 4.
      if (static_cast<int>(first % 2) != odd) first += 97;
      const Canonical keys[] = {Integer(code), Text(odd != 0 ? "odd" : "even")};
      // A key that is not found counts as wrong too, since an empty optional is unequal to any
      // number.
      if (index.Find(storage, keys) != first) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace

namespace {

// Built on worker threads, the index is the one inserting the records one by
// one makes: the same first record for every key, visible records only.
TEST(HostLocateIndex, ConcurrentInsertAllBuildsTheSameIndex) {
  std::vector<Row> rows;
  for (int r = 0; r < 140000; ++r) {
    // The code repeats after 50021 records while the name follows r % 3, so some keys recur and
    // others do not: records 2 and 50023 both hold (15838, "a"). The largest product, 139999 *
    // 7919, still fits in 32 bits.
    rows.push_back({(r * 7919) % 50021, 0, (r % 3) != 0 ? "a" : "b"});
  }
  MemStorage storage;
  Fill(storage, rows);
  // Every record but those whose number ends in 7.
  std::vector<std::uint32_t> visible;
  for (std::uint32_t r = 0; r < rows.size(); ++r) {
    if (r % 10 != 7) visible.push_back(r);
  }
  const auto count = static_cast<std::uint32_t>(visible.size());
  LocateIndex one_by_one({0, 2}, count);
  // Both indexes get the same list and count; they differ just in the last argument, 1 here and 4
  // below.
  one_by_one.InsertAll(storage, count, visible.data(), 1);
  LocateIndex concurrent({0, 2}, count);
  concurrent.InsertAll(storage, count, visible.data(), 4);
  int differ = 0;
  for (std::uint32_t r = 0; r < rows.size(); ++r) {
    if (one_by_one.IsFirstOfKey(r) != concurrent.IsFirstOfKey(r)) ++differ;
    // Keys of hidden records are looked up as well. The answer may be a visible duplicate or
    // nothing, but both indexes must agree on it.
    const Canonical keys[] = {Integer(rows[r].code), Text(rows[r].name)};
    if (one_by_one.Find(storage, keys) != concurrent.Find(storage, keys)) ++differ;
  }
  EXPECT_EQ(differ, 0);
  // Record 100049 is visible and has the same key as record 7, (5412, "a"), so a right answer
  // exists that is not 7.
  const Canonical seventh[] = {Integer(rows[7].code), Text(rows[7].name)};
  EXPECT_NE(concurrent.Find(storage, seventh), 7u) << "record 7 is not visible";

  // All records, without a list.
  LocateIndex all({0, 2}, static_cast<std::uint32_t>(rows.size()));
  all.InsertAll(storage, static_cast<std::uint32_t>(rows.size()), nullptr, 4);
  for (std::uint32_t r : {0u, 7u, 50021u, 139999u}) {
    const Canonical keys[] = {Integer(rows[r].code), Text(rows[r].name)};
    const std::optional<std::uint32_t> found = all.Find(storage, keys);
    ASSERT_TRUE(found.has_value());
    // Record r itself is in the index, so the first record of its key cannot come after it. For
    // 139999 the answer is 89978, which has the same code and name.
    EXPECT_LE(*found, r);
    EXPECT_TRUE(all.IsFirstOfKey(*found));
  }
}

}  // namespace
