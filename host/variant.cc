/*
 * Implements the variant: a kind tag beside a small storage area that holds a number, a short text
 * or a pointer to shared text. Shared texts are reference-counted, in a LongText block made here
 * or in a dataset's TextChunk, and AddRef and ReleaseShared must balance over both. Conversions
 * choose by kind. Integers leave part of the storage free, where the detail functions keep a
 * record hint.
 */
#include "host/variant.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "host/exceptions.h"
#include "host/text.h"
#include "host/text_chunk.h"

namespace host {

using detail::TextChunk;

// A long text shared by every variant that copies it.
struct Variant::LongText {
  std::atomic<std::uint32_t> references;
  std::uint32_t size;
  // The characters follow the header in the same allocation, so one delete frees both.
  char* Chars() { return reinterpret_cast<char*>(this + 1); }

  static LongText* Make(std::string_view text) {
    // The size is kept in 32 bits; a longer text would be truncated by the cast below.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
      throw EVariantError("Text too long for a variant");
    }
    void* memory = ::operator new(sizeof(LongText) + text.size());
    auto* block = new (memory) LongText{{1}, static_cast<std::uint32_t>(text.size())};
    std::memcpy(block->Chars(), text.data(), text.size());
    return block;
  }
};

// Relaxed order is enough: the caller already holds a reference, so the block cannot vanish
// meanwhile. Other kinds own nothing outside the variant.
void Variant::AddRef() const noexcept {
  if (kind_ == Tag::kLongText) {
    Load<LongText*>()->references.fetch_add(1, std::memory_order_relaxed);
  } else if (kind_ == Tag::kChunkText) {
    Load<detail::TextChunk*>()->AddRef();
  }
}

Variant::Variant(std::string_view text) {
  if (text.size() <= kShortCapacity) {
    kind_ = Tag::kShortText;
    short_size_ = static_cast<std::uint8_t>(text.size());
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!text.empty()) std::memcpy(storage_, text.data(), text.size());
  } else {
    kind_ = Tag::kLongText;
    Store(LongText::Make(text));
  }
}

Variant Variant::Float(double value) noexcept {
  Variant v;
  v.kind_ = Tag::kFloat;
  v.Store(value);
  return v;
}

Variant Variant::DateTime(TDateTime value) noexcept {
  Variant v;
  v.kind_ = Tag::kDateTime;
  v.Store(value);
  return v;
}

// Leaves the kind and the pointer as they are, so the caller must overwrite or abandon the variant
// afterwards; a second call would drop a reference it does not hold.
void Variant::ReleaseShared() noexcept {
  if (kind_ == Tag::kChunkText) {
    Load<detail::TextChunk*>()->Release();
  } else if (kind_ == Tag::kLongText) {
    LongText* block = Load<LongText*>();
    if (block->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      block->~LongText();
      ::operator delete(block);
    }
  }
}

std::string_view Variant::LongTextView() const noexcept {
  LongText* block = Load<LongText*>();
  return {block->Chars(), block->size};
}

namespace detail {

namespace {

// The top bit of a stored hint tells a next-record hint from a plain one.
constexpr std::uint32_t kNextRow = 0x80000000u;

}  // namespace

// The hint is stored as record + 1, so that 0 can mean none: record 5 is stored as 6, or as
// 0x80000006 by WithNextRecordHint. The limit on `record` keeps the sum clear of the top bit. A
// value that is not an integer, or a record too large, comes back unchanged.
Variant WithRecordHint(Variant value, std::uint32_t record) {
  if (value.kind_ == Variant::Tag::kInteger && record < kNextRow - 1) {
    const std::uint32_t stored = record + 1;
    std::memcpy(value.storage_ + 8, &stored, 4);
  }
  return value;
}

Variant WithNextRecordHint(Variant value, std::uint32_t record) {
  if (value.kind_ == Variant::Tag::kInteger && record < kNextRow - 1) {
    const std::uint32_t stored = (record + 1) | kNextRow;
    std::memcpy(value.storage_ + 8, &stored, 4);
  }
  return value;
}

bool RecordHint(const Variant& value, std::uint32_t& record) {
  if (value.kind_ != Variant::Tag::kInteger) return false;
  std::uint32_t stored;
  std::memcpy(&stored, value.storage_ + 8, 4);
  if (stored == 0 || (stored & kNextRow) != 0) return false;
  record = stored - 1;
  return true;
}

bool NextRecordHint(const Variant& value, std::uint32_t& record) {
  if (value.kind_ != Variant::Tag::kInteger) return false;
  std::uint32_t stored;
  std::memcpy(&stored, value.storage_ + 8, 4);
  if ((stored & kNextRow) == 0) return false;
  // Undoes the two steps in reverse: 0x80000006 loses the flag to give 6, then 1 to give record 5.
  record = (stored & ~kNextRow) - 1;
  return true;
}

}  // namespace detail

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. NaN needs the finite test, since it
// would pass both range comparisons. On failure `result` is left alone.
bool TryRoundToInt64(double value, std::int64_t& result) {
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) {
    return false;
  }
  result = std::llround(value);
  return true;
}

namespace {

std::int64_t RoundToInt64(double value) {
  std::int64_t result = 0;
  if (!TryRoundToInt64(value, result)) {
    throw EConvertError("Could not convert variant of value " + std::to_string(value) +
                        " into an integer");
  }
  return result;
}

std::string FloatToText(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

}  // namespace

// Numbers are rounded but texts are not: the float 1.5 gives 2, while the text "1.5" raises
// EConvertError.
std::int64_t Variant::ConvertedInt64() const {
  switch (kind_) {
    case Tag::kEmpty:
      return 0;
    case Tag::kInteger:
      return Load<std::int64_t>();
    case Tag::kFloat:
    case Tag::kDateTime:
      return RoundToInt64(Load<double>());
    case Tag::kShortText:
    case Tag::kLongText:
    case Tag::kChunkText: {
      std::int64_t value = 0;
      if (!TryStrToInt64(TextView(), value)) {
        throw EConvertError("'" + std::string(TextView()) + "' is not a valid integer value");
      }
      return value;
    }
  }
  return 0;
}

std::int32_t Variant::AsInteger() const {
  std::int64_t value = AsInt64();
  // A value such as 3000000000 raises here instead of wrapping to a negative number.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw EConvertError("Value " + std::to_string(value) + " does not fit a 32-bit integer");
  }
  return static_cast<std::int32_t>(value);
}

double Variant::AsFloat() const {
  if (IsText()) return StrToFloat(TextView());
  return NumberValue();
}

TDateTime Variant::AsDateTime() const {
  // A text is read as a date, never as a day number.
  if (IsText()) return StrToDate(TextView());
  return NumberValue();
}

std::string Variant::AsText() const {
  switch (kind_) {
    case Tag::kEmpty:
      return std::string();
    case Tag::kInteger:
      return IntToStr(Load<std::int64_t>());
    case Tag::kFloat:
      return FloatToText(Load<double>());
    case Tag::kDateTime:
      return DateTimeToStr(Load<double>());
    case Tag::kShortText:
    case Tag::kLongText:
    case Tag::kChunkText:
      return std::string(TextView());
  }
  return std::string();
}

bool operator==(const Variant& a, const Variant& b) {
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
  // Texts and numbers are never equal, so "1" differs from 1. Text equality is exact, case
  // included.
  if (a.IsText() || b.IsText()) return a.IsText() && b.IsText() && a.TextView() == b.TextView();
  // Two integers are compared as integers because a double cannot tell 9007199254740993 from
  // 9007199254740992. Record hints take no part.
  if (a.Kind() == VariantKind::kInteger && b.Kind() == VariantKind::kInteger) {
    return a.AsInt64() == b.AsInt64();
  }
  return a.NumberValue() == b.NumberValue();
}

std::string DebugString(const Variant& value) {
  switch (value.Kind()) {
    case VariantKind::kEmpty:
      return "empty";
    case VariantKind::kInteger:
      return value.AsText();
    case VariantKind::kFloat:
      return value.AsText();
    case VariantKind::kDateTime:
      // A value that is no valid date still shows, as its number.
      try {
        return "date " + DateTimeToStr(value.NumberValue());
      } catch (const EConvertError&) {
        return "date " + FloatToText(value.NumberValue());
      }
    case VariantKind::kText:
      // The quotes tell the text '5' from the number 5.
      return "'" + value.AsText() + "'";
  }
  return "?";
}

}  // namespace host
