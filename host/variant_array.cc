#include "host/variant_array.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "host/exceptions.h"
#include "host/worker_threads.h"

namespace host {

namespace {

std::string BoundsText(const detail::ArrayBoundsList& bounds) {
  std::string text;
  for (const ArrayBounds& b : bounds) {
    if (!text.empty()) text += ", ";
    text += std::to_string(b.low) + ".." + std::to_string(b.high);
  }
  return text;
}

// Cells a worker zeroes or lets go of at a time; an array of fewer than two
// tasks' worth does it on its own thread.
constexpr std::size_t kCellsPerTask = std::size_t{1} << 16;

// Runs work(begin, end) over [0, cells) in tasks of kCellsPerTask cells on
// worker threads; nothing for too few cells to share out.
template <typename Work>
void ShareOutCells(std::size_t cells, const Work& work) {
  if (cells < 2 * kCellsPerTask) return;
  const std::size_t tasks = (cells + kCellsPerTask - 1) / kCellsPerTask;
  detail::RunTasks(tasks, detail::WorkerCount(), [&](std::size_t t) {
    work(t * kCellsPerTask, std::min(cells, (t + 1) * kCellsPerTask));
  });
}

// Empties the cells, letting go of their shared texts, on worker threads:
// a table of millions of names frees them several times faster so.
// Nothing is lost when the threads cannot be had: the cells are then
// released one by one as the vector goes.
template <typename Cells>
void ReleaseCells(Cells& cells) noexcept {
  try {
    ShareOutCells(cells.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) cells[i] = Variant();
    });
  } catch (...) {
  }
}

}  // namespace

VariantArray::VariantArray(std::initializer_list<ArrayBounds> bounds, VarType element_type)
    : bounds_(bounds), element_type_(element_type) {
  if (bounds.size() == 0 || bounds.size() > 2) {
    throw EVariantError("Variant arrays have one or two dimensions, not " +
                        std::to_string(bounds.size()));
  }
  std::size_t cells = 1;
  for (const ArrayBounds& b : bounds_) {
    if (static_cast<long long>(b.high) < static_cast<long long>(b.low) - 1) {
      throw EVariantError("Invalid variant array bounds [" + BoundsText(bounds_) + "]");
    }
    cells *= static_cast<std::size_t>(static_cast<long long>(b.high) - b.low + 1);
  }
  if (element_type_ == VarType::kInteger) {
    cells_.assign(cells, Variant(0));
    return;
  }
  cells_.resize(cells);  // zeroed: empty variants
  // A large block's pages are written once, on several threads, before any
  // cell is read: a cell stored into is read first (the value it replaces),
  // and a page first read and then written faults twice, the second time
  // flushing every core's view of the page.
  char* bytes = reinterpret_cast<char*>(cells_.data());
  ShareOutCells(cells, [&](std::size_t begin, std::size_t end) {
    std::memset(bytes + begin * sizeof(Variant), 0, (end - begin) * sizeof(Variant));
  });
}

VariantArray::~VariantArray() { ReleaseCells(cells_); }

VariantArray& VariantArray::operator=(VariantArray&& other) noexcept {
  if (this != &other) {
    ReleaseCells(cells_);
    bounds_ = other.bounds_;
    element_type_ = other.element_type_;
    cells_ = std::move(other.cells_);
  }
  return *this;
}

VariantArray VariantArray::Clone() const {
  VariantArray copy;
  copy.bounds_ = bounds_;
  copy.element_type_ = element_type_;
  copy.cells_ = cells_;
  return copy;
}

int VariantArray::LowBound(int dim) const {
  if (dim < 1 || dim > DimCount()) {
    throw EVariantError("Variant array has no dimension " + std::to_string(dim));
  }
  return bounds_[static_cast<std::size_t>(dim - 1)].low;
}

int VariantArray::HighBound(int dim) const {
  if (dim < 1 || dim > DimCount()) {
    throw EVariantError("Variant array has no dimension " + std::to_string(dim));
  }
  return bounds_[static_cast<std::size_t>(dim - 1)].high;
}

void VariantArray::FailIndex1(int i) const {
  if (bounds_.size() != 1) {
    throw EVariantError("Variant array of " + std::to_string(bounds_.size()) +
                        " dimensions indexed with 1 index");
  }
  throw EVariantBoundsError("Variant array index [" + std::to_string(i) + "] out of bounds [" +
                            BoundsText(bounds_) + "]");
}

void VariantArray::FailIndex2(int i, int j) const {
  if (bounds_.size() != 2) {
    throw EVariantError("Variant array of " + std::to_string(bounds_.size()) +
                        " dimension indexed with 2 indexes");
  }
  throw EVariantBoundsError("Variant array index [" + std::to_string(i) + ", " + std::to_string(j) +
                            "] out of bounds [" + BoundsText(bounds_) + "]");
}

std::span<const Variant> VariantArray::Row(int i) const {
  if (bounds_.size() != 2) throw EVariantError("Only a two-dimensional array has rows");
  const std::size_t width =
      static_cast<std::size_t>(static_cast<long long>(bounds_[1].high) - bounds_[1].low + 1);
  if (i < bounds_[0].low || i > bounds_[0].high) {
    throw EVariantBoundsError("Variant array row [" + std::to_string(i) + "] out of bounds [" +
                              BoundsText(bounds_) + "]");
  }
  const std::size_t begin =
      static_cast<std::size_t>(static_cast<long long>(i) - bounds_[0].low) * width;
  return std::span<const Variant>(cells_.data() + begin, width);
}

void VariantArray::PermuteRows(int first, const std::vector<int>& order) {
  if (order.empty()) return;
  if (bounds_.size() != 2) throw EVariantError("Only a two-dimensional array has rows");
  // In 64 bits: first + size - 1 may not fit an int.
  const long long last = static_cast<long long>(first) + static_cast<long long>(order.size()) - 1;
  if (first < bounds_[0].low || last > bounds_[0].high) {
    throw EVariantBoundsError("Variant array rows [" + std::to_string(first) + ".." +
                              std::to_string(last) + "] out of bounds [" + BoundsText(bounds_) +
                              "]");
  }
  std::vector<bool> seen(order.size(), false);
  for (int row : order) {
    if (row < first || row > last || seen[static_cast<std::size_t>(row - first)]) {
      throw EVariantError("Row order is not a permutation of rows " + std::to_string(first) + ".." +
                          std::to_string(last));
    }
    seen[static_cast<std::size_t>(row - first)] = true;
  }
  std::size_t width =
      static_cast<std::size_t>(static_cast<long long>(bounds_[1].high) - bounds_[1].low + 1);
  if (width == 0) return;
  std::size_t base = Offset2(first, bounds_[1].low);
  // Many rows, several threads: a few columns at a time, gathered in their
  // new order into a buffer of at most 32 MiB and copied back, each step
  // shared out by rows. The cells are relocated byte for byte: each one
  // moves exactly once, so no shared text gains or loses a reference, and
  // nothing is written back to the place a cell leaves.
  constexpr std::size_t kRowsPerTask = 1 << 15;
  const unsigned threads = order.size() >= 2 * kRowsPerTask ? detail::WorkerCount() : 1;
  if (threads > 1) {
    const std::size_t rows = order.size();
    const std::size_t columns =
        std::clamp<std::size_t>((std::size_t{32} << 20) / (rows * sizeof(Variant)), 1, width);
    struct CellBytes {
      alignas(Variant) unsigned char bytes[sizeof(Variant)];
    };
    std::unique_ptr<CellBytes[]> moved(new CellBytes[rows * columns]);
    auto* cells = reinterpret_cast<CellBytes*>(static_cast<void*>(cells_.data()));
    const std::size_t tasks = (rows + kRowsPerTask - 1) / kRowsPerTask;
    detail::WorkerPool pool(threads);
    for (std::size_t from = 0; from < width; from += columns) {
      const std::size_t count = std::min(columns, width - from);
      pool.Run(tasks, [&](std::size_t t) {
        const std::size_t end = std::min(rows, (t + 1) * kRowsPerTask);
        for (std::size_t k = t * kRowsPerTask; k < end; ++k) {
          const std::size_t source = base + static_cast<std::size_t>(order[k] - first) * width;
          std::memcpy(&moved[k * columns], &cells[source + from], count * sizeof(CellBytes));
        }
      });
      pool.Run(tasks, [&](std::size_t t) {
        const std::size_t end = std::min(rows, (t + 1) * kRowsPerTask);
        for (std::size_t k = t * kRowsPerTask; k < end; ++k) {
          std::memcpy(&cells[base + k * width + from], &moved[k * columns],
                      count * sizeof(CellBytes));
        }
      });
    }
    return;
  }
  // Follow the permutation's cycles so that only one row is held aside.
  auto cell = [&](std::size_t row, std::size_t column) -> Variant& {
    return cells_[base + row * width + column];
  };
  std::vector<bool> placed(order.size(), false);
  std::vector<Variant> held(width);
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (placed[start]) continue;
    for (std::size_t c = 0; c < width; ++c) held[c] = std::move(cell(start, c));
    std::size_t target = start;
    while (true) {
      placed[target] = true;
      std::size_t source = static_cast<std::size_t>(order[target] - first);
      if (source == start) {
        for (std::size_t c = 0; c < width; ++c) cell(target, c) = std::move(held[c]);
        break;
      }
      // The rows of a sorted table are visited at random: ask for the row
      // moved after this one while this one moves.
      const Variant* after = &cell(static_cast<std::size_t>(order[source] - first), 0);
      __builtin_prefetch(after);
      __builtin_prefetch(after + width - 1);
      for (std::size_t c = 0; c < width; ++c) cell(target, c) = std::move(cell(source, c));
      target = source;
    }
  }
}

VariantArray VarArrayOf(std::initializer_list<Variant> values) {
  VariantArray array({{0, static_cast<int>(values.size()) - 1}}, VarType::kVariant);
  int i = 0;
  for (const Variant& v : values) array.Put(i++, v);
  return array;
}

}  // namespace host
