// Text functions of the run-time library and of the report framework.
//
// Texts are UTF-8 throughout. The case functions touch the letters a to z
// only: every other byte, accented letters included, is left as it is, so
// that the results do not depend on a locale.
#ifndef HOST_TEXT_H_
#define HOST_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "host/export.h"

namespace host {

// Optional leading blanks, an optional sign and decimal digits, within the
// 32-bit signed range. Anything else, the empty text included, is not an
// integer: StrToIntDef gives `fallback`, StrToInt raises EConvertError.
HOST_EXPORT std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);
HOST_EXPORT std::int32_t StrToInt(std::string_view text);
// The same rules over the 64-bit range.
HOST_EXPORT bool TryStrToInt64(std::string_view text, std::int64_t& result);

// A decimal number: optional blanks on either side, an optional sign, then
// digits with an optional decimal point and an optional exponent ("1.5",
// " -.5 ", "+2e3"). Anything else is not a number: the empty text, "inf",
// "nan", hexadecimal, a decimal comma, a value beyond the double range.
// TryStrToFloat then gives false and leaves `result` alone; StrToFloat
// raises EConvertError naming the text. Variants, fields and Locate keys
// read decimal numbers by this rule, and a host binding a query parameter
// from a text should too, so that a text means one number everywhere.
HOST_EXPORT bool TryStrToFloat(std::string_view text, double& result);
HOST_EXPORT double StrToFloat(std::string_view text);

HOST_EXPORT std::string IntToStr(std::int64_t value);
// Upper-case hexadecimal, zero-padded to at least `digits` digits.
HOST_EXPORT std::string IntToHex(std::uint64_t value, int digits);

// Plain upper case: only a to z change.
HOST_EXPORT std::string UpperCase(std::string_view text);
// Every letter's case, accented ones included (Unicode's simple case
// mappings): "joão" and "JOÃO". A byte that is not valid UTF-8 stays as it is.
HOST_EXPORT std::string LetterUpperCase(std::string_view text);
HOST_EXPORT std::string LetterLowerCase(std::string_view text);
// Compares ignoring the case of a to z only; every other byte by its code.
// Negative, zero or positive.
HOST_EXPORT int CompareText(std::string_view a, std::string_view b);
HOST_EXPORT bool SameText(std::string_view a, std::string_view b);

// Hash and equality ignoring the case of a to z, for maps keyed by names
// (fields, parameters) that are looked up without building an upper-cased
// copy of the name.
struct HOST_EXPORT TextHashIgnoreCase {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept;
};
struct TextEqualIgnoreCase {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return SameText(a, b); }
};

// UTF-8 measures. A code point is counted at every byte that does not
// continue a multi-byte sequence, so that invalid bytes count one each and
// nothing here fails. Cuts never fall inside a sequence.
//
// CodePointCount: the code points of `text`.
// CodePointPrefix: the bytes of the first `code_points` code points (all of
//   `text` when it has fewer).
// Utf8FloorBoundary: the largest offset <= `offset` (and <= the size) that
//   does not fall inside a multi-byte sequence.
HOST_EXPORT std::size_t CodePointCount(std::string_view text);
HOST_EXPORT std::size_t CodePointPrefix(std::string_view text, std::size_t code_points);
HOST_EXPORT std::size_t Utf8FloorBoundary(std::string_view text, std::size_t offset);

// Display columns of a text on a monospaced terminal or page, by Unicode's
// widths: combining marks and other zero-width characters take none, East
// Asian wide and full-width characters two, every other character one. A
// byte that is not valid UTF-8 takes one column.
HOST_EXPORT std::size_t DisplayWidth(std::string_view text);
// The longest prefix of `text` that fits in `columns` columns, never cutting
// a character or separating a character from the zero-width marks that
// follow it; its width goes to `*width` when given.
HOST_EXPORT std::size_t DisplayPrefix(std::string_view text, std::size_t columns,
                                      std::size_t* width = nullptr);
// The code point at byte `at` of `text`, which must be within it, moving
// `at` past it; a byte that is not valid UTF-8 gives U+FFFD and moves one.
HOST_EXPORT char32_t NextCodePoint(std::string_view text, std::size_t& at);

// Every accented Latin letter made plain (á à â ã ä to a, ç to c, ñ to n,
// capitals likewise); every other character, and any byte that is not valid
// UTF-8, is left as it is.
HOST_EXPORT std::string LimparAcentuacao(std::string_view text);

// An org-chart classification cut to its first `levels` levels. Levels are
// separated by "."; the result is the text before the `levels`-th ".". When
// the text has `levels` levels or fewer, or `levels` <= 0, the whole text.
HOST_EXPORT std::string PontoIdenta(std::string_view classification, std::int8_t levels);
// The same cut as a view of `classification`, for a caller that only
// compares it.
HOST_EXPORT std::string_view PontoIdentaView(std::string_view classification, std::int8_t levels);

}  // namespace host

#endif  // HOST_TEXT_H_
