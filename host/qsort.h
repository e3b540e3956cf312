// QSort: the framework's sort of the rows of a two-dimensional variant table.
//
// The comparison function receives the table, two row indexes and the
// argument given to QSort, and answers negative, zero or positive. Rows are
// sorted ascending in O(n log n) and stably: rows the comparison finds equal
// keep the order they had. Exceptions raised by the comparison leave QSort
// with the table unchanged. Sorting by QSFuncCEAllCols over a large table
// uses several threads (host/worker_threads.h); the comparison is then not
// called at all, its order being known.
#ifndef HOST_QSORT_H_
#define HOST_QSORT_H_

#include "host/export.h"
#include "host/variant.h"
#include "host/variant_array.h"

namespace host {

using QSortCompare = int (*)(const VariantArray& table, int row_a, int row_b,
                             const Variant& argument);

// Sorts rows first..last of `table` (two dimensions) in place. EVariantError
// when the table is not two-dimensional, EVariantBoundsError when first..last
// leaves the row bounds (an empty range, last < first, sorts nothing).
HOST_EXPORT void QSort(VariantArray& table, const Variant& argument, int first, int last,
                       QSortCompare compare);

// Compares two rows column by column from the table's low column bound up to
// the column whose index `last_column` holds; the first difference decides.
HOST_EXPORT int QSFuncCEAllCols(const VariantArray& table, int row_a, int row_b,
                                const Variant& last_column);

// The order of single cells that QSFuncCEAllCols uses: empty before numbers
// (integers, floats and date-times, compared numerically) before texts; texts
// compare byte by byte after folding a to z to upper case.
HOST_EXPORT int CompareCells(const Variant& a, const Variant& b);

}  // namespace host

#endif  // HOST_QSORT_H_
