// Fuzz target: the framework's text functions on arbitrary bytes.
//
// The first byte is PontoIdenta's level count (an int8, so negative counts
// too); the rest is split into three texts. Checked properties:
//   PontoIdenta       a prefix of its input, cut just before the levels-th
//                     "." when there is one, the whole text otherwise
//   LimparAcentuacao  the identity on ASCII; never longer than its input;
//                     idempotent; valid UTF-8 stays valid
//   UpperCase         changes a to z only, byte for byte
//   CompareText       zero on equal texts, antisymmetric, transitive, and
//                     agreeing with UpperCase, SameText and the name hash
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "host/text.h"
#include "tests/support/fuzz_check.h"

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool IsValidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0, n = text.size();
  while (i < n) {
    unsigned char c = s[i];
    std::size_t length;
    std::uint32_t code;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, code = c & 0x07;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      code = code << 6 | (s[i + k] & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

void CheckPontoIdenta(std::string_view text, std::int8_t levels) {
  const std::string cut = host::PontoIdenta(text, levels);
  FUZZ_CHECK(text.substr(0, cut.size()) == cut, text);
  if (levels <= 0) {
    FUZZ_CHECK(cut == text, text);
    return;
  }
  // The levels-th "." of the text, if it has that many.
  std::size_t dot = std::string_view::npos;
  int found = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.' && ++found == levels) {
      dot = i;
      break;
    }
  }
  FUZZ_CHECK(cut.size() == (dot == std::string_view::npos ? text.size() : dot), text);
}

void CheckLimparAcentuacao(std::string_view text) {
  const std::string plain = host::LimparAcentuacao(text);
  if (IsAscii(text)) FUZZ_CHECK(plain == text, text);
  FUZZ_CHECK(plain.size() <= text.size(), text);
  FUZZ_CHECK(host::LimparAcentuacao(plain) == plain, text);
  if (IsValidUtf8(text)) FUZZ_CHECK(IsValidUtf8(plain), text);
  // ASCII bytes are never touched, so they all survive in order.
  std::string ascii_in, ascii_out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80) ascii_in += c;
  }
  for (char c : plain) {
    if (static_cast<unsigned char>(c) < 0x80) ascii_out += c;
  }
  FUZZ_CHECK(ascii_out.size() >= ascii_in.size(), text);
}

void CheckUpperCase(std::string_view text) {
  const std::string upper = host::UpperCase(text);
  FUZZ_CHECK(upper.size() == text.size(), text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char expected = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    FUZZ_CHECK(upper[i] == expected, text);
  }
  FUZZ_CHECK(host::UpperCase(upper) == upper, text);
}

void CheckCompare(std::string_view a, std::string_view b, std::string_view c) {
  FUZZ_CHECK(host::CompareText(a, a) == 0, a);
  FUZZ_CHECK(host::SameText(a, a), a);
  const int ab = Sign(host::CompareText(a, b));
  const int bc = Sign(host::CompareText(b, c));
  const int ac = Sign(host::CompareText(a, c));
  FUZZ_CHECK(ab == -Sign(host::CompareText(b, a)), a);
  FUZZ_CHECK(bc == -Sign(host::CompareText(c, b)), b);
  if (ab <= 0 && bc <= 0) FUZZ_CHECK(ac <= 0, a);
  if (ab >= 0 && bc >= 0) FUZZ_CHECK(ac >= 0, a);
  // Comparing ignores the case of a to z and nothing else.
  const std::string ua = host::UpperCase(a);
  const std::string ub = host::UpperCase(b);
  FUZZ_CHECK(ab == Sign(host::CompareText(ua, ub)), a);
  FUZZ_CHECK(host::SameText(a, b) == (ua == ub), a);
  FUZZ_CHECK(host::SameText(a, b) == (ab == 0), a);
  if (ab == 0) FUZZ_CHECK(host::TextHashIgnoreCase()(a) == host::TextHashIgnoreCase()(b), a);
  FUZZ_CHECK(host::TextHashIgnoreCase()(a) == host::TextHashIgnoreCase()(ua), a);
  FUZZ_CHECK(host::TextEqualIgnoreCase()(a, ua), a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto levels = static_cast<std::int8_t>(data[0]);
  FuzzedDataProvider in(data + 1, size - 1);
  const std::string a = in.ConsumeRandomLengthString();
  const std::string b = in.ConsumeRandomLengthString();
  const std::string c = in.ConsumeRemainingBytesAsString();

  for (const std::string* text : {&a, &b, &c}) {
    CheckPontoIdenta(*text, levels);
    CheckLimparAcentuacao(*text);
    CheckUpperCase(*text);
  }
  CheckCompare(a, b, c);
  // Texts that differ only in letter case, to reach the case-folding paths.
  CheckCompare(a, host::UpperCase(a), b);
  return 0;
}
