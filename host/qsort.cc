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

// A text with its first 8 bytes, folded to upper case, packed big-endian:
// most comparisons are decided by the prefix alone, without touching the
// text; texts of up to 8 bytes are decided by prefix and length (the
// padding makes a shorter text sort first, as CompareText does). Other
// equal prefixes fall back to the whole comparison.
struct TextKey {
  std::uint64_t prefix;
  std::string_view text;

  static TextKey Of(const Variant& v) {
    std::string_view text = v.TextView();
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
      prefix = prefix << 8 | c;
    }
    return {prefix, text};
  }
};

// The sort of QSFuncCEAllCols, column by column: the rows are sorted by
// their first column alone, then every run of rows equal in it by the next
// column, and so on. Each pass compares keys gathered into one contiguous
// array (integers or text views where a column holds only those), instead
// of whole rows scattered over the table: on a million rows this is several
// times faster than comparing rows, and it gives the same order, since two
// rows compare equal under QSFuncCEAllCols exactly when every column does.
class ColumnSort {
 public:
  ColumnSort(const VariantArray& table, int first, int last_column)
      : table_(table), first_(first), columns_(last_column - table.LowBound(2) + 1) {}

  void Sort(std::vector<int>& order) {
    rows_.clear();
    rows_.reserve(order.size());
    for (int row : order) rows_.push_back(table_.Row(row).data());
    SortRange(order, 0, order.size(), 0);
  }

 private:
  static constexpr std::size_t kSmallRange = 12;

  int CompareFrom(int a, int b, int column) const {
    const Variant* x = Cells(a);
    const Variant* y = Cells(b);
    for (int c = column; c < columns_; ++c) {
      int result = CompareCells(x[c], y[c]);
      if (result != 0) return result;
    }
    return 0;
  }

  const Variant* Cells(int row) const { return rows_[static_cast<std::size_t>(row - first_)]; }

  template <typename Key, typename Less, typename Equal>
  void SortByKeys(std::vector<int>& order, std::size_t lo, std::size_t hi, int column,
                  std::vector<std::pair<Key, int>>& keys, Key (*key_of)(const Variant&), Less less,
                  Equal equal) {
    keys.clear();
    for (std::size_t i = lo; i < hi; ++i) {
      keys.emplace_back(key_of(Cells(order[i])[column]), order[i]);
    }
    std::sort(keys.begin(), keys.end(),
              [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    for (std::size_t i = lo; i < hi; ++i) order[i] = keys[i - lo].second;
    // Runs of equal keys, recorded before the keys are reused deeper down.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= keys.size(); ++i) {
      if (i == keys.size() || !equal(keys[start].first, keys[i].first)) {
        if (i - start > 1) runs.emplace_back(lo + start, lo + i);
        start = i;
      }
    }
    for (const auto& [run_lo, run_hi] : runs) SortRange(order, run_lo, run_hi, column + 1);
  }

  void SortRange(std::vector<int>& order, std::size_t lo, std::size_t hi, int column) {
    if (hi - lo < 2 || column >= columns_) return;
    if (hi - lo <= kSmallRange) {
      std::sort(order.begin() + static_cast<std::ptrdiff_t>(lo),
                order.begin() + static_cast<std::ptrdiff_t>(hi),
                [&](int a, int b) { return CompareFrom(a, b, column) < 0; });
      return;
    }
    bool integers = true;
    bool texts = true;
    for (std::size_t i = lo; i < hi && (integers || texts); ++i) {
      const Variant& cell = Cells(order[i])[column];
      integers = integers && cell.Kind() == VariantKind::kInteger;
      texts = texts && cell.IsText();
    }
    if (integers) {
      SortByKeys<std::int64_t>(
          order, lo, hi, column, integer_keys_, [](const Variant& v) { return v.AsInt64(); },
          [](std::int64_t a, std::int64_t b) { return a < b; },
          [](std::int64_t a, std::int64_t b) { return a == b; });
    } else if (texts) {
      SortByKeys<TextKey>(
          order, lo, hi, column, text_keys_, &TextKey::Of,
          [](const TextKey& a, const TextKey& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            if (a.text.size() <= 8 && b.text.size() <= 8) return a.text.size() < b.text.size();
            return CompareText(a.text, b.text) < 0;
          },
          [](const TextKey& a, const TextKey& b) {
            if (a.prefix != b.prefix) return false;
            if (a.text.size() <= 8 && b.text.size() <= 8) return a.text.size() == b.text.size();
            return CompareText(a.text, b.text) == 0;
          });
    } else {
      SortByKeys<const Variant*>(
          order, lo, hi, column, cell_keys_, [](const Variant& v) { return &v; },
          [](const Variant* a, const Variant* b) { return CompareCells(*a, *b) < 0; },
          [](const Variant* a, const Variant* b) { return CompareCells(*a, *b) == 0; });
    }
  }

  const VariantArray& table_;
  int first_;
  int columns_;
  std::vector<const Variant*> rows_;  // the cells of each row, by row - first
  std::vector<std::pair<std::int64_t, int>> integer_keys_;
  std::vector<std::pair<TextKey, int>> text_keys_;
  std::vector<std::pair<const Variant*, int>> cell_keys_;
};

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
  if (compare == &QSFuncCEAllCols && argument.Kind() == VariantKind::kInteger &&
      argument.AsInt64() >= table.LowBound(2) && argument.AsInt64() <= table.HighBound(2)) {
    ColumnSort(table, first, static_cast<int>(argument.AsInt64())).Sort(order);
    table.PermuteRows(first, order);
    return;
  }
  // A merge sort: report modules' comparisons are not always a strict weak
  // order (some never answer 0, some answer "less" for equal rows), and
  // std::sort may then run past the range; a merge only ever compares
  // elements inside it.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(table, a, b, argument) < 0; });
  table.PermuteRows(first, order);
}

}  // namespace host
