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

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "host/export.h"
#include "host/variant.h"

namespace host {

enum class VarType { kInteger, kVariant };

struct ArrayBounds {
  int low;
  int high;
};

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
  VariantArray& operator=(VariantArray&&) noexcept = default;
  // An array of the same bounds, element type and cells. Texts are shared
  // with this array, not copied (variants share long texts).
  VariantArray Clone() const;

  int DimCount() const { return static_cast<int>(bounds_.size()); }
  // Bounds of dimension `dim`, counted from 1. EVariantError for another dim.
  int LowBound(int dim) const;
  int HighBound(int dim) const;
  VarType ElementType() const { return element_type_; }

  const Variant& Get(int i) const;
  const Variant& Get(int i, int j) const;
  // The cells of row `i` of a two-dimensional array, from the low column
  // bound on; valid until the array changes. EVariantBoundsError for a row
  // outside the bounds.
  std::span<const Variant> Row(int i) const;
  void Put(int i, Variant value);
  void Put(int i, int j, Variant value);

  // Rows of a two-dimensional array: moves the rows first..first+order.size()-1
  // so that row first+k receives the row that was at order[k]. `order` must be
  // a permutation of those rows (checked; EVariantError otherwise).
  void PermuteRows(int first, const std::vector<int>& order);

 private:
  VariantArray() = default;

  std::size_t Offset1(int i) const;
  std::size_t Offset2(int i, int j) const;
  Variant Coerce(Variant value) const;

  std::vector<ArrayBounds> bounds_;
  VarType element_type_ = VarType::kVariant;
  std::vector<Variant> cells_;
};

// A one-dimensional kVariant array with bounds 0..values.size()-1.
HOST_EXPORT VariantArray VarArrayOf(std::initializer_list<Variant> values);

}  // namespace host

#endif  // HOST_VARIANT_ARRAY_H_
