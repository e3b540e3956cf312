// VariantArray: an array of variants with explicit index bounds per dimension.
//
// One or two dimensions, each with its own low and high bound (a dimension
// may be empty: high = low - 1). The element type is either kInteger, whose
// cells always hold an integer (0 at creation, and every stored value is
// converted with Variant::AsInteger), or kVariant, whose cells start empty.
// Any index outside the bounds raises EVariantBoundsError naming the index
// and the bounds; reading or writing with the wrong number of indexes raises
// EVariantError.
#ifndef HOST_VARIANT_ARRAY_H_
#define HOST_VARIANT_ARRAY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "host/export.h"
#include "host/variant.h"

namespace host {

enum class VarType { kInteger, kVariant };

struct ArrayBounds {
  int low;
  int high;
};

namespace detail {

// The bounds of at most two dimensions, held in the array itself: a report
// makes a one-dimensional key array for every locate, a million of them in
// a large run, and each would otherwise allocate its bounds.
class ArrayBoundsList {
 public:
  ArrayBoundsList() = default;
  // Keeps the first two of `bounds`; the caller rejects more.
  explicit ArrayBoundsList(std::initializer_list<ArrayBounds> bounds) {
    for (const ArrayBounds& b : bounds) {
      if (size_ == items_.size()) break;
      items_[size_++] = b;
    }
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const ArrayBounds& operator[](std::size_t i) const { return items_[i]; }
  const ArrayBounds* begin() const { return items_.data(); }
  const ArrayBounds* end() const { return items_.data() + size_; }

 private:
  std::array<ArrayBounds, 2> items_{};
  std::uint8_t size_ = 0;
};

// Storage for variants that starts out as empty variants, whose bytes are
// all zero: a large block comes zeroed from the system, its pages not yet
// touched, and the array that takes it writes them on several threads
// instead of constructing every cell on one.
// Value-initialisation leaves the zeroed bytes as they are, so it must only
// ever be asked of fresh storage: a vector using this allocator is sized
// once, when it is made, and never grows or shrinks.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}  // NOLINT
  T* allocate(std::size_t n) {
    void* block = std::calloc(n, sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) noexcept { std::free(block); }
  template <typename U>
  void construct(U*) noexcept {}
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace detail

class HOST_EXPORT VariantArray {
 public:
  // Raises EVariantError for no dimension, more than two, or a high bound
  // below low - 1.
  VariantArray(std::initializer_list<ArrayBounds> bounds, VarType element_type);

  // Arrays move; a copy is asked for by name, since a report's row table
  // holds millions of cells.
  VariantArray(const VariantArray&) = delete;
  VariantArray& operator=(const VariantArray&) = delete;
  VariantArray(VariantArray&&) noexcept = default;
  VariantArray& operator=(VariantArray&&) noexcept;
  ~VariantArray();
  // An array of the same bounds, element type and cells. Texts are shared
  // with this array, not copied (variants share long texts).
  VariantArray Clone() const;

  int DimCount() const { return static_cast<int>(bounds_.size()); }
  // Bounds of dimension `dim`, counted from 1. EVariantError for another dim.
  int LowBound(int dim) const;
  int HighBound(int dim) const;
  VarType ElementType() const { return element_type_; }

  const Variant& Get(int i) const { return cells_[Offset1(i)]; }
  const Variant& Get(int i, int j) const { return cells_[Offset2(i, j)]; }
  // The cells of row `i` of a two-dimensional array, from the low column
  // bound on; valid until the array changes. EVariantBoundsError for a row
  // outside the bounds.
  std::span<const Variant> Row(int i) const;
  // Every cell, row after row.
  std::span<const Variant> Cells() const { return {cells_.data(), cells_.size()}; }
  void Put(int i, Variant value) { Store(Offset1(i), std::move(value)); }
  void Put(int i, int j, Variant value) { Store(Offset2(i, j), std::move(value)); }

  // Rows of a two-dimensional array: moves the rows first..first+order.size()-1
  // so that row first+k receives the row that was at order[k]. `order` must be
  // a permutation of those rows (checked; EVariantError otherwise).
  void PermuteRows(int first, const std::vector<int>& order);

 private:
  VariantArray() = default;

  // Cells are read and written millions of times: the checks are inline,
  // the errors they raise are not.
  std::size_t Offset1(int i) const {
    if (bounds_.size() != 1 || i < bounds_[0].low || i > bounds_[0].high) FailIndex1(i);
    return static_cast<std::size_t>(static_cast<long long>(i) - bounds_[0].low);
  }
  std::size_t Offset2(int i, int j) const {
    if (bounds_.size() != 2 || i < bounds_[0].low || i > bounds_[0].high || j < bounds_[1].low ||
        j > bounds_[1].high) {
      FailIndex2(i, j);
    }
    const auto width =
        static_cast<std::size_t>(static_cast<long long>(bounds_[1].high) - bounds_[1].low + 1);
    return static_cast<std::size_t>(static_cast<long long>(i) - bounds_[0].low) * width +
           static_cast<std::size_t>(static_cast<long long>(j) - bounds_[1].low);
  }
  [[noreturn]] void FailIndex1(int i) const;
  [[noreturn]] void FailIndex2(int i, int j) const;
  void Store(std::size_t offset, Variant value) {
    // Integers too go through AsInteger: a 64-bit value must not slip in.
    if (element_type_ == VarType::kInteger) {
      cells_[offset] = Variant(value.AsInteger());
    } else {
      cells_[offset] = std::move(value);
    }
  }

  detail::ArrayBoundsList bounds_;
  VarType element_type_ = VarType::kVariant;
  std::vector<Variant, detail::ZeroedAllocator<Variant>> cells_;
};

// A one-dimensional kVariant array with bounds 0..values.size()-1.
HOST_EXPORT VariantArray VarArrayOf(std::initializer_list<Variant> values);

}  // namespace host

#endif  // HOST_VARIANT_ARRAY_H_
