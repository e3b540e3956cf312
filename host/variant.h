// Variant: one value of a dataset field or of a variant array cell.
//
// A variant is empty or holds an integer, a floating-point number, a
// date-time or a text. It is 16 bytes: numbers are stored in place, texts of
// up to 14 bytes too, and longer texts in one shared, immutable, reference-
// counted block, so that copying a variant never copies a long text. Tables of
// millions of cells (the report's sorted row table) stay compact that way.
//
// Conversions follow the run-time library's rules: an empty variant reads as
// 0, day 0 or the empty text; a text reads as a number only when it is one
// (EConvertError otherwise). Variants are not thread-safe beyond what a plain
// value type is: distinct variants may be used from distinct threads.
#ifndef HOST_VARIANT_H_
#define HOST_VARIANT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "host/date_time.h"
#include "host/export.h"

namespace host {

enum class VariantKind : std::uint8_t { kEmpty, kInteger, kFloat, kDateTime, kText };

class Variant;

namespace detail {
// A block of texts a dataset shares with the variants it hands out, and the
// variant that shares a piece of one (host/text_chunk.h; internal).
class TextChunk;
// Where a TextChunk's texts start, past its header: read by Variant's
// inline TextView (text_chunk.h checks it).
inline constexpr std::size_t kTextChunkHeader = 2 * sizeof(std::size_t);
Variant SharedText(TextChunk& chunk, std::uint32_t offset, std::uint32_t length);
// The number of the record an integer variant was read from, carried along
// by copies so that the dataset's Locate can try that record first
// (host/mem_dataset.h); or, in a cell of a sorted table (host/qsort.h),
// the record of the next row, for the dataset to fetch ahead. Either is no
// part of the value: comparisons and conversions ignore it. Other kinds
// carry none, and records from 2^31 on get none.
Variant WithRecordHint(Variant value, std::uint32_t record);
bool RecordHint(const Variant& value, std::uint32_t& record);
Variant WithNextRecordHint(Variant value, std::uint32_t record);
bool NextRecordHint(const Variant& value, std::uint32_t& record);
}  // namespace detail

class HOST_EXPORT Variant {
 public:
  // An empty variant's bytes are all zero: zeroed storage holds empty
  // variants (detail::ZeroedAllocator).
  Variant() noexcept : kind_(Tag::kEmpty) {}
  Variant(int value) noexcept : Variant(static_cast<std::int64_t>(value)) {}  // NOLINT
  Variant(std::int64_t value) noexcept : kind_(Tag::kInteger) {               // NOLINT
    Store(value);
  }
  Variant(std::string_view text);                                        // NOLINT
  Variant(const char* text) : Variant(std::string_view(text)) {}         // NOLINT
  Variant(const std::string& text) : Variant(std::string_view(text)) {}  // NOLINT

  static Variant Float(double value) noexcept;
  static Variant DateTime(TDateTime value) noexcept;

  // Copies and moves are inline: tables of millions of cells copy and move
  // them all the time, and only a shared text needs more than the bytes.
  // The bytes go as one block of 16: copied field by field they were
  // written in pieces that the next read of the whole had to wait for.
  Variant(const Variant& other) noexcept {
    CopyBytes(other);
    if (IsShared()) AddRef();
  }
  Variant(Variant&& other) noexcept {
    CopyBytes(other);
    other.kind_ = Tag::kEmpty;
  }
  Variant& operator=(const Variant& other) noexcept {
    if (this != &other) {
      if (other.IsShared()) other.AddRef();
      if (IsShared()) ReleaseShared();
      CopyBytes(other);
    }
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      if (IsShared()) ReleaseShared();
      CopyBytes(other);
      other.kind_ = Tag::kEmpty;
    }
    return *this;
  }
  ~Variant() {
    if (IsShared()) ReleaseShared();
  }

  // The accessors a sort or a locate reads for every cell are inline.
  VariantKind Kind() const noexcept {
    switch (kind_) {
      case Tag::kEmpty:
        return VariantKind::kEmpty;
      case Tag::kInteger:
        return VariantKind::kInteger;
      case Tag::kFloat:
        return VariantKind::kFloat;
      case Tag::kDateTime:
        return VariantKind::kDateTime;
      case Tag::kShortText:
      case Tag::kLongText:
      case Tag::kChunkText:
        return VariantKind::kText;
    }
    return VariantKind::kEmpty;
  }
  bool IsEmpty() const noexcept { return kind_ == Tag::kEmpty; }
  bool IsNumeric() const noexcept {
    return kind_ == Tag::kInteger || kind_ == Tag::kFloat || kind_ == Tag::kDateTime;
  }
  bool IsText() const noexcept {
    return kind_ == Tag::kShortText || kind_ == Tag::kLongText || kind_ == Tag::kChunkText;
  }

  // Integer value: integers as they are, floats and date-times rounded to the
  // nearest integer, texts through StrToInt. Raises EConvertError when the
  // value is no integer or does not fit 64 bits.
  std::int64_t AsInt64() const {
    return kind_ == Tag::kInteger ? Load<std::int64_t>() : ConvertedInt64();
  }
  // As AsInt64, and raises EConvertError when the value does not fit 32 bits.
  std::int32_t AsInteger() const;
  // Floating-point value; texts convert as decimal numbers (EConvertError).
  double AsFloat() const;
  // Date-time value; texts convert with StrToDate (EConvertError).
  TDateTime AsDateTime() const;
  // Text form: decimal integers, shortest round-trip floats, date-times in the
  // short date format (with the time when it is not midnight).
  std::string AsText() const;
  // The text of a text variant without copying; empty for other kinds. Valid
  // while this variant is alive and unchanged.
  std::string_view TextView() const noexcept {
    if (kind_ == Tag::kShortText) return {storage_, short_size_};
    if (kind_ == Tag::kChunkText) {
      std::uint32_t offset;
      std::uint16_t length;
      std::memcpy(&offset, storage_ + 8, 4);
      std::memcpy(&length, storage_ + 12, 2);
      return {Load<const char*>() + detail::kTextChunkHeader + offset, length};
    }
    if (kind_ == Tag::kLongText) return LongTextView();
    return {};
  }
  // The numeric value of a numeric variant; 0 for other kinds.
  double NumberValue() const noexcept {
    if (kind_ == Tag::kInteger) return static_cast<double>(Load<std::int64_t>());
    if (kind_ == Tag::kFloat || kind_ == Tag::kDateTime) return Load<double>();
    return 0.0;
  }

 private:
  friend Variant detail::SharedText(detail::TextChunk& chunk, std::uint32_t offset,
                                    std::uint32_t length);
  friend Variant detail::WithRecordHint(Variant value, std::uint32_t record);
  friend bool detail::RecordHint(const Variant& value, std::uint32_t& record);
  friend Variant detail::WithNextRecordHint(Variant value, std::uint32_t record);
  friend bool detail::NextRecordHint(const Variant& value, std::uint32_t& record);

  enum class Tag : std::uint8_t {
    kEmpty,
    kInteger,
    kFloat,
    kDateTime,
    kShortText,
    kLongText,
    kChunkText,  // detail::TextChunk* at 0, offset at 8, 16-bit length at 12
  };
  struct LongText;
  static constexpr std::size_t kShortCapacity = 14;

  // Whether the variant holds a reference to a shared block of text.
  bool IsShared() const noexcept { return kind_ == Tag::kLongText || kind_ == Tag::kChunkText; }
  // Lets go of the shared block; the variant must be made another value
  // or destroyed afterwards.
  void ReleaseShared() noexcept;
  template <typename T>
  void Store(T value) noexcept {
    static_assert(sizeof(T) <= 8);
    std::memcpy(storage_, &value, sizeof(T));
  }
  template <typename T>
  T Load() const noexcept {
    T value;
    std::memcpy(&value, storage_, sizeof(T));
    return value;
  }

  void AddRef() const noexcept;
  // AsInt64 of every kind but an integer.
  std::int64_t ConvertedInt64() const;
  std::string_view LongTextView() const noexcept;
  void CopyBytes(const Variant& other) noexcept {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Variant));
  }

  // An integer, a number or a LongText pointer in the first 8 bytes (an
  // integer's record hint, plus one, at 8, its top bit telling a next-row
  // hint), a piece of a TextChunk, or the characters of a short text.
  alignas(8) char storage_[kShortCapacity] = {};
  std::uint8_t short_size_ = 0;
  Tag kind_;
};

static_assert(sizeof(Variant) == 16, "Variant must stay compact");

// The integer nearest to `value`, halves away from zero: the rule by which
// a number becomes an integer wherever the framework needs one. False, and
// `result` left alone, when the value is not finite or falls outside the
// 64-bit range.
HOST_EXPORT bool TryRoundToInt64(double value, std::int64_t& result);

// True when both hold the same kind of value and the same value; numbers of
// different kinds compare numerically.
HOST_EXPORT bool operator==(const Variant& a, const Variant& b);

// Text form for messages and tests: empty, 42, 3.5, date 31/12/2024, 'text'.
HOST_EXPORT std::string DebugString(const Variant& value);

}  // namespace host

#endif  // HOST_VARIANT_H_
