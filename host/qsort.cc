#include "host/qsort.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "host/exceptions.h"
#include "host/text.h"
#include "host/worker_threads.h"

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

// The sort of QSFuncCEAllCols, column by column: the rows are sorted by
// their first column alone, then every run of rows equal in it by the next
// column, and so on; two rows compare equal under QSFuncCEAllCols exactly
// when every column does, so this gives the same order. Each pass sorts
// keys gathered from the run's cells into one contiguous array, 16 bytes a
// row: an integer column by its value; a text column by 8 bytes at a time,
// folded to upper case and packed big-endian, with the text's remaining
// length (past 8: "more to come", and the run of rows equal so far goes on
// to the text's next 8 bytes); any other column by its cells. Passes over
// many keys are LSD radix sorts over the bytes that vary in the run.
//
// Every pass is stable, and rows that tie on every column keep the order
// they had in the table: the result is the one order a stable sort by
// QSFuncCEAllCols gives. Large tables are split serially until the runs are
// small enough, and the runs are then sorted on worker threads; each run
// is the same whichever thread sorts it.
class ColumnSort {
 public:
  ColumnSort(const VariantArray& table, int first, int last_column)
      : cells_(table.Row(first).data()),
        width_(static_cast<std::size_t>(table.HighBound(2) - table.LowBound(2) + 1)),
        columns_(last_column - table.LowBound(2) + 1) {}

  // Sorts `order`, the table's rows as offsets from `first` (0 up).
  void Sort(std::vector<int>& order) const;

 private:
  // Rows order[lo..hi) agree on every column before `column` and on the
  // first 8 * depth bytes (folded) of the text in `column`.
  struct Range {
    std::size_t lo;
    std::size_t hi;
    int column;
    std::uint32_t depth;
    std::size_t Size() const { return hi - lo; }
  };
  struct Key {
    std::uint64_t value;
    std::uint32_t offset;
    std::uint32_t tag;  // texts: bytes left from this chunk on, 9 for more than 8
  };
  // Keys for every row and room for a radix pass: a range uses the entries
  // of its own positions, so passes over distinct ranges may run at once.
  // Left unwritten when made: the passes, on the pool's threads for a large
  // table, write each entry before reading it, and first touch the pages.
  struct Scratch {
    explicit Scratch(std::size_t n) : keys(new Key[n]), spare(new Key[n]) {}
    std::unique_ptr<Key[]> keys;
    std::unique_ptr<Key[]> spare;
  };

  static constexpr std::size_t kSmallRange = 12;
  static constexpr std::size_t kRadixFrom = 96;
  // The fewest keys a thread gathers or places in one part of a pass.
  static constexpr std::size_t kPart = 1 << 15;
  static constexpr std::uint32_t kMoreText = 9;

  const Variant& Cell(std::uint32_t offset, int column) const {
    return cells_[static_cast<std::size_t>(offset) * width_ + static_cast<std::size_t>(column)];
  }
  int CompareFrom(std::uint32_t a, std::uint32_t b, int column) const {
    for (int c = column; c < columns_; ++c) {
      int result = CompareCells(Cell(a, c), Cell(b, c));
      if (result != 0) return result;
    }
    return 0;
  }

  void SortFully(std::vector<int>& order, Range range, Scratch& scratch) const;
  // One pass over `range`: sorts it by its column (or text chunk) and
  // appends to `runs` the runs of two or more rows that still tie.
  // With a pool, the pass itself (gathering and radix passes) runs on the
  // pool's threads: for a range too large to wait for alone.
  void Pass(std::vector<int>& order, const Range& range, Scratch& scratch, std::vector<Range>& runs,
            detail::WorkerPool* pool = nullptr) const;
  // Gathers the keys of order[begin..end) into keys[0..]; false when a cell
  // is neither an integer nor a text, or kinds mix.
  bool Gather(const std::vector<int>& order, std::size_t begin, std::size_t end, int column,
              std::uint32_t depth, Key* keys, bool& integers, bool& texts) const;
  void SortCells(std::vector<int>& order, const Range& range, std::vector<Range>& runs) const;
  // Sorts keys[0..count) by value, tag and offset; `spare` has room for
  // `count` keys.
  static void SortKeys(Key* keys, Key* spare, std::size_t count,
                       detail::WorkerPool* pool = nullptr);

  const Variant* cells_;  // the rows are contiguous, `width_` cells each
  std::size_t width_;
  int columns_;
};

std::uint64_t FoldedChunk(const char* bytes, std::size_t count) {
  std::uint64_t chunk = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    unsigned c = i < count ? static_cast<unsigned char>(bytes[i]) : 0u;
    if (c >= 'a' && c <= 'z') c -= 32;
    chunk = chunk << 8 | c;
  }
  return chunk;
}

void ColumnSort::SortKeys(Key* keys, Key* spare, std::size_t count, detail::WorkerPool* pool) {
  auto less = [](const Key& a, const Key& b) {
    if (a.value != b.value) return a.value < b.value;
    if (a.tag != b.tag) return a.tag < b.tag;
    return a.offset < b.offset;
  };
  if (count < kRadixFrom) {
    std::sort(keys, keys + count, less);
    return;
  }
  // The keys come in increasing offset (the order of the previous, stable
  // pass), so stable passes over the tag and then the value's bytes, from
  // the lowest, give the order of `less`. Bytes equal in every key are
  // skipped. On a pool, each pass counts and places the keys of a part of
  // the array per task, the parts in order, so it stays stable.
  const std::size_t parts =
      pool != nullptr ? std::min<std::size_t>(pool->Threads(), count / kPart) : 1;
  std::vector<std::uint64_t> part_varying(std::max<std::size_t>(parts, 1), 0);
  std::vector<char> part_tags_vary(std::max<std::size_t>(parts, 1), 0);
  auto part_begin = [&](std::size_t p) { return count * p / parts; };
  auto scan = [&](std::size_t p) {
    std::uint64_t varying = 0;
    bool tags_vary = false;
    for (std::size_t i = part_begin(p); i < part_begin(p + 1); ++i) {
      varying |= keys[i].value ^ keys[0].value;
      tags_vary = tags_vary || keys[i].tag != keys[0].tag;
    }
    part_varying[p] = varying;
    part_tags_vary[p] = tags_vary ? 1 : 0;
  };
  if (parts > 1) {
    pool->Run(parts, scan);
  } else {
    scan(0);
  }
  std::uint64_t varying = 0;
  bool tags_vary = false;
  for (std::size_t p = 0; p < std::max<std::size_t>(parts, 1); ++p) {
    varying |= part_varying[p];
    tags_vary = tags_vary || part_tags_vary[p] != 0;
  }

  Key* from = keys;
  Key* to = spare;
  std::vector<std::array<std::size_t, 256>> counts(std::max<std::size_t>(parts, 1));
  auto pass = [&](auto digit) {
    if (parts <= 1) {
      auto& slots = counts[0];
      slots.fill(0);
      for (std::size_t i = 0; i < count; ++i) ++slots[digit(from[i])];
      std::size_t sum = 0;
      for (std::size_t& slot : slots) {
        std::size_t here = slot;
        slot = sum;
        sum += here;
      }
      for (std::size_t i = 0; i < count; ++i) to[slots[digit(from[i])]++] = from[i];
    } else {
      pool->Run(parts, [&](std::size_t p) {
        auto& slots = counts[p];
        slots.fill(0);
        for (std::size_t i = part_begin(p); i < part_begin(p + 1); ++i) ++slots[digit(from[i])];
      });
      // Digit by digit, then part by part: where each part puts its keys.
      std::size_t sum = 0;
      for (std::size_t d = 0; d < 256; ++d) {
        for (std::size_t p = 0; p < parts; ++p) {
          std::size_t here = counts[p][d];
          counts[p][d] = sum;
          sum += here;
        }
      }
      pool->Run(parts, [&](std::size_t p) {
        auto& slots = counts[p];
        for (std::size_t i = part_begin(p); i < part_begin(p + 1); ++i) {
          to[slots[digit(from[i])]++] = from[i];
        }
      });
    }
    std::swap(from, to);
  };
  if (tags_vary) pass([](const Key& key) { return static_cast<std::size_t>(key.tag); });
  for (int shift = 0; shift < 64; shift += 8) {
    if ((varying >> shift & 0xFF) == 0) continue;
    pass([shift](const Key& key) { return static_cast<std::size_t>(key.value >> shift & 0xFF); });
  }
  if (from != keys) std::copy(from, from + count, keys);
}

bool ColumnSort::Gather(const std::vector<int>& order, std::size_t begin, std::size_t end,
                        int column, std::uint32_t depth, Key* keys, bool& integers,
                        bool& texts) const {
  // One look at each cell: its key is worked out from its own kind, and the
  // pass falls back on comparing cells when the kinds turn out to differ.
  const std::size_t skip = static_cast<std::size_t>(depth) * 8;
  integers = depth == 0;
  texts = true;
  for (std::size_t i = begin; i < end; ++i) {
    const auto offset = static_cast<std::uint32_t>(order[i]);
    const Variant& cell = Cell(offset, column);
    Key& key = keys[i - begin];
    key.offset = offset;
    if (cell.Kind() == VariantKind::kInteger && integers) {
      key.value = static_cast<std::uint64_t>(cell.AsInt64()) ^ (std::uint64_t{1} << 63);
      key.tag = 0;
      texts = false;
    } else if (cell.IsText() && texts) {
      const std::string_view text = cell.TextView();
      const std::size_t left = text.size() - skip;  // passed chunks were full
      key.value = FoldedChunk(text.data() + skip, std::min<std::size_t>(left, 8));
      key.tag = left > 8 ? kMoreText : static_cast<std::uint32_t>(left);
      integers = false;
    } else {
      integers = texts = false;
      return false;
    }
  }
  return true;
}

void ColumnSort::SortCells(std::vector<int>& order, const Range& range,
                           std::vector<Range>& runs) const {
  std::vector<std::pair<const Variant*, int>> cells;
  cells.reserve(range.Size());
  for (std::size_t i = range.lo; i < range.hi; ++i) {
    cells.emplace_back(&Cell(static_cast<std::uint32_t>(order[i]), range.column), order[i]);
  }
  std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
    return CompareCells(*a.first, *b.first) < 0;
  });
  std::size_t start = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    order[range.lo + i] = cells[i].second;
    if (i + 1 == cells.size() || CompareCells(*cells[start].first, *cells[i + 1].first) != 0) {
      if (i + 1 - start > 1)
        runs.push_back({range.lo + start, range.lo + i + 1, range.column + 1, 0});
      start = i + 1;
    }
  }
}

void ColumnSort::Pass(std::vector<int>& order, const Range& range, Scratch& scratch,
                      std::vector<Range>& runs, detail::WorkerPool* pool) const {
  if (range.Size() <= kSmallRange) {
    // Insertion sort, stable, by the whole rows from this column on (the
    // text bytes already passed are equal, so comparing them again is
    // harmless).
    for (std::size_t i = range.lo + 1; i < range.hi; ++i) {
      const int row = order[i];
      std::size_t j = i;
      while (j > range.lo &&
             CompareFrom(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(order[j - 1]),
                         range.column) < 0) {
        order[j] = order[j - 1];
        --j;
      }
      order[j] = row;
    }
    return;
  }
  const int column = range.column;
  Key* keys = scratch.keys.get() + range.lo;
  const std::size_t count = range.Size();
  const std::size_t parts =
      pool != nullptr ? std::min<std::size_t>(pool->Threads(), count / kPart) : 1;
  bool gathered = true;
  if (parts <= 1) {
    bool integers = false;
    bool texts = false;
    gathered = Gather(order, range.lo, range.hi, column, range.depth, keys, integers, texts);
  } else {
    // A column is all integers or all texts (or neither): the parts agree.
    std::vector<char> part_ok(parts, 0);
    std::vector<char> part_integers(parts, 0);
    pool->Run(parts, [&](std::size_t p) {
      const std::size_t begin = range.lo + count * p / parts;
      const std::size_t end = range.lo + count * (p + 1) / parts;
      bool integers = false;
      bool texts = false;
      part_ok[p] =
          Gather(order, begin, end, column, range.depth, keys + (begin - range.lo), integers, texts)
              ? 1
              : 0;
      part_integers[p] = integers ? 1 : 0;
    });
    for (std::size_t p = 0; p < parts; ++p) {
      gathered = gathered && part_ok[p] != 0 && part_integers[p] == part_integers[0];
    }
  }
  if (!gathered) return SortCells(order, range, runs);
  SortKeys(keys, scratch.spare.get() + range.lo, count, pool);
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    order[range.lo + i] = static_cast<int>(keys[i].offset);
    if (i + 1 == count || keys[i + 1].value != keys[start].value ||
        keys[i + 1].tag != keys[start].tag) {
      if (i + 1 - start > 1) {
        if (keys[start].tag == kMoreText) {
          runs.push_back({range.lo + start, range.lo + i + 1, column, range.depth + 1});
        } else {
          runs.push_back({range.lo + start, range.lo + i + 1, column + 1, 0});
        }
      }
      start = i + 1;
    }
  }
}

void ColumnSort::SortFully(std::vector<int>& order, Range range, Scratch& scratch) const {
  std::vector<Range> stack{range};
  while (!stack.empty()) {
    Range next = stack.back();
    stack.pop_back();
    if (next.column < columns_) Pass(order, next, scratch, stack);
  }
}

void ColumnSort::Sort(std::vector<int>& order) const {
  // Below this many rows, threads cost more than they save.
  constexpr std::size_t kParallelFrom = 1 << 15;
  const std::size_t n = order.size();
  const unsigned workers = n >= kParallelFrom ? detail::WorkerCount() : 1;
  Scratch scratch(n);
  if (workers <= 1) return SortFully(order, Range{0, n, 0, 0}, scratch);

  // Split until no range holds more than a small share of the rows, one
  // round of passes at a time: while the large ranges are fewer than the
  // threads, each pass runs on all of them; then the large ranges' passes
  // run side by side. The ranges left are dealt out to tasks of about equal
  // size. Passes over distinct ranges write distinct entries of `order`
  // and of the key buffers.
  detail::WorkerPool pool(workers);
  const std::size_t share = std::max<std::size_t>(n / (std::size_t{4} * workers), 1024);
  std::vector<Range> pending{Range{0, n, 0, 0}};
  std::vector<Range> ready;
  while (!pending.empty()) {
    std::vector<Range> large;
    for (const Range& range : pending) {
      if (range.column >= columns_) continue;
      (range.Size() <= share ? ready : large).push_back(range);
    }
    pending.clear();
    // Fewer large ranges than threads: those big enough to share out run
    // one after the other on the whole pool, the others side by side.
    std::vector<Range> side_by_side;
    for (const Range& range : large) {
      if (large.size() < pool.Threads() && range.Size() >= 4 * kPart) {
        Pass(order, range, scratch, pending, &pool);
      } else {
        side_by_side.push_back(range);
      }
    }
    std::vector<std::vector<Range>> runs(side_by_side.size());
    pool.Run(side_by_side.size(),
             [&](std::size_t t) { Pass(order, side_by_side[t], scratch, runs[t]); });
    for (const auto& found : runs) pending.insert(pending.end(), found.begin(), found.end());
  }
  std::sort(ready.begin(), ready.end(),
            [](const Range& a, const Range& b) { return a.Size() > b.Size(); });
  const std::size_t task_count = std::min<std::size_t>(ready.size(), std::size_t{4} * workers);
  std::vector<std::vector<Range>> tasks(task_count);
  std::vector<std::size_t> load(task_count, 0);
  for (const Range& range : ready) {
    const std::size_t least =
        static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    tasks[least].push_back(range);
    load[least] += range.Size();
  }
  pool.Run(task_count, [&](std::size_t t) {
    for (const Range& range : tasks[t]) SortFully(order, range, scratch);
  });
}

// A sorted table is usually walked in order, locating each row's record by
// key values read from the dataset, which remember their record
// (host/mem_dataset.h). In each row that holds two or more such values, the
// last one is made to name the record of the next row instead, so that the
// dataset can fetch it while the caller works on this one; the values stay
// as they were.
void NoteNextRecords(VariantArray& table, int first, int last) {
  const int low = table.LowBound(2);
  const int high = table.HighBound(2);
  auto own_record = [&](int row, std::uint32_t& record) {
    for (const Variant& cell : table.Row(row)) {
      if (detail::RecordHint(cell, record)) return true;
    }
    return false;
  };
  // Row `row` is written only in its last noted cell, and read for the row
  // before it only up to its first: rows can be noted side by side.
  auto note = [&](int row) {
    std::uint32_t next = 0;
    if (!own_record(row + 1, next)) return;
    int hinted = 0;
    int last_hinted = low;
    std::uint32_t record = 0;
    for (int column = low; column <= high; ++column) {
      if (detail::RecordHint(table.Get(row, column), record)) {
        ++hinted;
        last_hinted = column;
      }
    }
    if (hinted >= 2) {
      table.Put(row, last_hinted, detail::WithNextRecordHint(table.Get(row, last_hinted), next));
    }
  };
  constexpr int kRowsPerTask = 1 << 15;
  const long long rows = static_cast<long long>(last) - first;
  const unsigned threads = rows >= 2 * kRowsPerTask ? detail::WorkerCount() : 1;
  const auto tasks = static_cast<std::size_t>((rows + kRowsPerTask - 1) / kRowsPerTask);
  detail::RunTasks(tasks, threads, [&](std::size_t t) {
    const int begin = first + static_cast<int>(t) * kRowsPerTask;
    const int end =
        static_cast<int>(std::min<long long>(last, static_cast<long long>(begin) + kRowsPerTask));
    for (int row = begin; row < end; ++row) note(row);
  });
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
  if (compare == &QSFuncCEAllCols && argument.Kind() == VariantKind::kInteger &&
      argument.AsInt64() >= table.LowBound(2) && argument.AsInt64() <= table.HighBound(2)) {
    std::iota(order.begin(), order.end(), 0);
    ColumnSort(table, first, static_cast<int>(argument.AsInt64())).Sort(order);
    for (int& row : order) row += first;
    table.PermuteRows(first, order);
    NoteNextRecords(table, first, last);
    return;
  }
  std::iota(order.begin(), order.end(), first);
  // A merge sort: report modules' comparisons are not always a strict weak
  // order (some never answer 0, some answer "less" for equal rows), and
  // std::sort may then run past the range; a merge only ever compares
  // elements inside it.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(table, a, b, argument) < 0; });
  table.PermuteRows(first, order);
}

}  // namespace host
