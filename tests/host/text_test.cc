// Tests of the text functions: integer and decimal parsing, formatting, case folding,
// accent removal and org-chart classification levels.
#include "host/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host/exceptions.h"

namespace {

using host::EConvertError;

// Passed as the default to StrToIntDef. None of the texts below spells -777, so getting it back
// means the text was refused.
constexpr std::int32_t kNoInteger = -777;

TEST(HostText, StrToIntDefAcceptsOnlyPlainDecimalIntegers) {
  struct Case {
    const char* text;
    std::int32_t expected;  // kNoInteger: not an integer
  };
  // Leading spaces and one sign are accepted, but a trailing space is not. The limit applies to
  // the value and not to the number of digits: the 23-digit text ending in 1 gives 1, while
  // 2147483648 is one past the 32-bit maximum and is refused.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"007", 7},
      {"   42", 42},
      {"+42", 42},
      {"-42", -42},
      {"-0", 0},
      {"  -15", -15},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"00000000000000000000001", 1},
      {"2147483648", kNoInteger},
      {"-2147483649", kNoInteger},
      {"9223372036854775808", kNoInteger},
      {"99999999999999999999999", kNoInteger},
      {"", kNoInteger},
      {" ", kNoInteger},
      {"+", kNoInteger},
      {"-", kNoInteger},
      {"42 ", kNoInteger},
      {"4 2", kNoInteger},
      {"- 4", kNoInteger},
      {"+-4", kNoInteger},
      {"--4", kNoInteger},
      {"1.5", kNoInteger},
      {"1,5", kNoInteger},
      {"1e3", kNoInteger},
      {"0x10", kNoInteger},
      {"$10", kNoInteger},
      {"abc", kNoInteger},
      {"12abc", kNoInteger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    EXPECT_EQ(host::StrToIntDef(c.text, kNoInteger), c.expected);
    // A refused text must also make StrToInt raise, with the text quoted unchanged in the message,
    // leading or trailing spaces included. ADD_FAILURE is reached when nothing was thrown.
    if (c.expected == kNoInteger) {
      try {
        host::StrToInt(c.text);
        ADD_FAILURE() << "StrToInt accepted it";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), std::string("'") + c.text + "' is not a valid integer value");
      }
    } else {
      EXPECT_EQ(host::StrToInt(c.text), c.expected);
    }
  }
  // A text with a NUL inside is not an integer either.
  EXPECT_EQ(host::StrToIntDef(std::string_view("12\0", 3), kNoInteger), kNoInteger);
}

TEST(HostText, TryStrToInt64CoversThe64BitRange) {
  std::int64_t value = 5;
  EXPECT_TRUE(host::TryStrToInt64("9223372036854775807", value));
  EXPECT_EQ(value, std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(host::TryStrToInt64("-9223372036854775808", value));
  EXPECT_EQ(value, std::numeric_limits<std::int64_t>::min());
  // The successful parses above have overwritten value, so it is set to a known 5 again before the
  // failing ones.
  value = 5;
  EXPECT_FALSE(host::TryStrToInt64("9223372036854775808", value));
  EXPECT_FALSE(host::TryStrToInt64("-9223372036854775809", value));
  EXPECT_FALSE(host::TryStrToInt64("", value));
  EXPECT_EQ(value, 5) << "a failed parse leaves the result alone";
}

// The decimal-number rule itself; tests/runner's TextToNumberTest runs its
// texts through every place that reads one.
TEST(HostText, StrToFloatRaisesNamingTheTextAndTryLeavesTheResultAlone) {
  double value = 5;
  // Spaces on both sides are accepted here, unlike the trailing space that StrToInt refuses. The
  // result -1.25 * 10 = -12.5 has an exact binary form, so comparing with EXPECT_EQ is sound.
  EXPECT_TRUE(host::TryStrToFloat(" -1.25e1 ", value));
  EXPECT_EQ(value, -12.5);
  value = 5;
  EXPECT_FALSE(host::TryStrToFloat("1.5.2", value));
  EXPECT_EQ(value, 5) << "a failed parse leaves the result alone";
  EXPECT_EQ(host::StrToFloat("0.5"), 0.5);
  try {
    host::StrToFloat("1,5");
    ADD_FAILURE() << "StrToFloat accepted it";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1,5' is not a valid floating point value");
  }
}

TEST(HostText, IntToStr) {
  EXPECT_EQ(host::IntToStr(0), "0");
  EXPECT_EQ(host::IntToStr(-5), "-5");
  // The lowest 64-bit value has no positive counterpart in its type, so negating it before
  // formatting would overflow.
  EXPECT_EQ(host::IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(HostText, IntToHexIsUpperCaseAndZeroPadded) {
  struct Case {
    std::uint64_t value;
    int digits;
    const char* expected;
  };
  // The digit count is a minimum width and never cuts. 1234 is 4D2, padded with five zeros to
  // reach 8, while 255 in 1 digit stays FF. Zero still gives one digit at width 0, and a negative
  // width adds no padding.
  const Case cases[] = {
      {1234, 8, "000004D2"},
      {0, 8, "00000000"},
      {0, 1, "0"},
      {0, 0, "0"},
      {255, 1, "FF"},
      {0xabcdef, 2, "ABCDEF"},
      {0xDEADBEEF, 8, "DEADBEEF"},
      {0x7FFDDEADBEEF, 8, "7FFDDEADBEEF"},
      {std::numeric_limits<std::uint64_t>::max(), 8, "FFFFFFFFFFFFFFFF"},
      {10, -3, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.digits));
    EXPECT_EQ(host::IntToHex(c.value, c.digits), c.expected);
  }
}

TEST(HostText, UpperCaseChangesOnlyAToZ) {
  EXPECT_EQ(host::UpperCase("abcXYZ 019 _-{}`@[~"), "ABCXYZ 019 _-{}`@[~");
  // The bytes of the accented letters pass through unchanged, so the result mixes upper-case ASCII
  // with lower-case accented letters.
  EXPECT_EQ(host::UpperCase("s\xC3\xA3o jo\xC3\xA3o \xC3\xA7"), "S\xC3\xA3O JO\xC3\xA3O \xC3\xA7");
  EXPECT_EQ(host::UpperCase(""), "");
  // The explicit length of 3 keeps the NUL and the letter after it in the text; the function must
  // not stop at the NUL.
  EXPECT_EQ(host::UpperCase(std::string_view("a\0b", 3)), std::string("A\0B", 3));
}

TEST(HostText, LetterCaseChangesEveryLetter) {
  struct Case {
    std::string text;
    std::string upper;
    std::string lower;
  };
  // The signs × (U+00D7) and ÷ (U+00F7) lie 20 hex apart, the same distance as between À and à, so
  // shifting that whole range would turn one into the other. The FF byte is not valid UTF-8 and
  // must stay while the letters around it change. Its literal is split because the b would
  // otherwise be read as another hex digit.
  const std::vector<Case> cases = {
      {"João Gonçalves Müller", "JOÃO GONÇALVES MÜLLER", "joão gonçalves müller"},
      {"ÁTILA ÊNIO × ÷ 1-2", "ÁTILA ÊNIO × ÷ 1-2", "átila ênio × ÷ 1-2"},
      {"", "", ""},
      {"a\xFF"
       "b",
       "A\xFF"
       "B",
       "a\xFF"
       "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::LetterUpperCase(c.text), c.upper) << c.text;
    EXPECT_EQ(host::LetterLowerCase(c.text), c.lower) << c.text;
  }
}

// Reduces a comparison result to -1, 0 or 1, so the tests depend on its sign and not on its size.
// For -7 it computes 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

TEST(HostText, CompareTextIgnoresTheCaseOfAToZOnly) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"", "", 0},
      {"abc", "ABC", 0},
      {"aBc", "AbC", 0},
      {"a", "b", -1},
      {"B", "a", 1},
      {"ab", "abc", -1},
      {"abc", "ab", 1},
      {"", "a", -1},
      // Other bytes compare by their code, after a-z became A-Z: '_' (5F)
      // comes after 'A' (41), and '[' (5B) after 'Z' (5A).
      {"_", "a", 1},
      {"[", "z", 1},
      {"@", "a", -1},
      // Bytes above 7F are unsigned and not folded.
      {"\xC3\xA9", "\xC3\x89", 1},
      {"\xC3\xA9", "z", 1},
      {"\xC3\xA7", "\xC3\xA7", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(Sign(host::CompareText(c.a, c.b)), c.sign);
    // Swapping the arguments must flip the sign, which a consistent sort order needs.
    EXPECT_EQ(Sign(host::CompareText(c.b, c.a)), -c.sign);
    EXPECT_EQ(host::SameText(c.a, c.b), c.sign == 0);
  }
}

TEST(HostText, LimparAcentuacaoMakesAccentedLatinLettersPlain) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Precomposed letters lose their marks, even two at once, but a combining mark that stands as
  // its own character in the input stays. Characters such as ß and º are not reduced to plain
  // letters. Malformed bytes are copied while valid letters beside them are still converted: in
  // the last row ç becomes c and the cut sequence E2 82 remains.
  const Case cases[] = {
      {"\xC3\xA1\xC3\xA0\xC3\xA2\xC3\xA3\xC3\xA4", "aaaaa"},  // á à â ã ä
      {"\xC3\x81\xC3\x80\xC3\x82\xC3\x83\xC3\x84", "AAAAA"},  // Á À Â Ã Ä
      {"\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB", "eeee"},           // é è ê ë
      {"\xC3\x89\xC3\x88\xC3\x8A\xC3\x8B", "EEEE"},           // É È Ê Ë
      {"\xC3\xAD\xC3\xAC\xC3\xAE\xC3\xAF", "iiii"},           // í ì î ï
      {"\xC3\xB3\xC3\xB2\xC3\xB4\xC3\xB5\xC3\xB6", "ooooo"},  // ó ò ô õ ö
      {"\xC3\x93\xC3\x95", "OO"},                             // Ó Õ
      {"\xC3\xBA\xC3\xB9\xC3\xBB\xC3\xBC", "uuuu"},           // ú ù û ü
      {"\xC3\x9A\xC3\x9C", "UU"},                             // Ú Ü
      {"\xC3\xA7\xC3\x87", "cC"},                             // ç Ç
      {"\xC3\xB1\xC3\x91", "nN"},                             // ñ Ñ
      {"\xC3\xBD\xC3\xBF", "yy"},                             // ý ÿ
      {"S\xC3\xA3o Jo\xC3\xA3o - Concei\xC3\xA7\xC3\xA3o", "Sao Joao - Conceicao"},
      {"\xE1\xBB\x87", "e"},  // ệ, two marks
      // Everything else stays as it is.
      {"", ""},
      {"Plain ASCII 123 !?", "Plain ASCII 123 !?"},
      {"\xE2\x82\xAC 10", "\xE2\x82\xAC 10"},                    // €
      {"\xC3\x9F", "\xC3\x9F"},                                  // ß
      {"\xC2\xBA", "\xC2\xBA"},                                  // º
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},  // 日本
      {"a\xCC\x81", "a\xCC\x81"},                                // a + combining acute
      // Bytes that are not valid UTF-8 are kept one by one.
      {"a\xFF"
       "b",
       "a\xFF"
       "b"},
      {"\xC3", "\xC3"},
      {"\xC3(", "\xC3("},
      {"\xC0\xAF", "\xC0\xAF"},          // overlong '/'
      {"\xED\xA0\x80", "\xED\xA0\x80"},  // a surrogate
      {"\x80\xC3\xA1",
       "\x80"
       "a"},
      {"\xC3\xA7\xE2\x82", "c\xE2\x82"},  // cut at the end
  };
  for (const Case& c : cases) {
    // PrintToString escapes unprintable bytes, so a failure message stays readable for the
    // malformed rows.
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(host::LimparAcentuacao(c.text), c.expected);
  }
}

TEST(HostText, PontoIdentaCutsToLevels) {
  struct Case {
    const char* classification;
    int levels;
    const char* expected;
  };
  // The text is cut just before the dot that ends the requested level. An empty piece between dots
  // counts as a level: "1..2" at 2 keeps "1" and the empty second level, giving "1.", and ".1" at
  // 1 gives an empty text. Asking for more levels than there are, or for zero or fewer, returns
  // the whole text.
  const Case cases[] = {
      {"1.01.001", 1, "1"},
      {"1.01.001", 2, "1.01"},
      {"1.01.001", 3, "1.01.001"},
      {"1.01.001", 4, "1.01.001"},
      {"1.01.001", 127, "1.01.001"},
      {"1.01.001", 0, "1.01.001"},
      {"1.01.001", -1, "1.01.001"},
      {"1.01.001", -128, "1.01.001"},
      {"12.345.6789", 2, "12.345"},
      {"", 1, ""},
      {"1", 1, "1"},
      {"1.", 1, "1"},
      {".1", 1, ""},
      {"1..2", 2, "1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.classification) + " at " + std::to_string(c.levels));
    // The table's levels run from -128 to 127, exactly the range of int8_t, so the cast changes
    // none of them.
    EXPECT_EQ(host::PontoIdenta(c.classification, static_cast<std::int8_t>(c.levels)), c.expected);
    EXPECT_EQ(host::PontoIdentaView(c.classification, static_cast<std::int8_t>(c.levels)),
              c.expected);
  }
}

}  // namespace

namespace {

TEST(HostText, NameHashAgreesWithSameText) {
  const host::TextHashIgnoreCase hash;
  const host::TextEqualIgnoreCase equal;
  // A hash container finds a key only if keys that compare equal also hash equal, so both are
  // checked on the same pairs. The accented pair differs just in the ASCII letter p.
  const std::pair<const char*, const char*> same[] = {
      {"CodigoEmpresa", "CODIGOEMPRESA"}, {"pIdadeFinal", "pidadefinal"}, {"", ""}, {"a_1", "A_1"},
      {"p\xC3\xA7", "P\xC3\xA7"},
  };
  for (const auto& [a, b] : same) {
    SCOPED_TRACE(std::string(a) + " / " + b);
    EXPECT_TRUE(equal(a, b));
    EXPECT_EQ(hash(a), hash(b));
  }
  // In three of these pairs the differing bytes are 20 hex apart, as A and a are: A7 and 87, 5F
  // and 7F, 5B and 7B. Folding by that one bit without checking for a letter would make them
  // equal. Hashes are not compared, since different texts may share one.
  const std::pair<const char*, const char*> different[] = {
      {"p\xC3\xA7", "p\xC3\x87"},
      {"_", "\x7F"},
      {"ab", "abc"},
      {"[", "{"},
  };
  for (const auto& [a, b] : different) {
    SCOPED_TRACE(std::string(a) + " / " + b);
    EXPECT_FALSE(equal(a, b));
  }
}

}  // namespace

namespace {

// "e" + combining acute (NFD), a wide CJK ideograph, an invalid byte.
constexpr const char* kDecomposed = "Jose\xCC\x81";
// Three bytes, one code point and two columns, so confusing any two of these measures gives a
// wrong number.
constexpr const char* kWide = "\xE5\xB1\xB1";  // U+5C71, two columns

TEST(HostText, Utf8MeasuresCountCharactersAndCutBetweenThem) {
  struct Case {
    const char* text;
    std::size_t code_points;
    std::size_t columns;
  };
  // The two counts part in the decomposed and the wide rows. The combining acute is a code point
  // of its own but takes no column, giving 5 and 4; the ideograph is one code point over two
  // columns, giving 1 and 2.
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"Ara\xC3\xA7\xC3\xA1", 5, 5},  // precomposed ç and á
      {kDecomposed, 5, 4},
      {kWide, 1, 2},
      {"a\xFF"
       "b",
       3, 3},          // an invalid byte counts as one
      {"\xC3", 1, 1},  // a sequence cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(host::CodePointCount(c.text), c.code_points);
    EXPECT_EQ(host::DisplayWidth(c.text), c.columns);
  }

  // The limit is in code points and the result in bytes: three ASCII letters plus the two bytes of
  // ç make 5. A limit beyond the end gives the full length, 7.
  EXPECT_EQ(host::CodePointPrefix("Ara\xC3\xA7\xC3\xA1", 4), 5u);
  EXPECT_EQ(host::CodePointPrefix("Ara\xC3\xA7\xC3\xA1", 9), 7u);
  EXPECT_EQ(host::CodePointPrefix("abc", 0), 0u);
  // Offset 2 falls between the two bytes of ç, so it moves back to 1, where the letter starts.
  // Offset 3 is already a boundary, and 99 is brought down to the length.
  EXPECT_EQ(host::Utf8FloorBoundary("a\xC3\xA7", 2), 1u);
  EXPECT_EQ(host::Utf8FloorBoundary("a\xC3\xA7", 3), 3u);
  EXPECT_EQ(host::Utf8FloorBoundary("a\xC3\xA7", 99), 3u);

  // Receives the columns actually used, which can be fewer than the limit, while the return value
  // counts bytes.
  std::size_t width = 0;
  // The combining mark stays with its letter; a wide character never splits.
  EXPECT_EQ(host::DisplayPrefix(kDecomposed, 4, &width), 6u);
  EXPECT_EQ(width, 4u);
  // Three columns hold "Jos"; the e would be the fourth, so its accent is left out with it.
  EXPECT_EQ(host::DisplayPrefix(kDecomposed, 3, &width), 3u);
  // After the a one column is left and the ideograph needs two, so the prefix ends at 1 byte and 1
  // column. With a limit of 3 it fits: 1 + 3 bytes and 1 + 2 columns.
  EXPECT_EQ(host::DisplayPrefix(std::string("a") + kWide, 2, &width), 1u);
  EXPECT_EQ(width, 1u);
  EXPECT_EQ(host::DisplayPrefix(std::string("a") + kWide, 3, &width), 4u);
  EXPECT_EQ(width, 3u);
}

}  // namespace
