/*
 * Brings Locate keys and stored cells to one tagged form, so that equality and hashing look at a
 * kind and a single payload. Doubles from both sides pass through CanonicalNumber, which is what
 * makes equal numbers meet in the same kind and hash. Texts stay borrowed views, so whatever they
 * were made of must outlive the result.
 */
#include "host/canonical_value.h"

#include <bit>
#include <cmath>
#include <functional>

#include "host/date_time.h"
#include "host/mem_storage.h"
#include "host/text.h"

namespace host::detail {

namespace {

// Every step can be undone (the multipliers are odd), so two different inputs never mix to the
// same output; zero stays zero.
std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace

Canonical CanonicalNumber(double value) {
  Canonical c;
  // The upper bound is exclusive because 2^63 is a double but no int64, and casting it would be
  // undefined; -2^63 does fit. So 2.0 becomes integer 2 and -0.0 becomes 0, while 2.5, infinities
  // and NaN stay real.
  if (std::isfinite(value) && value == std::trunc(value) && value >= -9223372036854775808.0 &&
      value < 9223372036854775808.0) {
    c.kind = Canonical::kInteger;
    c.integer = static_cast<std::int64_t>(value);
  } else {
    c.kind = Canonical::kReal;
    c.real = value;
  }
  return c;
}

bool operator==(const Canonical& a, const Canonical& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Canonical::kNull:
      return true;
    case Canonical::kInteger:
      return a.integer == b.integer;
    case Canonical::kReal:
      return std::bit_cast<std::uint64_t>(a.real) == std::bit_cast<std::uint64_t>(b.real);
    case Canonical::kText:
      return a.text == b.text;
  }
  return false;
}

// Reads just the payload that == compares, so equal values hash alike. Values that merely match
// under MatchesKey's options can hash differently.
std::uint64_t Hash(const Canonical& c) {
  switch (c.kind) {
    case Canonical::kNull:
      return 0x5bd1e995;
    case Canonical::kInteger:
      return Mix(static_cast<std::uint64_t>(c.integer));
    case Canonical::kReal:
      return Mix(std::bit_cast<std::uint64_t>(c.real) ^ 0x1234567);
    case Canonical::kText:
      return std::hash<std::string_view>()(c.text);
  }
  return 0;
}

std::uint64_t CombineHash(std::uint64_t h, std::uint64_t v) {
  // Multiplying before adding makes the result depend on field order.
  return Mix(h * 0x9E3779B97F4A7C15ULL + v);
}

bool CanonicalKey(const Variant& key, FieldKind kind, std::string& storage, Canonical& out) {
  if (key.IsEmpty()) {
    out = Canonical{};
    return true;
  }
  if (kind == FieldKind::kText) {
    if (key.IsText()) {
      // This view borrows from the key itself and leaves `storage` untouched, so the key must
      // outlive `out`.
      out.kind = Canonical::kText;
      out.text = key.TextView();
    } else {
      storage = key.AsText();
      out.kind = Canonical::kText;
      out.text = storage;
    }
    return true;
  }
  // Integers skip the double path, which would turn 9007199254740993 into 9007199254740992.
  if (key.Kind() == VariantKind::kInteger) {
    out.kind = Canonical::kInteger;
    out.integer = key.AsInt64();
    return true;
  }
  if (key.IsNumeric()) {
    out = CanonicalNumber(key.NumberValue());
    return true;
  }
  // A text key reads as the field's values are read from texts: a date in
  // the short date format, a decimal number (an integer field's key first
  // as an integer, exact beyond the doubles' 53 bits).
  const std::string_view text = key.TextView();
  if (kind == FieldKind::kDateTime) {
    // NaN serves as the failure mark, since no real date is NaN.
    TDateTime date = StrToDateDef(text, std::nan(""));
    if (std::isnan(date)) return false;
    out = CanonicalNumber(date);
    return true;
  }
  std::int64_t integer = 0;
  if (kind == FieldKind::kInteger && TryStrToInt64(text, integer)) {
    out.kind = Canonical::kInteger;
    out.integer = integer;
    return true;
  }
  double real = 0;
  // Integer fields also land here when the integer reading fails; an integral result still becomes
  // kInteger through CanonicalNumber.
  if (!TryStrToFloat(text, real)) return false;
  out = CanonicalNumber(real);
  return true;
}

Canonical CanonicalCell(const MemStorage& storage, int field, std::uint32_t record) {
  Canonical c;
  // Nulls leave before any typed read, keeping the default kNull kind.
  if (storage.IsNull(record, field)) return c;
  switch (storage.KindAt(field)) {
    case FieldKind::kInteger:
      c.kind = Canonical::kInteger;
      c.integer = storage.Integer(record, field);
      return c;
    case FieldKind::kFloat:
    case FieldKind::kDateTime:
      return CanonicalNumber(storage.Number(record, field));
    case FieldKind::kText:
      c.kind = Canonical::kText;
      c.text = storage.Text(record, field);
      return c;
  }
  return c;
}

bool MatchesKey(const Canonical& cell, const Canonical& key, LocateOptions options) {
  if (options == 0 || cell.kind != Canonical::kText || key.kind != Canonical::kText) {
    return cell == key;
  }
  std::string_view text = cell.text;
  // With key "ab" the cell "abc" is cut to "ab" and matches; the cell "a" stays whole and fails. A
  // zero-length text key matches every text cell, but not a null one, whose kind already differs.
  if ((options & kLocatePartialKey) != 0 && text.size() > key.text.size()) {
    text = text.substr(0, key.text.size());
  }
  return (options & kLocateCaseInsensitive) != 0 ? SameText(text, key.text) : text == key.text;
}

}  // namespace host::detail
