#include "host/qsort.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "host/exceptions.h"
#include "host/text.h"

namespace host {

namespace {

int Rank(const Variant& v) {
  if (v.IsEmpty()) return 0;
  return v.IsText() ? 2 : 1;
}

int CompareNumbers(const Variant& a, const Variant& b) {
  if (a.Kind() == VariantKind::kInteger && b.Kind() == VariantKind::kInteger) {
    std::int64_t x = a.AsInt64(), y = b.AsInt64();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  double x = a.NumberValue(), y = b.NumberValue();
  // A value that is not a number sorts before every number, so that the
  // order stays a strict weak ordering.
  bool nx = std::isnan(x), ny = std::isnan(y);
  if (nx || ny) return nx == ny ? 0 : (nx ? -1 : 1);
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

int CompareCells(const Variant& a, const Variant& b) {
  int ra = Rank(a), rb = Rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 1) return CompareNumbers(a, b);
  if (ra == 2) return CompareText(a.TextView(), b.TextView());
  return 0;
}

int QSFuncCEAllCols(const VariantArray& table, int row_a, int row_b, const Variant& last_column) {
  int last = static_cast<int>(last_column.AsInteger());
  for (int c = table.LowBound(2); c <= last; ++c) {
    int result = CompareCells(table.Get(row_a, c), table.Get(row_b, c));
    if (result != 0) return result;
  }
  return 0;
}

void QSort(VariantArray& table, const Variant& argument, int first, int last,
           QSortCompare compare) {
  if (table.DimCount() != 2) {
    throw EVariantError("QSort needs a two-dimensional array, not one of " +
                        std::to_string(table.DimCount()));
  }
  if (last < first) return;
  if (first < table.LowBound(1) || last > table.HighBound(1)) {
    throw EVariantBoundsError("QSort rows " + std::to_string(first) + ".." + std::to_string(last) +
                              " out of bounds " + std::to_string(table.LowBound(1)) + ".." +
                              std::to_string(table.HighBound(1)));
  }
  std::vector<int> order(static_cast<std::size_t>(last - first + 1));
  std::iota(order.begin(), order.end(), first);
  // A merge sort: report modules' comparisons are not always a strict weak
  // order (some never answer 0, some answer "less" for equal rows), and
  // std::sort may then run past the range; a merge only ever compares
  // elements inside it.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return compare(table, a, b, argument) < 0;
  });
  table.PermuteRows(first, order);
}

}  // namespace host
