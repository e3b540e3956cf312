// Fuzz target: QSort of variant tables, the report's row sort.
//
// A table of up to 300 rows and 1 to 4 sort columns, of cells drawn so that
// rows tie often (a few integers, texts sharing long prefixes, letter case,
// NUL bytes, empties, NaN), and one more column past the sort columns that
// holds each row's original number. QSort over the sort columns must give
// the order of a plain stable sort by QSFuncCEAllCols (equal rows may come
// in any order), keep every row whole, and, when the comparison raises (a
// last column outside the table), leave the table as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "host/exceptions.h"
#include "host/qsort.h"
#include "host/variant.h"
#include "host/variant_array.h"
#include "tests/support/fuzz_check.h"

namespace {

using host::Variant;

using testing_support::Fail;

// Integers and floats mix only where doubles hold every integer exactly, so
// that the cell order stays a strict weak order.
Variant ConsumeCell(FuzzedDataProvider& in, int column_style) {
  switch (column_style == 0 ? in.ConsumeIntegralInRange(0, 7) : column_style) {
    case 0:
      return Variant();
    case 1:
      return Variant(in.ConsumeIntegralInRange<std::int64_t>(-2, 3));
    case 2:
      return Variant(
          in.PickValueInArray<std::int64_t>({std::numeric_limits<std::int64_t>::min(),
                                             std::numeric_limits<std::int64_t>::max(), -1, 0, 1}));
    case 3:
      return Variant::Float(in.PickValueInArray<double>(
          {-1.5, -0.0, 0.0, 0.5, 2.0, std::numeric_limits<double>::quiet_NaN(),
           -std::numeric_limits<double>::infinity()}));
    case 4:
      return Variant::DateTime(in.ConsumeIntegralInRange(45000, 45003));
    case 5:
      return Variant(in.PickValueInArray<std::string>(
          {"", "a", "A", "ab", "AB", "abcdefgh", "ABCDEFGH", "abcdefghi", "abcdefgh\x01",
           std::string("abcdefgh\0", 9), std::string("a\0", 2), "\xC3\xA9", "1.01.001.0001",
           "1.01.001.0002", "1.01.001"}));
    case 6:
      return Variant(in.ConsumeRandomLengthString(20));
    default:
      return Variant(std::string(in.ConsumeIntegralInRange<std::size_t>(0, 40), 'x'));
  }
}

bool SameCell(const Variant& a, const Variant& b) {
  if (a.Kind() != b.Kind()) return false;
  if (a.IsText()) return a.TextView() == b.TextView();
  if (a.Kind() == host::VariantKind::kInteger) return a.AsInt64() == b.AsInt64();
  const double x = a.NumberValue(), y = b.NumberValue();
  return (std::isnan(x) && std::isnan(y)) || x == y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int rows = in.ConsumeIntegralInRange(0, 300);
  const int columns = in.ConsumeIntegralInRange(1, 4);
  const int low_row = in.ConsumeIntegralInRange(-2, 2);
  const int low_column = in.ConsumeIntegralInRange(-1, 1);
  const int id_column = low_column + columns;
  // Each column draws from all kinds, or from one kind only (which the sort
  // handles by gathered keys).
  std::vector<int> styles;
  for (int c = 0; c < columns; ++c) {
    styles.push_back(in.PickValueInArray({0, 0, 1, 2, 5, 5, 6, 7}));
  }
  host::VariantArray table({{low_row, low_row + rows - 1}, {low_column, id_column}},
                           host::VarType::kVariant);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      table.Put(low_row + r, low_column + c, ConsumeCell(in, styles[static_cast<std::size_t>(c)]));
    }
    table.Put(low_row + r, id_column, Variant(r));
  }
  const host::VariantArray original = table.Clone();

  // Sort a sub-range sometimes, a last column past the table sometimes.
  int first = low_row, last = low_row + rows - 1;
  if (rows > 0 && in.ConsumeBool()) {
    first = in.ConsumeIntegralInRange(low_row, last);
    last = in.ConsumeIntegralInRange(first - 1, last);
  }
  int last_column = id_column - 1;
  const int choice = in.ConsumeIntegralInRange(0, 15);
  if (choice == 0) last_column = id_column + 1;  // raises in the comparison
  if (choice == 1) last_column = low_column;     // the first column only

  // The reference: a stable sort of the rows by the same comparison.
  const Variant argument(last_column);
  std::vector<int> order(static_cast<std::size_t>(std::max(0, last - first + 1)));
  std::iota(order.begin(), order.end(), first);
  bool reference_raised = false;
  try {
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return host::QSFuncCEAllCols(original, a, b, argument) < 0;
    });
  } catch (const host::EVariantError&) {
    reference_raised = true;
  }

  bool raised = false;
  try {
    host::QSort(table, argument, first, last, host::QSFuncCEAllCols);
  } catch (const host::EVariantError&) {
    raised = true;
  }
  if (raised != (reference_raised && order.size() > 1)) {
    Fail(raised ? "QSort raised where a plain sort does not" : "QSort did not raise");
  }

  if (std::getenv("QSORT_FUZZ_TRACE") != nullptr) {
    std::fprintf(stderr, "rows %d..%d, columns %d..%d, sorted %d..%d by columns to %d, raised %d\n",
                 low_row, low_row + rows - 1, low_column, id_column, first, last, last_column,
                 raised);
  }
  for (int r = 0; r < rows; ++r) {
    const int row = low_row + r;
    const int id = static_cast<int>(table.Get(row, id_column).AsInt64());
    const int from = low_row + id;
    // Every row is whole: its cells are those of the original row it came from.
    for (int c = low_column; c < id_column; ++c) {
      if (!SameCell(table.Get(row, c), original.Get(from, c))) Fail("a row was torn apart");
    }
    if (reference_raised || row < first || row > last) {
      if (id != r) Fail("a row moved outside the sorted range, or after a raised comparison");
      continue;
    }
    const int expected = order[static_cast<std::size_t>(row - first)];
    if (last_column > id_column) {
      // The row numbers take part and decide every tie: one order only.
      if (from != expected) Fail("QSort's order differs from a plain sort by the same comparison");
      continue;
    }
    // The same place in the order as the reference's row there.
    if (host::QSFuncCEAllCols(original, from, expected, argument) != 0) {
      Fail("QSort's order differs from a plain sort by the same comparison");
    }
  }
  return 0;
}
