// The canonical form of dataset values, in which Locate compares and hashes
// them. Internal to the framework library.
//
// Locate compares a key "as the field's kind": numbers numerically, texts
// exactly, empty only with empty. To compare and hash in one step, keys and
// stored values are put in one form: integral numbers within 64 bits as
// integers (so 2, 2.0 and a date-time of day 2 are one value), other numbers
// as doubles compared by their bits (a NaN finds a NaN of the same bits),
// texts as their bytes. A key of another kind is read as the field's
// values would be: a text key of a numeric field by the framework's number
// and date rules (host/text.h, host/date_time.h), a number key of a text
// field by its text form.
#ifndef HOST_CANONICAL_VALUE_H_
#define HOST_CANONICAL_VALUE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "host/dataset.h"
#include "host/variant.h"

namespace host::detail {

class MemStorage;

struct Canonical {
  enum Kind : std::uint8_t { kNull, kInteger, kReal, kText } kind = kNull;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;  // borrowed from the value it was made of
};

bool operator==(const Canonical& a, const Canonical& b);

// A number in canonical form.
Canonical CanonicalNumber(double value);

// The key `key` in the canonical form of a field of `kind`; false when no
// value of that field can equal it (a text that is no number, for a numeric
// field). `storage` keeps a converted text alive as long as `out` refers to
// it. EConvertError when a number key of a text field has no text form (a
// date-time that is no date).
bool CanonicalKey(const Variant& key, FieldKind kind, std::string& storage, Canonical& out);

// The stored value of `field` in `record`; a text refers to the storage.
Canonical CanonicalCell(const MemStorage& storage, int field, std::uint32_t record);

// Whether a stored value equals a key under Locate's options: with texts,
// kLocateCaseInsensitive ignores the case of a to z and kLocatePartialKey
// takes a stored text that begins with the key; other values compare as ==
// whatever the options.
bool MatchesKey(const Canonical& cell, const Canonical& key, LocateOptions options);

// A hash of a canonical value, and the combination of the hashes of the
// fields of one key, in order.
std::uint64_t Hash(const Canonical& value);
std::uint64_t CombineHash(std::uint64_t hash, std::uint64_t value);

}  // namespace host::detail

#endif  // HOST_CANONICAL_VALUE_H_
