// Tests of host::VariantArray and VarArrayOf: bounds, element types, index
// errors and row permutation.
#include "host/variant_array.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/exceptions.h"
#include "tests/support/environment.h"
#include "tests/support/expect_error.h"

namespace {

using host::EConvertError;
using host::EVariantBoundsError;
using host::EVariantError;
using host::Variant;
using host::VariantArray;
using host::VarType;

using testing_support::MessageOf;

TEST(HostVariantArray, BoundsAsDeclared) {
  // Both bounds are inclusive and may be negative, so -2..3 is six cells. Dimensions are numbered
  // from 1.
  VariantArray one({{-2, 3}}, VarType::kVariant);
  EXPECT_EQ(one.DimCount(), 1);
  EXPECT_EQ(one.LowBound(1), -2);
  EXPECT_EQ(one.HighBound(1), 3);

  VariantArray two({{1, 4}, {0, 7}}, VarType::kInteger);
  EXPECT_EQ(two.DimCount(), 2);
  EXPECT_EQ(two.LowBound(2), 0);
  EXPECT_EQ(two.HighBound(2), 7);
  EXPECT_EQ(two.ElementType(), VarType::kInteger);

  // Valid dimension numbers for this array are 1 and 2, so these are the neighbours on each side
  // and a negative one.
  for (int dim : {0, 3, -1}) {
    SCOPED_TRACE(dim);
    EXPECT_THROW(two.LowBound(dim), EVariantError);
    EXPECT_THROW(two.HighBound(dim), EVariantError);
  }
}

TEST(HostVariantArray, EmptyDimensionIsAllowedButHasNoCell) {
  // A high bound exactly one below the low bound declares zero cells. Both 4 and 5 are tried
  // because neither declared bound is a usable index.
  VariantArray empty({{5, 4}}, VarType::kVariant);
  EXPECT_EQ(empty.LowBound(1), 5);
  EXPECT_EQ(empty.HighBound(1), 4);
  EXPECT_THROW(empty.Get(4), EVariantBoundsError);
  EXPECT_THROW(empty.Get(5), EVariantBoundsError);

  // Row 1 exists here, but without columns there is still no cell to return.
  VariantArray no_columns({{1, 3}, {0, -1}}, VarType::kInteger);
  EXPECT_THROW(no_columns.Get(1, 0), EVariantBoundsError);
}

TEST(HostVariantArray, InvalidShapesAreRejected) {
  // Here the high bound is two below the low one, one step past the permitted empty shape. The
  // next line has the same fault in the second dimension, and the two after it show that neither
  // zero nor three dimensions are accepted.
  EXPECT_THROW(VariantArray({{5, 3}}, VarType::kVariant), EVariantError);
  EXPECT_THROW(VariantArray({{0, 1}, {2, 0}}, VarType::kVariant), EVariantError);
  EXPECT_THROW(VariantArray({}, VarType::kVariant), EVariantError);
  EXPECT_THROW(VariantArray({{0, 1}, {0, 1}, {0, 1}}, VarType::kVariant), EVariantError);
  // Bounds at the ends of the int range do not overflow.
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  VariantArray top({{kMax - 1, kMax}}, VarType::kInteger);
  top.Put(kMax, Variant(9));
  EXPECT_EQ(top.Get(kMax).AsInt64(), 9);
  // The distance from the low bound down to kMin does not fit in an int, so the check must not
  // compute it in 32 bits.
  EXPECT_THROW(top.Get(kMin), EVariantBoundsError);
  VariantArray bottom({{kMin, kMin + 1}}, VarType::kVariant);
  bottom.Put(kMin, Variant("low"));
  EXPECT_EQ(bottom.Get(kMin).AsText(), "low");
}

// A new integer cell holds 0 and a new variant cell is empty, so the starting value depends on the
// element type.
TEST(HostVariantArray, CellsStartByElementType) {
  VariantArray integers({{0, 2}, {1, 2}}, VarType::kInteger);
  VariantArray variants({{0, 2}, {1, 2}}, VarType::kVariant);
  for (int i = 0; i <= 2; ++i) {
    for (int j = 1; j <= 2; ++j) {
      SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
      EXPECT_EQ(integers.Get(i, j).Kind(), host::VariantKind::kInteger);
      EXPECT_EQ(integers.Get(i, j).AsInt64(), 0);
      EXPECT_TRUE(variants.Get(i, j).IsEmpty());
    }
  }
}

// Arrays large enough to be zeroed and released on worker threads (run
// under ThreadSanitizer by the tsan preset, and under the address
// sanitizer): cells start empty, texts shared between arrays outlive the
// one let go of, and an array moved over another takes its place whole.
TEST(HostVariantArray, LargeArraysStartEmptyAndLetGoOfTheirTextsOnce) {
  // Declared before the arrays, so it is destroyed after them and the setting still holds while
  // their cells are released.
  testing_support::ScopedEnvironment threads("RWHOST_THREADS", "4");
  // With two columns, each array has 200,000 cells.
  constexpr int kRows = 100000;
  const Variant name(std::string(40, 'n'));  // too long to hold in place
  // Lives outside the inner block, so it still holds texts taken from table after the arrays in
  // that block are destroyed.
  VariantArray kept({{1, kRows}, {0, 1}}, VarType::kVariant);
  {
    VariantArray table({{1, kRows}, {0, 1}}, VarType::kVariant);
    // A step of 997 samples 101 rows spread over the whole array instead of checking all of them.
    for (int r = 1; r <= kRows; r += 997) {
      EXPECT_TRUE(table.Get(r, 0).IsEmpty() && table.Get(r, 1).IsEmpty()) << "row " << r;
    }
    // Column 0 stores the same text in each row, while column 1 gets a different text per row, so
    // a misplaced or damaged cell can be recognised by its content.
    for (int r = 1; r <= kRows; ++r) {
      table.Put(r, 0, name);
      table.Put(r, 1, Variant(std::to_string(r) + std::string(20, 'x')));
    }
    for (int r = 1; r <= kRows; ++r) kept.Put(r, 0, table.Get(r, 1));
    VariantArray replaced({{1, kRows}, {0, 1}}, VarType::kVariant);
    // Gives the target texts of its own, in the column where table has others, so the move below
    // must release them as well as take over the new cells.
    for (int r = 1; r <= kRows; ++r) replaced.Put(r, 1, name);
    replaced = std::move(table);
    EXPECT_EQ(replaced.HighBound(1), kRows);
    // This cell held the n text before the move, and column 0 was never filled in replaced, so
    // both values can only have come from table.
    EXPECT_EQ(replaced.Get(kRows, 1).AsText(), std::to_string(kRows) + std::string(20, 'x'));
    EXPECT_EQ(replaced.Get(1, 0).AsText(), name.AsText());
  }
  for (int r = 1; r <= kRows; r += 991) {
    EXPECT_EQ(kept.Get(r, 0).AsText(), std::to_string(r) + std::string(20, 'x')) << "row " << r;
  }
  // By now 200,000 cells filled from name have been released, and the original must still be
  // readable.
  EXPECT_EQ(name.AsText(), std::string(40, 'n'));
}

TEST(HostVariantArray, IntegerCellsConvertWhatIsStored) {
  struct Case {
    Variant stored;
    std::int64_t expected;
  };
  // Storing into an integer cell converts the value: text is parsed with leading spaces allowed,
  // 2.6 is rounded to 3 and not cut to 2, and an empty variant becomes 0.
  const Case cases[] = {
      {Variant(17), 17},        {Variant("  -8"), -8},
      {Variant::Float(2.6), 3}, {Variant::DateTime(45000.0), 45000},
      {Variant(), 0},
  };
  VariantArray array({{1, 1}}, VarType::kInteger);
  for (const Case& c : cases) {
    SCOPED_TRACE(host::DebugString(c.stored));
    array.Put(1, c.stored);
    EXPECT_EQ(array.Get(1).Kind(), host::VariantKind::kInteger);
    EXPECT_EQ(array.Get(1).AsInt64(), c.expected);
  }
  // A known value goes in first, so that a store that fails halfway would be visible.
  array.Put(1, Variant(5));
  // The text "1.5" is refused although the float 2.6 above was rounded. The last value, 1 << 31 =
  // 2147483648, is one more than a 32-bit integer holds.
  for (const Variant& bad : {Variant("abc"), Variant("1.5"), Variant(std::int64_t{1} << 31)}) {
    SCOPED_TRACE(host::DebugString(bad));
    EXPECT_THROW(array.Put(1, bad), EConvertError);
    EXPECT_EQ(array.Get(1).AsInt64(), 5) << "a failed store leaves the cell alone";
  }
}

TEST(HostVariantArray, VariantCellsKeepKindAndValue) {
  VariantArray array({{1, 4}}, VarType::kVariant);
  const std::string long_text(100, 'q');
  array.Put(1, Variant(3));
  array.Put(2, Variant::Float(1.25));
  array.Put(3, Variant(long_text));
  array.Put(4, Variant::DateTime(100.5));
  EXPECT_EQ(array.Get(1).Kind(), host::VariantKind::kInteger);
  EXPECT_EQ(array.Get(2).AsFloat(), 1.25);
  EXPECT_EQ(array.Get(3).TextView(), long_text);
  EXPECT_EQ(array.Get(4).Kind(), host::VariantKind::kDateTime);

  VariantArray copy = array.Clone();  // a clone is independent
  copy.Put(3, Variant("changed"));
  EXPECT_EQ(array.Get(3).TextView(), long_text);
  EXPECT_EQ(copy.Get(3).TextView(), "changed");

  VariantArray integers({{-1, 0}, {3, 5}}, VarType::kInteger);
  // Sets one cell away from the corner of an array with uneven bounds, so a clone that lost its
  // bounds or cell order would show the 7 elsewhere or raise.
  integers.Put(0, 4, Variant(7));
  VariantArray clone = integers.Clone();
  EXPECT_EQ(clone.DimCount(), 2);
  EXPECT_EQ(clone.LowBound(1), -1);
  EXPECT_EQ(clone.HighBound(2), 5);
  EXPECT_EQ(clone.ElementType(), VarType::kInteger);
  EXPECT_EQ(clone.Get(0, 4).AsInteger(), 7);
  // The clone must convert the text "12" as its source would, which shows that the element type
  // still governs stores and is not just reported.
  clone.Put(-1, 3, Variant("12"));
  EXPECT_EQ(clone.Get(-1, 3).Kind(), host::VariantKind::kInteger) << "still an integer array";
  EXPECT_EQ(integers.Get(-1, 3).AsInteger(), 0);
}

TEST(HostVariantArray, IndexOutsideTheBoundsNamesIndexAndBounds) {
  VariantArray one({{1, 3}}, VarType::kVariant);
  VariantArray two({{1, 3}, {0, 4}}, VarType::kVariant);
  struct Case {
    const char* what;
    std::string message;
    std::function<void()> action;
  };
  // The message lists all indexes and all bounds, even when a single one is wrong: in [4, 0] only
  // the row is outside. Both Get and Put are covered. The calls are wrapped in lambdas so that
  // they run inside MessageOf, where the exception can be caught.
  const Case cases[] = {
      {"one-dim below", "Variant array index [0] out of bounds [1..3]", [&] { one.Get(0); }},
      {"one-dim above", "Variant array index [4] out of bounds [1..3]",
       [&] { one.Put(4, Variant(1)); }},
      {"two-dim row", "Variant array index [4, 0] out of bounds [1..3, 0..4]",
       [&] { two.Get(4, 0); }},
      {"two-dim column", "Variant array index [1, -1] out of bounds [1..3, 0..4]",
       [&] { two.Put(1, -1, Variant(1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MessageOf<EVariantBoundsError>(c.action), c.message);
  }
}

TEST(HostVariantArray, WrongNumberOfIndexesIsAVariantErrorNotABoundsError) {
  VariantArray one({{1, 3}}, VarType::kVariant);
  VariantArray two({{1, 3}, {1, 3}}, VarType::kVariant);
  for (const auto& action :
       std::vector<std::function<void()>>{[&] { one.Get(1, 1); }, [&] { one.Put(1, 1, Variant()); },
                                          [&] { two.Get(1); }, [&] { two.Put(1, Variant()); }}) {
    // The handler for bounds errors stands first, so such an error is reported as a failure even
    // if the EVariantError handler would accept it too.
    try {
      action();
      ADD_FAILURE() << "no exception";
    } catch (const EVariantBoundsError&) {
      ADD_FAILURE() << "an index count error is no bounds error";
    } catch (const EVariantError&) {
    }
  }
}

// The rows of column `column` of a table, top to bottom.
std::vector<std::string> Column(const VariantArray& table, int column) {
  std::vector<std::string> values;
  // In 64 bits: the high bound may be the largest int.
  for (long long i = table.LowBound(1); i <= table.HighBound(1); ++i) {
    // The cast back loses nothing, because i stays between two bounds that are themselves ints.
    values.push_back(table.Get(static_cast<int>(i), column).AsText());
  }
  return values;
}

// Builds a two-column table with one row per name, numbered from first. Column 2 holds the bare
// name, which Column reads back to check the order, and column 1 the same name with 20 dots added.
VariantArray Rows(int first, const std::vector<std::string>& names) {
  // The 1 is subtracted before first is added. For two rows starting at kMax - 1 this gives kMax,
  // while adding the full size first would overflow.
  VariantArray table({{first, first + (static_cast<int>(names.size()) - 1)}, {1, 2}},
                     VarType::kVariant);
  for (int k = 0; k < static_cast<int>(names.size()); ++k) {
    // A long text in column 1 checks that moved rows keep their texts.
    table.Put(first + k, 1, Variant(names[static_cast<std::size_t>(k)] + std::string(20, '.')));
    table.Put(first + k, 2, Variant(names[static_cast<std::size_t>(k)]));
  }
  return table;
}

TEST(HostVariantArray, PermuteRowsMovesWholeRows) {
  struct Case {
    int first;
    std::vector<int> order;
    std::vector<std::string> expected;
  };
  // Entry k of the order names the row whose content moves to row first + k. With first 2 and
  // order 4, 2, 3, row 2 receives d, row 3 b and row 4 c, while rows 1 and 5 stay. An empty order
  // changes nothing.
  const Case cases[] = {
      {1, {1, 2, 3, 4, 5}, {"a", "b", "c", "d", "e"}},
      {1, {5, 4, 3, 2, 1}, {"e", "d", "c", "b", "a"}},
      {1, {3, 1, 4, 2, 5}, {"c", "a", "d", "b", "e"}},
      {1, {2, 3, 4, 5, 1}, {"b", "c", "d", "e", "a"}},
      {2, {4, 2, 3}, {"a", "d", "b", "c", "e"}},
      {5, {5}, {"a", "b", "c", "d", "e"}},
      {3, {}, {"a", "b", "c", "d", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.order));
    VariantArray table = Rows(1, {"a", "b", "c", "d", "e"});
    table.PermuteRows(c.first, c.order);
    EXPECT_EQ(Column(table, 2), c.expected);
    // Both columns of a row must still carry the same name, which fails if cells are moved
    // separately or a long text is lost.
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(table.Get(i, 1).AsText(), table.Get(i, 2).AsText() + std::string(20, '.'));
    }
  }
}

TEST(HostVariantArray, PermuteRowsRejectsWhatIsNoPermutation) {
  struct Case {
    int first;
    std::vector<int> order;
  };
  // An order of n entries must name each row from first to first + n - 1 exactly once. The first
  // case repeats row 1, the second names 4 where 1..3 is expected, and the last two name a row
  // below first.
  const Case cases[] = {
      {1, {1, 1, 3}},
      {1, {1, 2, 4}},
      {2, {1, 2}},
      {1, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.order));
    VariantArray table = Rows(1, {"a", "b", "c", "d"});
    EXPECT_THROW(table.PermuteRows(c.first, c.order), EVariantError);
    // The check must finish before a row is moved, so a rejected order leaves the table as it was.
    EXPECT_EQ(Column(table, 2), (std::vector<std::string>{"a", "b", "c", "d"}));
  }
  VariantArray table = Rows(1, {"a", "b", "c", "d"});
  // This order is a proper permutation of rows 3..5, but the table ends at row 4, so the range
  // itself is reported. The next line does the same below the first row.
  EXPECT_THROW(table.PermuteRows(3, {3, 4, 5}), EVariantBoundsError);
  EXPECT_THROW(table.PermuteRows(0, {0, 1}), EVariantBoundsError);
  VariantArray one({{1, 3}}, VarType::kVariant);
  EXPECT_THROW(one.PermuteRows(1, {2, 1}), EVariantError);
  // Rows at the top of the int range.
  constexpr int kMax = std::numeric_limits<int>::max();
  VariantArray top = Rows(kMax - 1, {"x", "y"});
  // Two rows starting at kMax would end at kMax + 1, which an int cannot hold, so finding the end
  // of the range must not wrap round.
  EXPECT_THROW(top.PermuteRows(kMax, {kMax, kMax - 1}), EVariantError);
  top.PermuteRows(kMax - 1, {kMax, kMax - 1});
  EXPECT_EQ(Column(top, 2), (std::vector<std::string>{"y", "x"}));
}

TEST(HostVariantArray, PermuteRowsOfATableWithoutColumns) {
  // Three rows with columns 1..0, an empty range, so the table has rows to number but no cells.
  VariantArray table({{1, 3}, {1, 0}}, VarType::kVariant);
  EXPECT_NO_THROW(table.PermuteRows(1, {3, 1, 2}));
  // Without cells to move, the order is still checked.
  EXPECT_THROW(table.PermuteRows(1, {1, 1, 2}), EVariantError);
  // Rows 2..4 run past the last row, 3, so the row range is checked as well.
  EXPECT_THROW(table.PermuteRows(2, {2, 3, 4}), EVariantBoundsError);
}

TEST(HostVariantArray, VarArrayOf) {
  VariantArray values = host::VarArrayOf({Variant(1), Variant("two"), Variant()});
  EXPECT_EQ(values.DimCount(), 1);
  EXPECT_EQ(values.LowBound(1), 0);
  EXPECT_EQ(values.HighBound(1), 2);
  EXPECT_EQ(values.ElementType(), VarType::kVariant);
  EXPECT_EQ(values.Get(0).AsInt64(), 1);
  EXPECT_EQ(values.Get(1).AsText(), "two");
  EXPECT_TRUE(values.Get(2).IsEmpty());

  // The high bound is the number of values minus one, so an empty list gives 0..-1, the permitted
  // empty shape.
  VariantArray none = host::VarArrayOf({});
  EXPECT_EQ(none.LowBound(1), 0);
  EXPECT_EQ(none.HighBound(1), -1);
}

}  // namespace
