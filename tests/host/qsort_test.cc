// Tests of QSort and its all-columns comparison over variant tables.
#include "host/qsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "tests/support/environment.h"

namespace {

using host::CompareCells;
using host::QSFuncCEAllCols;
using host::Variant;
using host::VariantArray;
using host::VarType;

// The tests rely only on the sign of a comparison, not its size, so results are reduced to -1, 0
// or 1: for 7 this is 1 - 0.
int Sign(int value) { return (value > 0) - (value < 0); }

// A table of rows first.. with the given cells, columns from `low_column`.
VariantArray Table(int first, int low_column, const std::vector<std::vector<Variant>>& rows) {
  // With no rows there is no first row to measure, so one column is assumed to keep the column
  // bounds in order. Otherwise the first row sets the width, and no other row may be longer.
  const int width = rows.empty() ? 1 : static_cast<int>(rows[0].size());
  VariantArray table(
      {{first, first + (static_cast<int>(rows.size()) - 1)}, {low_column, low_column + width - 1}},
      VarType::kVariant);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      table.Put(first + static_cast<int>(r), low_column + static_cast<int>(c), rows[r][c]);
    }
  }
  return table;
}

// Each row of the table as text, cells joined by "|".
std::vector<std::string> RowsOf(const VariantArray& table) {
  // The bounds come from the table itself, so any starting row or column works. The text form also
  // tells kinds apart, since texts are shown in quotes, so a cell that changed kind would be
  // noticed.
  std::vector<std::string> rows;
  for (int i = table.LowBound(1); i <= table.HighBound(1); ++i) {
    std::string row;
    for (int j = table.LowBound(2); j <= table.HighBound(2); ++j) {
      if (j > table.LowBound(2)) row += "|";
      row += host::DebugString(table.Get(i, j));
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(HostQSort, CellOrder) {
  struct Case {
    Variant a;
    Variant b;
    int sign;
  };
  // Empty cells come first, then numbers and dates together by value, then texts. The pair around
  // 2 to the power 53 checks that integers are compared exactly: as doubles both would become the
  // same number and tie.
  const Case cases[] = {
      {Variant(), Variant(), 0},
      {Variant(), Variant(-1000), -1},
      {Variant(), Variant(""), -1},
      {Variant(999999), Variant(""), -1},
      {Variant::DateTime(45000), Variant("0"), -1},
      {Variant(1), Variant(2), -1},
      {Variant(-5), Variant(-5), 0},
      {Variant(45000), Variant::DateTime(44999.5), 1},
      {Variant(45000), Variant::DateTime(45000.0), 0},
      {Variant::Float(2.5), Variant(3), -1},
      {Variant::Float(2.5), Variant::DateTime(2.25), 1},
      {Variant(std::int64_t{(1LL << 53) + 1}), Variant(std::int64_t{1LL << 53}), 1},
      {Variant("abc"), Variant("ABC"), 0},
      {Variant("a"), Variant("B"), -1},
      {Variant("abc"), Variant("abd"), -1},
      {Variant("ab"), Variant("abc"), -1},
      {Variant(""), Variant("a"), -1},
      {Variant("_"), Variant("a"), 1},                // '_' (5F) after 'A' (41)
      {Variant("10"), Variant("9"), -1},              // texts never compare as numbers
      {Variant("\xC3\x81gua"), Variant("Zebra"), 1},  // bytes above 7F after ASCII
      {Variant(std::string(40, 'x') + "a"), Variant(std::string(40, 'X') + "B"), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(host::DebugString(c.a) + " vs " + host::DebugString(c.b));
    EXPECT_EQ(Sign(CompareCells(c.a, c.b)), c.sign);
    // Swapping the cells must flip the sign, or a sort could get contradictory answers for one
    // pair.
    EXPECT_EQ(Sign(CompareCells(c.b, c.a)), -c.sign);
  }
}

TEST(HostQSort, AllColumnsUpToTheLastColumn) {
  VariantArray table = Table(1, 1,
                             {{Variant(1), Variant("b"), Variant(9)},
                              {Variant(1), Variant("B"), Variant(7)},
                              {Variant(1), Variant("c"), Variant(1)}});
  // Column 1 ties, "b" equals "B" with case folded, and 9 against 7 decides in column 3. The last
  // argument is the last column to compare, so giving 2 makes the same rows tie.
  EXPECT_EQ(QSFuncCEAllCols(table, 1, 2, Variant(3)), 1);
  EXPECT_EQ(QSFuncCEAllCols(table, 1, 2, Variant(2)), 0) << "column 3 is not compared";
  EXPECT_EQ(QSFuncCEAllCols(table, 1, 3, Variant(1)), 0);
  EXPECT_LT(QSFuncCEAllCols(table, 1, 3, Variant(2)), 0);
  // The columns start at 1, so a last column of 0 leaves nothing to compare and the rows tie.
  EXPECT_EQ(QSFuncCEAllCols(table, 1, 2, Variant(0)), 0) << "no column at all";
  EXPECT_EQ(QSFuncCEAllCols(table, 2, 2, Variant(3)), 0);
}

TEST(HostQSort, SortsAscendingColumnByColumn) {
  VariantArray table = Table(1, 0,
                             {{Variant("b"), Variant(2)},
                              {Variant(), Variant(5)},
                              {Variant(10), Variant(1)},
                              {Variant("A"), Variant(9)},
                              {Variant::DateTime(9.5), Variant(3)},
                              {Variant("b"), Variant(1)},
                              {Variant(), Variant(4)},
                              {Variant::Float(-1.5), Variant(0)}});
  // Columns start at 0 here, so a last column of 1 means both of them. The second one settles the
  // ties: "b" with 1 goes before "b" with 2. The date 9.5 sorts between -1.5 and 10 by its number,
  // and its half day prints as noon.
  host::QSort(table, Variant(1), 1, 8, QSFuncCEAllCols);
  EXPECT_EQ(RowsOf(table),
            (std::vector<std::string>{"empty|4", "empty|5", "-1.5|0", "date 08/01/1900 12:00:00|3",
                                      "10|1", "'A'|9", "'b'|1", "'b'|2"}));
}

TEST(HostQSort, SortsOnlyTheGivenRows) {
  const std::vector<std::vector<Variant>> rows = {
      {Variant(5)}, {Variant(4)}, {Variant(3)}, {Variant(2)}, {Variant(1)}};
  struct Case {
    int first, last;
    std::vector<std::string> expected;
  };
  // The table's rows are numbered 11 to 15 and hold 5 down to 1. Sorting 12 to 14 reorders only 4,
  // 3, 2 and leaves the 5 and the 1 at the ends. When the first row is past the last, nothing
  // happens, and the row numbers need not exist.
  const Case cases[] = {
      {11, 15, {"1", "2", "3", "4", "5"}}, {12, 14, {"5", "2", "3", "4", "1"}},
      {13, 13, {"5", "4", "3", "2", "1"}}, {14, 13, {"5", "4", "3", "2", "1"}},  // empty range
      {20, 10, {"5", "4", "3", "2", "1"}},  // empty range, even outside the rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    // QSort works in place, so each case needs a new table in the starting order.
    VariantArray table = Table(11, 1, rows);
    host::QSort(table, Variant(1), c.first, c.last, QSFuncCEAllCols);
    EXPECT_EQ(RowsOf(table), c.expected);
  }
}

TEST(HostQSort, RowsOutsideTheTableOrAOneDimensionalArray) {
  VariantArray table = Table(1, 1, {{Variant(2)}, {Variant(1)}});
  // The rows are 1 and 2, so row 0 is just below them and row 3 just above. Both calls must raise
  // before any row moves, which the unchanged order 2, 1 confirms.
  EXPECT_THROW(host::QSort(table, Variant(1), 0, 2, QSFuncCEAllCols), host::EVariantBoundsError);
  EXPECT_THROW(host::QSort(table, Variant(1), 1, 3, QSFuncCEAllCols), host::EVariantBoundsError);
  EXPECT_EQ(RowsOf(table), (std::vector<std::string>{"2", "1"}));
  // An array with one dimension has no columns, so it is refused even though rows 1 to 3 are
  // within its bounds.
  VariantArray one({{1, 3}}, VarType::kVariant);
  EXPECT_THROW(host::QSort(one, Variant(1), 1, 3, QSFuncCEAllCols), host::EVariantError);
}

// Counts calls across a whole sort. It has to be set to 0 before each use, because the comparison
// fails only when the count is exactly 10.
int g_compare_calls = 0;
int ThrowsOnTheTenthCall(const VariantArray& table, int a, int b, const Variant& argument) {
  if (++g_compare_calls == 10) throw host::EConvertError("comparison failed");
  return QSFuncCEAllCols(table, a, b, argument);
}

TEST(HostQSort, AFailingComparisonLeavesTheTableUnchanged) {
  std::vector<std::vector<Variant>> rows;
  // Since 17 and 40 share no factor, the first column holds each number from 0 to 39 once, in the
  // order 0, 17, 34, 11 and so on. Forty rows need at least 39 comparisons to sort, so the tenth
  // call is sure to come, and any rows moved by then would show.
  for (int i = 0; i < 40; ++i)
    rows.push_back(
        {Variant((i * 17) % 40), Variant(std::string(20, static_cast<char>('a' + i % 26)))});
  const VariantArray original = Table(1, 1, rows);
  const std::vector<std::string> before = RowsOf(original);

  VariantArray table = original.Clone();
  // The counter must start from zero here, or the failure would come at another call or not at
  // all.
  g_compare_calls = 0;
  EXPECT_THROW(host::QSort(table, Variant(2), 1, 40, ThrowsOnTheTenthCall), host::EConvertError);
  EXPECT_EQ(RowsOf(table), before);

  // The last column given as no integer.
  EXPECT_THROW(host::QSort(table, Variant("two"), 1, 40, QSFuncCEAllCols), host::EConvertError);
  EXPECT_EQ(RowsOf(table), before);

  // The last column beyond the table: found out once two rows tie on every
  // column the table has.
  VariantArray ties = Table(1, 1,
                            {{Variant(2), Variant("b")},
                             {Variant(1), Variant("a")},
                             {Variant(2), Variant("b")},
                             {Variant(0), Variant("c")}});
  const std::vector<std::string> ties_before = RowsOf(ties);
  // Rows 1 and 3 both hold 2 and "b", so comparing them runs through both columns and goes on to
  // column 3, which does not exist. Rows that differ earlier never get that far.
  EXPECT_THROW(host::QSort(ties, Variant(3), 1, 4, QSFuncCEAllCols), host::EVariantBoundsError);
  EXPECT_EQ(RowsOf(ties), ties_before);
}

TEST(HostQSort, RandomTablesEndSortedWithTheSameRows) {
  // The fixed seed gives the same tables on each run, so a failure can be repeated.
  std::mt19937 random(20240229);
  const std::vector<std::string> words = {"", "a", "A", "ab", "Ab", "b", "_", "z", "\xC3\xA1"};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // The count runs from 1 to 300, so a table has at least one row and small sizes occur too.
    const int count = 1 + static_cast<int>(random() % 300);
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < count; ++i) {
      std::vector<Variant> row;
      for (int c = 0; c < 3; ++c) {
        switch (random() % 5) {
          case 0:
            row.emplace_back();
            break;
          case 1:
            row.emplace_back(static_cast<int>(random() % 7) - 3);
            break;
          case 2:
            // Floats run from -3 to 3 in steps of a half, and the integers above cover the same
            // range, so equal values of different kinds meet often.
            row.push_back(Variant::Float(static_cast<double>(random() % 13) / 2 - 3));
            break;
          case 3:
            row.push_back(Variant::DateTime(static_cast<double>(random() % 5)));
            break;
          default:
            row.emplace_back(words[random() % words.size()]);
            break;
        }
      }
      rows.push_back(row);
    }
    VariantArray table = Table(-5, 1, rows);
    std::vector<std::string> before = RowsOf(table);
    host::QSort(table, Variant(3), -5, -5 + count - 1, QSFuncCEAllCols);
    // Checking neighbours is enough, because the order is transitive: if no row is greater than
    // the next, the whole range is sorted. Rows start at -5, so a table of 300 ends at row 294 and
    // the last pair begins at 293.
    for (int i = -5; i < -5 + count - 1; ++i) {
      ASSERT_LE(QSFuncCEAllCols(table, i, i + 1, Variant(3)), 0)
          << "rows " << i << " and " << i + 1;
    }
    std::vector<std::string> after = RowsOf(table);
    // Sorting both lists of row texts removes the order from the comparison, so equality means
    // that no row was lost, doubled or mixed with another.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
  }
}

// The order QSort gives by QSFuncCEAllCols is the one of a stable sort,
// ties included, whatever path the table takes: the serial passes of a
// small table, the radix passes of a larger one, the worker threads of a
// large one. Texts share long prefixes, differ in case only, hold NUL bytes
// and end on either side of 8-byte boundaries; one column mixes kinds.
TEST(HostQSort, LargeTablesGiveTheOrderOfAStableSort) {
  testing_support::ScopedEnvironment threads("RWHOST_THREADS", "4");
  std::mt19937 random(77);
  // The stems in two letter cases tie once folded, while the lengths 7, 8 and 16 lie around the
  // 8-byte boundaries. "ABCDEFG" plus one letter fills exactly eight bytes.
  const std::vector<std::string> stems = {"MARIA DA SILVA",  "maria da silva", "JOAO", "Jo",
                                          "ABCDEFGH",        "abcdefgh",       "",     "ABCDEFG",
                                          "ABCDEFGHIJKLMNOP"};
  auto text = [&] {
    std::string t = stems[random() % stems.size()];
    switch (random() % 4) {
      case 0:
        break;
      case 1:
        t += std::string(1, static_cast<char>('a' + random() % 3));
        break;
      case 2:
        // The length is given explicitly because a literal "\0" would be read as an empty C string
        // and add nothing. The result is one byte longer than the stem, so the two must not be
        // taken as equal.
        t += std::string(1, '\0');
        break;
      default:
        t += " " + std::to_string(random() % 50);
        break;
    }
    return Variant(t);
  };
  for (int count : {500, 70000}) {
    SCOPED_TRACE(count);
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < count; ++i) {
      Variant mixed;
      switch (random() % 4) {
        case 0:
          break;
        case 1:
          mixed = Variant(static_cast<int>(random() % 5));
          break;
        case 2:
          mixed = Variant::Float(static_cast<double>(random() % 9) / 2);
          break;
        default:
          mixed = text();
          break;
      }
      // The values are plus or minus 2 to the power 40, with 0 to 2 added. They need more than 32
      // bits, yet there are only six of them, so ties are frequent and later columns have to
      // decide.
      const std::int64_t wide = (random() % 2 ? -1 : 1) * (std::int64_t{1} << 40) +
                                static_cast<std::int64_t>(random() % 3);
      // Column 6 holds the row's original number and lies beyond the last compared column, 5. It
      // cannot influence the sort, but it identifies rows that are equal in all compared columns,
      // which is how a break in stability becomes visible.
      rows.push_back({Variant(static_cast<int>(random() % 3)), text(), Variant(wide), text(), mixed,
                      Variant(static_cast<int>(random() % 4)), Variant(i)});
    }
    VariantArray table = Table(1, 0, rows);
    // The copy keeps the original order, since the row numbers sorted below refer to it after the
    // table itself has been rearranged.
    VariantArray reference = table.Clone();
    host::QSort(table, Variant(5), 1, count, QSFuncCEAllCols);

    std::vector<int> order(static_cast<std::size_t>(count));
    // Table rows start at 1 while the vector starts at 0, hence the i + 1. Only these numbers are
    // sorted, and the reference rows stay where they are.
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i + 1;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return QSFuncCEAllCols(reference, a, b, Variant(5)) < 0;
    });
    int differ = 0;
    for (int i = 0; i < count; ++i) {
      const Variant& got = table.Get(i + 1, 6);
      const Variant& want = reference.Get(order[static_cast<std::size_t>(i)], 6);
      // Mismatches are all counted, but only the first five are described, as one misplaced row
      // can shift thousands of others.
      if (!(got == want) && differ++ < 5) {
        ADD_FAILURE() << "row " << i + 1 << " holds original row " << host::DebugString(got)
                      << ", a stable sort puts " << host::DebugString(want) << " there";
      }
    }
    EXPECT_EQ(differ, 0);
  }
}

// A table of keys read from a dataset, sorted and walked row by row with
// Locate as a report does: every row finds the record it came from (the
// first one of its key), the last row included, however the sort moved the
// rows and whatever it noted in them for the walk.
TEST(HostQSort, RowsOfASortedTableStillLocateTheirRecords) {
  host::MemDataSet data;
  const int code = data.DefineField("Codigo", host::FieldKind::kInteger);
  const int group = data.DefineField("Grupo", host::FieldKind::kInteger);
  const int name = data.DefineField("Nome", host::FieldKind::kText);
  const int kRecords = 3000;
  for (int r = 0; r < kRecords; ++r) {
    data.Append();
    // Since 37 and 1000 share no factor, records r, r + 1000 and r + 2000 have the same code and
    // no others do. Their groups differ, because 1000 % 7 is 6: for r = 0 they are 0, 6 and 5.
    // Group and code together therefore pick out a single record.
    data.SetInteger(code, (r * 37) % 1000);  // each code three times
    data.SetInteger(group, r % 7);
    data.SetText(name, "n" + std::to_string(r % 11));
  }
  // The group is stored twice, in columns 0 and 3, to match the key below, which names Grupo
  // twice. Column 1 holds the name, which takes part in the sort but not in the search.
  VariantArray table({{1, kRecords}, {0, 3}}, VarType::kVariant);
  int row = 1;
  // The row number advances together with the dataset, so record 0 fills row 1 and the last record
  // fills row 3000.
  for (data.First(); !data.Eof(); data.Next(), ++row) {
    table.Put(row, 0, data.Fields(group).AsVariant());
    table.Put(row, 1, data.Fields(name).AsVariant());
    table.Put(row, 2, data.Fields(code).AsVariant());
    table.Put(row, 3, data.Fields(group).AsVariant());
  }
  host::QSort(table, Variant(3), 1, kRecords, QSFuncCEAllCols);
  int wrong = 0;
  for (int r = 1; r <= kRecords; ++r) {
    const bool found =
        data.Locate("Grupo;Codigo;Grupo",
                    host::VarArrayOf({table.Get(r, 0), table.Get(r, 2), table.Get(r, 3)}), 0);
    // The result of Locate is tested first, because the current record is worth comparing only
    // after a hit. Code and group are then checked against the row, so stopping at a wrong record
    // counts as an error too.
    if (!found || data.Fields(code).AsInteger() != table.Get(r, 2).AsInteger() ||
        data.Fields(group).AsInteger() != table.Get(r, 0).AsInteger()) {
      ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Comparisons written as "less, else greater", which never answer "equal",
// or which answer "less" for equal rows: QSort must still end with the same
// rows, whatever their order.
int NeverEqual(const VariantArray& table, int a, int b, const Variant&) {
  // Two rows holding 7 give 1 whichever comes first, so each claims to be greater than the other.
  return table.Get(a, 1).AsInt64() < table.Get(b, 1).AsInt64() ? -1 : 1;
}
int LessWhenEqual(const VariantArray& table, int a, int b, const Variant&) {
  // Here two rows holding 7 give -1 both ways, so each claims to come before the other.
  return table.Get(a, 1).AsInt64() <= table.Get(b, 1).AsInt64() ? -1 : 1;
}
// A scan that waits for an answer other than "less" never gets one, so its end has to come from
// the row bounds.
int AlwaysLess(const VariantArray&, int, int, const Variant&) { return -1; }

TEST(HostQSort, ComparisonsThatAreNoStrictOrderDoNotBreakTheTable) {
  for (auto compare : {NeverEqual, LessWhenEqual, AlwaysLess}) {
    std::vector<std::vector<Variant>> rows;
    // Every third row holds 7 and the others 0 to 4, so 67 of the 200 rows are equal to one
    // another and the comparisons keep meeting ties.
    for (int i = 0; i < 200; ++i) rows.push_back({Variant(i % 3 == 0 ? 7 : i % 5)});
    VariantArray table = Table(1, 1, rows);
    std::vector<std::string> before = RowsOf(table);
    host::QSort(table, Variant(1), 1, 200, compare);
    std::vector<std::string> after = RowsOf(table);
    // These comparisons define no order to check against, so only the set of rows is compared,
    // with both lists sorted first.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
  }
}

}  // namespace
