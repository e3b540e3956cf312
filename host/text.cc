/*
 * Parses and formats numbers, folds case, strips accents and measures UTF-8 texts. StrToInt and
 * StrToIntDef share TryStrToInt64, and StrToFloat wraps TryStrToFloat. FoldUpper is the one case
 * rule behind UpperCase, CompareText, SameText and the hash, which keeps them in agreement. The
 * display functions measure through ColumnsOf, so widths and cuts match. Nothing is kept between
 * calls.
 */
#include "host/text.h"

#include <utf8proc.h>

#include <charconv>
#include <limits>
#include <string>

#include "host/exceptions.h"

namespace host {

namespace {

// Bytes of 0x80 and above fall outside the range whether char is signed or not, so multi-byte
// sequences pass through intact.
constexpr char FoldUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The plain ASCII letter an accented Latin letter decomposes into, or 0.
char PlainLetter(utf8proc_int32_t code_point) {
  utf8proc_int32_t decomposed[8];
  int last_boundary = 0;
  utf8proc_ssize_t count =
      utf8proc_decompose_char(code_point, decomposed, 8, UTF8PROC_DECOMPOSE, &last_boundary);
  // A count of 1 means no decomposition, a negative one an error, and one above 8 that the buffer
  // was too small to use. For é the count is 2: e and U+0301.
  if (count < 2 || count > 8) return 0;
  utf8proc_int32_t base = decomposed[0];
  // Accented Greek or Cyrillic letters stop here, and so does ≠, which decomposes into = and a
  // mark.
  if (!((base >= 'a' && base <= 'z') || (base >= 'A' && base <= 'Z'))) return 0;
  for (utf8proc_ssize_t k = 1; k < count; ++k) {
    if (utf8proc_category(decomposed[k]) != UTF8PROC_CATEGORY_MN) return 0;
  }
  return static_cast<char>(base);
}

}  // namespace

bool TryStrToInt64(std::string_view text, std::int64_t& result) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Blanks alone or a lone sign end here; without this test they would read as 0.
  if (i == text.size()) return false;
  // Accumulate as a negative number so that the minimum fits.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    int digit = c - '0';
    // Tests before multiplying, since signed overflow is undefined. At -922337203685477580 a next
    // digit 8 passes and gives exactly kMin; for 9 the limit is -922337203685477579, so the text
    // is refused.
    if (value < (kMin + digit) / 10) return false;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart: 9223372036854775808 without a minus sign arrives
    // here as kMin, and negating it would overflow.
    if (value == kMin) return false;
    value = -value;
  }
  result = value;
  return true;
}

bool TryStrToFloat(std::string_view text, double& result) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // One optional sign, then digits or the decimal point: from_chars alone
  // would take "+-5" (after the '+' is dropped), "inf" and "nan".
  std::string_view digits = t;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  const bool starts_as_number =
      !digits.empty() &&
      ((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.');
  if (!starts_as_number) return false;
  // from_chars accepts a leading minus but no plus.
  if (t.front() == '+') t.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole text must be consumed: "1,5" and "0x10" both stop after their first digit and fail.
  // A value out of range sets `ec`.
  if (ec != std::errc() || end != t.data() + t.size()) return false;
  result = value;
  return true;
}

double StrToFloat(std::string_view text) {
  double value = 0;
  if (!TryStrToFloat(text, value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  }
  return value;
}

// Parsing in 64 bits first lets the range test see a value such as 3000000000, which then gives
// `fallback` instead of wrapping.
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
  std::int64_t value = 0;
  if (!TryStrToInt64(text, value) || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return fallback;
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(std::string_view text) {
  std::int64_t value = 0;
  if (!TryStrToInt64(text, value) || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return static_cast<std::int32_t>(value);
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string IntToHex(std::uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Runs at least once, so that 0 gives "0". The lowest digit is found first and later ones go in
  // front: 255 becomes "F", then "FF", and with `digits` 4 "00FF".
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  // The signed comparison keeps a negative `digits` from becoming a huge pad count.
  if (static_cast<int>(text.size()) < digits) {
    text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
  }
  return text;
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = FoldUpper(c);
  return result;
}

// Bytes compare unsigned, so those of accented letters sort after ASCII. When one text is a prefix
// of the other, the shorter comes first: "ab" before "ABC".
int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    auto ca = static_cast<unsigned char>(FoldUpper(a[i]));
    auto cb = static_cast<unsigned char>(FoldUpper(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) {
  // Folding never changes a length, so texts of different sizes cannot be equal and need no scan.
  return a.size() == b.size() && CompareText(a, b) == 0;
}

// Has to fold exactly as SameText does: names that compare equal must hash alike, or a map lookup
// would miss them.
std::size_t TextHashIgnoreCase::operator()(std::string_view text) const noexcept {
  // FNV-1a over the folded bytes.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(FoldUpper(c));
    hash *= 0x100000001b3ULL;
  }
  return static_cast<std::size_t>(hash);
}

std::string LimparAcentuacao(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    if (bytes[i] < 0x80) {
      result += text[i++];
      continue;
    }
    utf8proc_int32_t code_point = 0;
    utf8proc_ssize_t length =
        utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &code_point);
    if (length <= 0) {  // not valid UTF-8: keep the byte as it is
      result += text[i++];
      continue;
    }
    char plain = PlainLetter(code_point);
    if (plain != 0) {
      result += plain;
    } else {
      result.append(text.substr(i, static_cast<std::size_t>(length)));
    }
    // Advances by the length read, not the length written: á takes two bytes in the source but
    // leaves one in the result.
    i += static_cast<std::size_t>(length);
  }
  return result;
}

namespace {

// Continuation bytes have 10 as their top bits, which is the range 0x80 to 0xBF.
bool ContinuesSequence(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The code point at `at` and its size in bytes; an invalid byte is one
// column-taking character of its own.
std::size_t DecodeAt(std::string_view text, std::size_t at, utf8proc_int32_t& code_point) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + at;
  if (bytes[0] < 0x80) {
    code_point = bytes[0];
    return 1;
  }
  utf8proc_ssize_t length =
      utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - at), &code_point);
  if (length <= 0) {
    // ColumnsOf gives this marker one column, and NextCodePoint turns it into U+FFFD.
    code_point = -1;
    return 1;
  }
  return static_cast<std::size_t>(length);
}

std::size_t ColumnsOf(utf8proc_int32_t code_point) {
  if (code_point < 0) return 1;
  // Printable ASCII skips the library's width lookup.
  if (code_point >= 0x20 && code_point < 0x7f) return 1;
  int width = utf8proc_charwidth(code_point);
  return width < 0 ? 0 : static_cast<std::size_t>(width);
}

}  // namespace

char32_t NextCodePoint(std::string_view text, std::size_t& at) {
  utf8proc_int32_t code_point = 0;
  at += DecodeAt(text, at, code_point);
  return code_point < 0 ? U'\uFFFD' : static_cast<char32_t>(code_point);
}

std::size_t CodePointCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += !ContinuesSequence(c);
  return count;
}

std::size_t CodePointPrefix(std::string_view text, std::size_t code_points) {
  std::size_t count = 0;
  for (std::size_t end = 0; end < text.size(); ++end) {
    if (ContinuesSequence(text[end])) continue;
    // Tested only where a new character starts, so the last wanted one keeps its continuation
    // bytes: "né!" cut to 2 code points returns 3, the offset of "!".
    if (count == code_points) return end;
    ++count;
  }
  return text.size();
}

// In "né", offset 2 lies inside é and moves back to 1.
std::size_t Utf8FloorBoundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  while (offset > 0 && ContinuesSequence(text[offset])) --offset;
  return offset;
}

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      width += text[i] >= 0x20 && text[i] < 0x7f ? 1 : ColumnsOf(text[i]);
      ++i;
      continue;
    }
    utf8proc_int32_t code_point = 0;
    i += DecodeAt(text, i, code_point);
    width += ColumnsOf(code_point);
  }
  return width;
}

// The width reached can be less than `columns`: of two characters two columns wide, only the first
// fits in 3, and `*width` becomes 2.
std::size_t DisplayPrefix(std::string_view text, std::size_t columns, std::size_t* width) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    utf8proc_int32_t code_point = 0;
    std::size_t size = DecodeAt(text, i, code_point);
    std::size_t wide = ColumnsOf(code_point);
    // A zero-width mark stays with the character before it.
    if (wide > 0 && used + wide > columns) break;
    used += wide;
    i += size;
  }
  if (width != nullptr) *width = used;
  return i;
}

namespace {

std::string MapLetters(std::string_view text, utf8proc_int32_t (*map)(utf8proc_int32_t)) {
  std::string mapped;
  mapped.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    utf8proc_int32_t code_point = 0;
    utf8proc_ssize_t size =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + i,
                         static_cast<utf8proc_ssize_t>(text.size() - i), &code_point);
    if (size <= 0) {
      mapped += text[i++];
      continue;
    }
    utf8proc_uint8_t encoded[4];
    utf8proc_ssize_t length = utf8proc_encode_char(map(code_point), encoded);
    mapped.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
    i += static_cast<std::size_t>(size);
  }
  return mapped;
}

}  // namespace

std::string LetterUpperCase(std::string_view text) { return MapLetters(text, utf8proc_toupper); }

std::string LetterLowerCase(std::string_view text) { return MapLetters(text, utf8proc_tolower); }

// For "1.2.3" and 2 levels, the second "." is at offset 3 and the result is "1.2". The view points
// into the caller's text and must not outlive it.
std::string_view PontoIdentaView(std::string_view classification, std::int8_t levels) {
  if (levels <= 0) return classification;
  std::size_t pos = 0;
  for (int found = 0; pos < classification.size(); ++pos) {
    if (classification[pos] == '.' && ++found == levels) return classification.substr(0, pos);
  }
  return classification;
}

std::string PontoIdenta(std::string_view classification, std::int8_t levels) {
  return std::string(PontoIdentaView(classification, levels));
}

}  // namespace host
