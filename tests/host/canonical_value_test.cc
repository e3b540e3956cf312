// Tests of the canonical form in which Locate compares keys with stored
// values: how a key of each kind reads as a field of each kind.
#include "host/canonical_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/date_time.h"
#include "host/exceptions.h"

namespace {

using host::FieldKind;
using host::Variant;
using host::detail::Canonical;
using host::detail::CanonicalKey;
using host::detail::MatchesKey;

// Writes a result as its kind plus its value, so that integer 2 and real 2 can't pass for each
// other. A failed conversion is answered first, without reading the result. NaN gets a fixed
// spelling and doesn't go through AsText.
std::string Show(bool convertible, const Canonical& c) {
  if (!convertible) return "no value";
  switch (c.kind) {
    case Canonical::kNull:
      return "null";
    case Canonical::kInteger:
      return "integer " + std::to_string(c.integer);
    case Canonical::kReal:
      return std::isnan(c.real) ? "real nan" : "real " + Variant::Float(c.real).AsText();
    case Canonical::kText:
      return "text '" + std::string(c.text) + "'";
  }
  return "?";
}

// Numbers that are whole and fit 64 bits become integers whatever kind the key had, so 2, 2.0 and
// a date-time of 2.0 all read the same. Other numbers stay real. A text key for a number or date
// field has to parse as one, or there is no value to compare.
TEST(HostCanonicalValue, AKeyReadsAsTheFieldsKind) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    const char* expected;
    Variant key;
    FieldKind field;
  };
  // The field's kind matters as well as the key's. 9007199254740993 is 2^53 + 1: an integer field
  // keeps it exactly, while a float field rounds it to 9007199254740992, the nearest double. 1e19
  // is above the largest signed 64-bit integer, about 9.22e18, so it stays real.
  const Case cases[] = {
      {"empty", "null", Variant(), FieldKind::kFloat},
      {"empty for a text", "null", Variant(), FieldKind::kText},
      {"integer for a float", "integer 2", Variant(2), FieldKind::kFloat},
      {"integral float for an integer", "integer 2", Variant::Float(2.0), FieldKind::kInteger},
      {"integral date-time", "integer 2", Variant::DateTime(2.0), FieldKind::kFloat},
      {"negative zero", "integer 0", Variant::Float(-0.0), FieldKind::kFloat},
      {"fraction for an integer", "real 2.5", Variant::Float(2.5), FieldKind::kInteger},
      {"beyond 64 bits", "real 1e+19", Variant::Float(1e19), FieldKind::kFloat},
      {"nan", "real nan", Variant::Float(kNaN), FieldKind::kFloat},
      {"integer text", "integer 12", Variant("12"), FieldKind::kInteger},
      {"integer text with blanks", "integer 12", Variant(" 12 "), FieldKind::kInteger},
      {"integer text past 53 bits, integer field", "integer 9007199254740993",
       Variant("9007199254740993"), FieldKind::kInteger},
      {"integer text past 53 bits, float field", "integer 9007199254740992",
       Variant("9007199254740993"), FieldKind::kFloat},
      {"decimal text for an integer", "real 1.5", Variant("1.5"), FieldKind::kInteger},
      {"signed decimal text", "real 1.5", Variant("+1.5"), FieldKind::kFloat},
      {"integral decimal text", "integer 1", Variant("1.0"), FieldKind::kInteger},
      {"word for a number", "no value", Variant("abc"), FieldKind::kFloat},
      {"inf for a number", "no value", Variant("inf"), FieldKind::kFloat},
      {"empty text for a number", "no value", Variant(""), FieldKind::kInteger},
      {"date text", "integer 45657", Variant("31/12/2024"), FieldKind::kDateTime},
      {"date text of another format", "no value", Variant("2024-12-31"), FieldKind::kDateTime},
      {"number text for a date", "no value", Variant("45657"), FieldKind::kDateTime},
      {"integer for a text", "text '42'", Variant(42), FieldKind::kText},
      {"float for a text", "text '1.5'", Variant::Float(1.5), FieldKind::kText},
      {"date-time for a text", "text '31/12/2024'", Variant::DateTime(45657), FieldKind::kText},
      {"text for a text", "text 'Ana'", Variant("Ana"), FieldKind::kText},
  };
  // The date cases depend on this format in both directions: 31/12/2024 parses to day 45657 and
  // that day prints back as the same text.
  host::SetShortDateFormat("dd/mm/yyyy");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh storage and result for each case keep one conversion from leaking into the next.
    std::string storage;
    Canonical out;
    const bool convertible = CanonicalKey(c.key, c.field, storage, out);
    EXPECT_EQ(Show(convertible, out), c.expected);
  }
  std::string storage;
  Canonical out;
  // This differs from the "no value" cases: a text that doesn't parse makes CanonicalKey return
  // false, but a date-time outside the calendar throws.
  EXPECT_THROW(CanonicalKey(Variant::DateTime(1e300), FieldKind::kText, storage, out),
               host::EConvertError)
      << "a date-time key that is no date has no text form";
}

// Case folding and prefix matching apply to texts alone. Numbers compare by value, and a null key
// doesn't match a text even as a partial key.
TEST(HostCanonicalValue, OptionsWidenOnlyTheMatchOfTexts) {
  auto text = [](const char* t) {
    Canonical c;
    c.kind = Canonical::kText;
    c.text = t;
    return c;
  };
  auto integer = [](std::int64_t i) {
    Canonical c;
    c.kind = Canonical::kInteger;
    c.integer = i;
    return c;
  };
  constexpr host::LocateOptions kCase = host::kLocateCaseInsensitive;
  constexpr host::LocateOptions kPartial = host::kLocatePartialKey;
  struct Case {
    const char* name;
    bool expected;
    Canonical cell;
    Canonical key;
    host::LocateOptions options;
  };
  // Options are bits, with 0 meaning an exact match. Each widens one thing only: "mar" finds
  // "Maria" only when both are set. The two escaped texts are the UTF-8 forms of a lower and an
  // upper case accented e, which stay different because folding covers just a to z. An empty text
  // as a partial key is a prefix of any text, unlike a null key.
  const Case cases[] = {
      {"same text", true, text("Maria"), text("Maria"), 0},
      {"other case, exact", false, text("Maria"), text("MARIA"), 0},
      {"other case, ignoring it", true, text("Maria"), text("MARIA"), kCase},
      {"only a to z fold", false, text("\xC3\xA9"), text("\xC3\x89"), kCase},
      {"prefix, exact", false, text("Maria"), text("Mar"), 0},
      {"prefix, partial", true, text("Maria"), text("Mar"), kPartial},
      {"prefix in other case, partial", false, text("Maria"), text("mar"), kPartial},
      {"prefix in other case, both", true, text("Maria"), text("mar"), kPartial | kCase},
      {"key longer than the text", false, text("Mar"), text("Maria"), kPartial},
      {"empty key, partial", true, text("Maria"), text(""), kPartial},
      {"numbers ignore the options", true, integer(5), integer(5), kPartial | kCase},
      {"null key, partial", false, text("Maria"), Canonical{}, kPartial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order of arguments counts: the key may be a prefix of the cell, but not the cell of the
    // key.
    EXPECT_EQ(MatchesKey(c.cell, c.key, c.options), c.expected);
  }
}

}  // namespace
