// Tests of MemStorage, the record storage behind MemDataSet: text interning
// and the moves that widening an integer field makes.
#include "host/mem_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using host::FieldKind;
using host::detail::MemStorage;

// Comparing data() addresses is what proves the sharing, since equal contents would also pass if
// each copy were stored. Names repeat every three records, so record 299 must point at the bytes
// of record 2 (299 % 3). Field 1 gets 300 different texts, which must not disturb the sharing in
// field 0.
TEST(HostMemStorage, ATextRepeatedInAFieldIsStoredOnce) {
  MemStorage storage;
  storage.AddColumn(FieldKind::kText);
  storage.AddColumn(FieldKind::kText);
  const std::string names[] = {"Empresa Um Ltda.", "Empresa Dois S.A.", "Empresa Tres"};
  for (std::uint32_t r = 0; r < 300; ++r) {
    storage.Append();
    storage.SetText(r, 0, names[r % 3]);
    storage.SetNull(r, 0, false);
    storage.SetText(r, 1, "registro " + std::to_string(r));
    storage.SetNull(r, 1, false);
  }
  for (std::uint32_t r = 0; r < 300; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(storage.Text(r, 0), names[r % 3]);
    EXPECT_EQ(storage.Text(r, 0).data(), storage.Text(r % 3, 0).data())
        << "the same bytes as the first record with that text";
    EXPECT_EQ(storage.Text(r, 1), "registro " + std::to_string(r));
  }
  // The other field's texts are its own, even when equal.
  storage.Append();
  storage.SetText(300, 1, names[0]);
  EXPECT_NE(storage.Text(300, 1).data(), storage.Text(0, 0).data());
}

// The loop writes 5000 different texts, t0 to t4999, enough to pass the field's limit. Writing
// "t0" again must then give a new copy, and writing it once more right after must share that copy,
// because the previous record holds the same text.
TEST(HostMemStorage, PastItsDistinctTextsLimitAFieldReusesOnlyThePreviousText) {
  MemStorage storage;
  storage.AddColumn(FieldKind::kText);
  std::uint32_t r = 0;
  // The counter lives outside the loop because its final value, 5000, is the index of the next
  // record appended.
  for (; r < 5000; ++r) {
    storage.Append();
    storage.SetText(r, 0, "t" + std::to_string(r));
  }
  storage.Append();
  storage.SetText(r, 0, "t0");
  EXPECT_EQ(storage.Text(r, 0), "t0");
  EXPECT_NE(storage.Text(r, 0).data(), storage.Text(0, 0).data()) << "no longer interned";
  storage.Append();
  storage.SetText(r + 1, 0, "t0");
  EXPECT_EQ(storage.Text(r + 1, 0).data(), storage.Text(r, 0).data()) << "the previous record's";
}

TEST(HostMemStorage, WideningAnIntegerFieldMovesEveryRecordIntact) {
  // Nine fields of every kind, so that the null flags take two bytes, over
  // more records than one block holds.
  const FieldKind kinds[] = {FieldKind::kInteger, FieldKind::kText,     FieldKind::kFloat,
                             FieldKind::kInteger, FieldKind::kDateTime, FieldKind::kText,
                             FieldKind::kInteger, FieldKind::kFloat,    FieldKind::kInteger};
  MemStorage storage;
  for (FieldKind kind : kinds) storage.AddColumn(kind);
  const std::uint32_t kRecords = 9000;
  auto fill = [&storage](std::uint32_t r) {
    for (int f = 0; f < 9; ++f) {
      // The nulls shift by one field from record to record: record 0 leaves fields 0 and 5 null,
      // record 1 fields 4 only. The checking loop below repeats this formula, so the two must
      // change together.
      if ((r + static_cast<std::uint32_t>(f)) % 5 == 0) continue;  // stays null
      switch (storage.KindAt(f)) {
        case FieldKind::kInteger:
          // The largest magnitude is 8999 * 9 = 80991, well within 32 bits, so filling alone does
          // not call for wider integers.
          storage.SetInteger(r, f, -static_cast<std::int64_t>(r) * (f + 1));
          break;
        case FieldKind::kFloat:
        case FieldKind::kDateTime:
          // Multiples of 0.25 of this size are exact in a double, which lets the check below
          // compare with ==.
          storage.SetNumber(r, f, r + 0.25 * f);
          break;
        case FieldKind::kText:
          storage.SetText(r, f, std::to_string(r) + "/" + std::to_string(f));
          break;
      }
      storage.SetNull(r, f, false);
    }
  };
  for (std::uint32_t r = 0; r < kRecords; ++r) {
    storage.Append();
    fill(r);
  }
  // Both values need more than 32 bits. They go into the last record, so all the earlier ones are
  // already filled when the fields widen. Neither field is null there: 8999 + 3 and 8999 + 8 both
  // leave 2 when divided by 5.
  storage.SetInteger(kRecords - 1, 3, std::int64_t{1} << 40);
  storage.SetInteger(kRecords - 1, 8, -(std::int64_t{1} << 50));
  int wrong = 0;
  for (std::uint32_t r = 0; r < kRecords; ++r) {
    for (int f = 0; f < 9; ++f) {
      const bool null = (r + static_cast<std::uint32_t>(f)) % 5 == 0;
      bool right = storage.IsNull(r, f) == null;
      // The two cells overwritten with wide values no longer follow the formula, so they are left
      // out here and checked after the loop.
      if (right && !null && !(r == kRecords - 1 && (f == 3 || f == 8))) {
        switch (storage.KindAt(f)) {
          case FieldKind::kInteger:
            right = storage.Integer(r, f) == -static_cast<std::int64_t>(r) * (f + 1);
            break;
          case FieldKind::kFloat:
          case FieldKind::kDateTime:
            right = storage.Number(r, f) == r + 0.25 * f;
            break;
          case FieldKind::kText:
            right = storage.Text(r, f) == std::to_string(r) + "/" + std::to_string(f);
            break;
        }
      }
      // The increment runs for each wrong cell, but only the first five are reported one by one,
      // which keeps a broad failure readable.
      if (!right && ++wrong <= 5) ADD_FAILURE() << "record " << r << " field " << f;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(storage.Integer(kRecords - 1, 3), std::int64_t{1} << 40);
  EXPECT_EQ(storage.Integer(kRecords - 1, 8), -(std::int64_t{1} << 50));
}

}  // namespace
