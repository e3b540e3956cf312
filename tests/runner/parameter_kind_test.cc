/*
 * Runs tables of values through FittingValue, which gives back the form to store or nothing when
 * the value is refused, and checks that AcceptedValues and RefusalMessage put the same limits into
 * words. Small builders make the kinds, each setting only the fields its type uses. Dates are read
 * and worded in the short date format in force, which the last test changes and puts back.
 */
#include "runner/parameter_kind.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/date_time.h"

namespace runner {
namespace {

// Both limits are inclusive. The extreme of std::int32_t on a side counts as no limit there, so 1
// to the maximum is worded "an integer from 1 on".
ParameterKind Integer(std::int32_t minimum, std::int32_t maximum) {
  ParameterKind kind;
  kind.type = ParameterKind::Type::kInteger;
  kind.minimum = minimum;
  kind.maximum = maximum;
  return kind;
}

// An empty optional leaves that side open. The first date itself fits: with 01/01/1900 as the
// first, 31/12/1899 is refused.
ParameterKind Date(std::optional<host::TDateTime> first, std::optional<host::TDateTime> last) {
  ParameterKind kind;
  kind.type = ParameterKind::Type::kDate;
  kind.first_date = first;
  kind.last_date = last;
  return kind;
}

ParameterKind Choice(std::vector<ParameterChoice> choices) {
  ParameterKind kind;
  kind.type = ParameterKind::Type::kChoice;
  kind.choices = std::move(choices);
  return kind;
}

TEST(ParameterKind, FitsAndStoresThePlainForm) {
  const ParameterKind any;
  const ParameterKind age = Integer(0, 150);
  const ParameterKind whole =
      Integer(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  const ParameterKind issue = Date(host::EncodeDate(1900, 1, 1), host::EncodeDate(9999, 12, 31));
  const ParameterKind mode = Choice({{"0", "todos"}, {"1", ""}});
  struct Case {
    const ParameterKind* kind;
    std::string value;
    std::optional<std::string> stored;  // none: refused
  };
  // Leading blanks, a plus sign and leading zeros are dropped from an integer ("  007" is stored
  // as "7"), but a trailing blank refuses it. The twenty-digit value is too large even for 64
  // bits: it must be refused, not wrapped into range.
  const std::vector<Case> cases = {
      {&any, "", ""},
      {&any, " x; DROP ", " x; DROP "},
      {&age, "0", "0"},
      {&age, "150", "150"},
      {&age, "+7", "7"},
      {&age, "  007", "7"},
      {&age, "-0", "0"},
      {&age, "151", std::nullopt},
      {&age, "-1", std::nullopt},
      {&age, "7 ", std::nullopt},
      {&age, "1.5", std::nullopt},
      {&age, "", std::nullopt},
      {&age, "1e2", std::nullopt},
      {&age, "99999999999999999999", std::nullopt},
      {&whole, "-2147483648", "-2147483648"},
      {&whole, "2147483648", std::nullopt},
      {&issue, "1/6/2024", "01/06/2024"},
      {&issue, " 15/06/2024 ", "15/06/2024"},
      {&issue, "01/01/1900", "01/01/1900"},
      {&issue, "31/12/1899", std::nullopt},
      {&issue, "29/02/2024", "29/02/2024"},
      {&issue, "29/02/2023", std::nullopt},
      {&issue, "2024-06-15", std::nullopt},
      {&issue, "15/06/24", std::nullopt},
      {&issue, "", std::nullopt},
      {&mode, "0", "0"},
      {&mode, "1", "1"},
      {&mode, "01", std::nullopt},
      {&mode, " 1", std::nullopt},
      {&mode, "todos", std::nullopt},
      {&mode, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(AcceptedValues(*c.kind) + ", '" + c.value + "'");
    EXPECT_EQ(FittingValue(*c.kind, c.value), c.stored);
  }
}

TEST(ParameterKind, SaysWhatItAccepts) {
  struct Case {
    ParameterKind kind;
    std::string accepted;
  };
  const std::vector<Case> cases = {
      {ParameterKind{}, "any text"},
      {Integer(0, 9), "an integer from 0 to 9"},
      {Integer(1, std::numeric_limits<std::int32_t>::max()), "an integer from 1 on"},
      {Integer(std::numeric_limits<std::int32_t>::min(), -1), "an integer up to -1"},
      {Integer(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()),
       "an integer"},
      {Date(std::nullopt, std::nullopt), "a date (dd/mm/yyyy)"},
      {Date(host::EncodeDate(1900, 1, 1), std::nullopt), "a date (dd/mm/yyyy) from 01/01/1900 on"},
      {Choice({{"1", "empresa"}, {"2", "filial"}, {"x", ""}}), "one of 1 (empresa), 2 (filial), x"},
  };
  for (const Case& c : cases) EXPECT_EQ(AcceptedValues(c.kind), c.accepted);
  EXPECT_EQ(RefusalMessage("pQuebra", "0", Choice({{"1", "empresa"}, {"2", "filial"}})),
            "pQuebra: '0' is not one of 1 (empresa), 2 (filial)");
}

TEST(ParameterKind, DatesFollowTheRunsShortDateFormat) {
  host::SetShortDateFormat("yyyy-mm-dd");
  const ParameterKind issue = Date(host::EncodeDate(1900, 1, 1), std::nullopt);
  EXPECT_EQ(FittingValue(issue, "2024-6-1"), "2024-06-01");
  EXPECT_EQ(FittingValue(issue, "01/06/2024"), std::nullopt);
  EXPECT_EQ(AcceptedValues(issue), "a date (yyyy-mm-dd) from 1900-01-01 on");
  // The format outlives this test, and the other tests expect dd/mm/yyyy. The EXPECT checks above
  // do not end the test when they fail, so this line is still reached.
  host::SetShortDateFormat("dd/mm/yyyy");
}

}  // namespace
}  // namespace runner
