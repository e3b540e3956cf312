// ReadReportSettings: the report's options as read from its text parameters.
#include "report/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/date_time.h"
#include "host/power_param.h"

namespace {

using report::ReadReportSettings;
using report::ReportSettings;

// The wrapped sums below are written from these two ends: kMax + 1 is kMin, so kMax + 2 is kMin +
// 1.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Day 0 is what an empty or unreadable issue date reads as. Putting it in words keeps it from
// looking like a real date in a failure message.
std::string DateText(host::TDateTime value) {
  if (value == 0) return "day 0";
  return host::DateToStr(value);
}

// Used only in failure messages. It prints the same eight fields that SameSettings compares, so a
// difference found there can be seen here; a new field belongs in both.
std::string SettingsText(const ReportSettings& s) {
  return "{FIdadeIni " + std::to_string(s.FIdadeIni) + ", FIdadeFin " +
         std::to_string(s.FIdadeFin) + ", FDataEmissao " + DateText(s.FDataEmissao) +
         ", BreakDepth " + std::to_string(s.BreakDepth) + ", OrgLevelCount " +
         std::to_string(s.OrgLevelCount) + ", PageBreakLevel " + std::to_string(s.PageBreakLevel) +
         ", OrderByName " + (s.OrderByName ? "true" : "false") + ", ListKind " +
         std::to_string(s.ListKind) + "}";
}

// A setting left out of this comparison would go unchecked in every case that runs through
// CheckCases, whatever value it was read with.
bool SameSettings(const ReportSettings& a, const ReportSettings& b) {
  return a.FIdadeIni == b.FIdadeIni && a.FIdadeFin == b.FIdadeFin &&
         a.FDataEmissao == b.FDataEmissao && a.BreakDepth == b.BreakDepth &&
         a.OrgLevelCount == b.OrgLevelCount && a.PageBreakLevel == b.PageBreakLevel &&
         a.OrderByName == b.OrderByName && a.ListKind == b.ListKind;
}

using Values = std::vector<std::pair<std::string, std::string>>;

// The parameters are made anew for each call, so no value carries over from one case to the next.
// Only the names listed are set; an empty list leaves them all undeclared.
ReportSettings Read(const Values& values) {
  host::TpqPowerParam params;
  for (const auto& [name, text] : values) params.SetValues(name, text);
  return ReadReportSettings(params);
}

// The quotes make blanks and empty texts visible in the trace, as in {pTipo=" 2"} or {pQuebra=""}.
std::string ValuesText(const Values& values) {
  std::string text;
  for (const auto& [name, value] : values) {
    if (!text.empty()) text += ", ";
    text += name + "=\"" + value + "\"";
  }
  return "{" + text + "}";
}

// The settings of a report whose parameters are all empty.
ReportSettings Defaults() {
  // Each field is set here by hand, so the tests do not lean on whatever ReportSettings starts
  // with.
  ReportSettings s;
  s.FIdadeIni = 0;
  s.FIdadeFin = 0;
  s.FDataEmissao = 0;
  // An empty pQuebra counts as choice 1, and a depth is the choice plus 2. The page break level
  // below comes to 3 in the same way.
  s.BreakDepth = 3;
  s.OrgLevelCount = 0;
  s.PageBreakLevel = 3;
  s.OrderByName = false;
  s.ListKind = 1;
  return s;
}

// A case states only the fields it expects to differ. The others are still compared, so a
// parameter that disturbs an unrelated setting fails the case.
template <typename Change>
ReportSettings DefaultsWith(Change change) {
  ReportSettings s = Defaults();
  change(s);
  return s;
}

struct SettingsCase {
  const char* what;
  Values values;
  ReportSettings expected;
};

// The expectation does not stop the loop, so one failing case does not hide the ones after it. The
// trace gives the case's title with its parameters.
void CheckCases(const std::vector<SettingsCase>& cases) {
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + ValuesText(c.values));
    const ReportSettings actual = Read(c.values);
    EXPECT_TRUE(SameSettings(actual, c.expected))
        << "read     " << SettingsText(actual) << "\nexpected " << SettingsText(c.expected);
  }
}

// A parameter that was never declared and one declared with an empty text must read alike.
TEST(ReadReportSettingsTest, EmptyParametersGiveTheDefaults) {
  CheckCases({
      {"no parameter declared", {}, Defaults()},
      {"every parameter empty",
       {{"pIdadeInicial", ""},
        {"pIdadeFinal", ""},
        {"pDataEmissao", ""},
        {"pQuebra", ""},
        {"pNivelOrg", ""},
        {"pQuebraPagina", ""},
        {"poStep_1", ""},
        {"pTipo", ""}},
       Defaults()},
  });
}

// Ages are stored as read, neither swapped nor limited. Dates are day first, so 1/3/2025 is the
// first of March. Blanks on both sides of a date are accepted, whereas an integer may only have
// them in front.
TEST(ReadReportSettingsTest, AgesAndIssueDate) {
  CheckCases({
      {"ages", {{"pIdadeInicial", "3"}, {"pIdadeFinal", "21"}}, DefaultsWith([](ReportSettings& s) {
         s.FIdadeIni = 3;
         s.FIdadeFin = 21;
       })},
      // The dialog checks the range; reading takes the ages as they are.
      {"initial age above the final age",
       {{"pIdadeInicial", "30"}, {"pIdadeFinal", "5"}},
       DefaultsWith([](ReportSettings& s) {
         s.FIdadeIni = 30;
         s.FIdadeFin = 5;
       })},
      {"negative ages",
       {{"pIdadeInicial", "-2"}, {"pIdadeFinal", "-1"}},
       DefaultsWith([](ReportSettings& s) {
         s.FIdadeIni = -2;
         s.FIdadeFin = -1;
       })},
      {"issue date", {{"pDataEmissao", "29/02/2024"}}, DefaultsWith([](ReportSettings& s) {
         // A leap day that exists. The same day of 2023 is among the unreadable dates further
         // down.
         s.FDataEmissao = host::EncodeDate(2024, 2, 29);
       })},
      {"issue date with one-digit day and month",
       {{"pDataEmissao", "1/3/2025"}},
       DefaultsWith([](ReportSettings& s) { s.FDataEmissao = host::EncodeDate(2025, 3, 1); })},
      {"issue date with blanks around it",
       {{"pDataEmissao", " 31/12/2023 "}},
       DefaultsWith([](ReportSettings& s) { s.FDataEmissao = host::EncodeDate(2023, 12, 31); })},
      {"parameter names in another letter case",
       {{"PIDADEINICIAL", "4"}, {"pidadefinal", "8"}, {"PDATAEMISSAO", "15/06/2024"}},
       DefaultsWith([](ReportSettings& s) {
         // Names are matched without regard to letter case, both all in capitals and all in small
         // letters.
         s.FIdadeIni = 4;
         s.FIdadeFin = 8;
         s.FDataEmissao = host::EncodeDate(2024, 6, 15);
       })},
  });
}

// Depth and page break level are each the choice plus 2, and the page break is then capped at the
// depth. Only after that do org-chart levels deepen the groups, by their count less one, and only
// when the choice is 3 or more and the count is above 1.
TEST(ReadReportSettingsTest, GroupDepthAndPageBreaks) {
  CheckCases({
      {"establishment groups, page break asked below them",
       {{"pQuebra", "2"}, {"pQuebraPagina", "3"}},
       DefaultsWith([](ReportSettings& s) {
         // The depth is 2 + 2 = 4. The page break would be 3 + 2 = 5 and is cut to 4.
         s.BreakDepth = 4;
         s.PageBreakLevel = 4;
       })},
      {"page break at the company level",
       {{"pQuebra", "2"}, {"pQuebraPagina", "1"}},
       DefaultsWith([](ReportSettings& s) {
         // 1 + 2 = 3 lies below the depth of 4, so the cap does not touch it.
         s.BreakDepth = 4;
         s.PageBreakLevel = 3;
       })},
      {"page break level equal to the depth is kept",
       {{"pQuebra", "3"}, {"pQuebraPagina", "3"}},
       DefaultsWith([](ReportSettings& s) {
         s.BreakDepth = 5;
         s.PageBreakLevel = 5;
       })},
      // The cap is applied before the org-chart levels deepen the groups, so
      // the page break stays at the first org-chart level.
      {"org-chart levels after the page-break cap",
       {{"pQuebra", "3"}, {"pNivelOrg", "3"}, {"pQuebraPagina", "5"}},
       DefaultsWith([](ReportSettings& s) {
         // The depth is first 3 + 2 = 5, then 5 + 3 - 1 = 7. The page break of 5 + 2 = 7 was cut
         // to 5 in between; capping after the deepening would have left it at 7.
         s.BreakDepth = 7;
         s.OrgLevelCount = 3;
         s.PageBreakLevel = 5;
       })},
      {"one org-chart level adds nothing",
       {{"pQuebra", "3"}, {"pNivelOrg", "1"}},
       DefaultsWith([](ReportSettings& s) {
         s.BreakDepth = 5;
         // The count is kept as read even where it adds no depth.
         s.OrgLevelCount = 1;
       })},
      {"negative org-chart levels add nothing",
       {{"pQuebra", "3"}, {"pNivelOrg", "-1"}},
       DefaultsWith([](ReportSettings& s) {
         // Were the sum applied to a negative count, 5 - 1 - 1 would make the groups shallower;
         // the depth has to stay at 5.
         s.BreakDepth = 5;
         s.OrgLevelCount = -1;
       })},
      {"zero org-chart levels add nothing",
       {{"pQuebra", "3"}, {"pNivelOrg", "0"}},
       DefaultsWith([](ReportSettings& s) { s.BreakDepth = 5; })},
      {"org-chart levels without org-chart groups",
       {{"pQuebra", "2"}, {"pNivelOrg", "3"}},
       DefaultsWith([](ReportSettings& s) {
         // Choice 2 stops above the org chart, so the three levels are stored but the depth stays
         // at 2 + 2 = 4.
         s.BreakDepth = 4;
         s.OrgLevelCount = 3;
       })},
      {"org-chart levels with company groups only",
       {{"pNivelOrg", "4"}},
       DefaultsWith([](ReportSettings& s) { s.OrgLevelCount = 4; })},
      {"deeper groups than the org chart alone",
       {{"pQuebra", "4"}, {"pNivelOrg", "2"}},
       DefaultsWith([](ReportSettings& s) {
         // 4 + 2 = 6, and two org-chart levels add one more.
         s.BreakDepth = 7;
         s.OrgLevelCount = 2;
         s.PageBreakLevel = 3;
       })},
      {"no page break", {{"pQuebraPagina", "0"}}, DefaultsWith([](ReportSettings& s) {
         // 0 + 2 = 2, one less than the company level of 3.
         s.PageBreakLevel = 2;
       })},
      {"no group level", {{"pQuebra", "0"}}, DefaultsWith([](ReportSettings& s) {
         s.BreakDepth = 2;
         // The page break was not given and would be 3, but the cap brings it down to the depth of
         // 2.
         s.PageBreakLevel = 2;
       })},
      {"negative group choice",
       {{"pQuebra", "-5"}, {"pQuebraPagina", "-7"}},
       DefaultsWith([](ReportSettings& s) {
         // Nothing limits the choices from below: -5 + 2 = -3 and -7 + 2 = -5, which is already
         // under the depth and so is not capped.
         s.BreakDepth = -3;
         s.PageBreakLevel = -5;
       })},
  });
}

// Only the number 1 orders by name; any other number leaves the order by code. The list kind is
// stored as read, including 0 and 3.
TEST(ReadReportSettingsTest, OrderAndListKind) {
  CheckCases({
      {"order by name", {{"poStep_1", "1"}}, DefaultsWith([](ReportSettings& s) {
         s.OrderByName = true;
       })},
      {"order by name only when exactly 1", {{"poStep_1", "2"}}, Defaults()},
      {"order by code", {{"poStep_1", "0"}}, Defaults()},
      {"order with a sign", {{"poStep_1", "+1"}}, DefaultsWith([](ReportSettings& s) {
         // The text is turned into a number before it is compared, so "+1" counts as 1.
         s.OrderByName = true;
       })},
      {"order -1", {{"poStep_1", "-1"}}, Defaults()},
      {"list kind 0", {{"pTipo", "0"}}, DefaultsWith([](ReportSettings& s) { s.ListKind = 0; })},
      {"columned list", {{"pTipo", "2"}}, DefaultsWith([](ReportSettings& s) { s.ListKind = 2; })},
      {"list kind 3", {{"pTipo", "3"}}, DefaultsWith([](ReportSettings& s) { s.ListKind = 3; })},
  });
}

TEST(ReadReportSettingsTest, TextsThatAreNoIntegerTakeTheDefaults) {
  // The list has a fraction, a trailing blank, an exponent, a hexadecimal form, stray signs and
  // trailing letters. The last three are whole numbers out of range: one past each end of 32 bits
  // and one too large for 64 bits. They take the default too, and are neither cut to the limit nor
  // wrapped.
  const std::vector<std::string> not_integers = {"abc",
                                                 "1.5",
                                                 "3 ",
                                                 "1e2",
                                                 "0x10",
                                                 "--1",
                                                 "+",
                                                 "12a",
                                                 "2147483648",
                                                 "-2147483649",
                                                 "99999999999999999999"};
  // Each text goes into all seven integer parameters at once. Reading only the leading digits
  // would show up: "12a" taken as 12 would change the ages.
  for (const std::string& text : not_integers) {
    CheckCases({
        {"not an integer",
         {{"pIdadeInicial", text},
          {"pIdadeFinal", text},
          {"pQuebra", text},
          {"pNivelOrg", text},
          {"pQuebraPagina", text},
          {"poStep_1", text},
          {"pTipo", text}},
         Defaults()},
    });
  }
  // Leading blanks belong to an integer's text.
  CheckCases({
      {"leading blanks",
       {{"pIdadeInicial", "  2"}, {"pIdadeFinal", " 9"}, {"pTipo", " 2"}},
       DefaultsWith([](ReportSettings& s) {
         // Blanks are accepted in front only; "3 " in the list above is refused.
         s.FIdadeIni = 2;
         s.FIdadeFin = 9;
         s.ListKind = 2;
       })},
  });
}

TEST(ReadReportSettingsTest, UnreadableIssueDatesGiveDayZero) {
  // Covers days and months that do not exist, a year-first date, a two-digit year, dots for
  // slashes, a time after the date and a missing year. Each gives day 0; none is moved to a nearby
  // date.
  const std::vector<std::string> not_dates = {
      "abc",        "31/02/2024",       "29/02/2023", "2024-06-15", "15/06/24",
      "15.06.2024", "15/06/2024 10:00", "00/01/2024", "15/13/2024", "15/06"};
  for (const std::string& text : not_dates) {
    CheckCases({{"not a date", {{"pDataEmissao", text}}, Defaults()}});
  }
}

// Sums on extreme values wrap around as 32-bit integers do: what matters is
// that none of them is a signed overflow, which the sanitizer build reports.
TEST(ReadReportSettingsTest, ExtremeValuesWrapWithoutOverflow) {
  CheckCases({
      {"largest ages",
       {{"pIdadeInicial", "2147483647"}, {"pIdadeFinal", "-2147483648"}},
       DefaultsWith([](ReportSettings& s) {
         // No sum is made on the ages, so both ends of the range come through unchanged.
         s.FIdadeIni = kMax;
         s.FIdadeFin = kMin;
       })},
      {"largest group choice", {{"pQuebra", "2147483647"}}, DefaultsWith([](ReportSettings& s) {
         // 2147483647 + 2 wraps to kMin + 1. The page break's default of 3 is then above the depth
         // and is capped to the same value.
         s.BreakDepth = kMin + 1;
         s.PageBreakLevel = kMin + 1;
       })},
      {"largest page break", {{"pQuebraPagina", "2147483647"}}, DefaultsWith([](ReportSettings& s) {
         // Here only the page break wraps. It lands far below the depth of 3, so the cap leaves it
         // alone.
         s.PageBreakLevel = kMin + 1;
       })},
      {"smallest group choice and page break",
       {{"pQuebra", "-2147483648"}, {"pQuebraPagina", "-2147483648"}},
       DefaultsWith([](ReportSettings& s) {
         // Adding 2 to the smallest value does not wrap, and the two levels come out equal.
         s.BreakDepth = kMin + 2;
         s.PageBreakLevel = kMin + 2;
       })},
      {"largest org-chart level count",
       {{"pQuebra", "3"}, {"pNivelOrg", "2147483647"}},
       DefaultsWith([](ReportSettings& s) {
         // 5 + 2147483647 - 1, wrapped.
         s.BreakDepth = kMin + 3;
         s.OrgLevelCount = kMax;
         // The cap compared 3 with the depth of 5, before the org-chart levels made the depth
         // wrap. Capped afterwards, it would have become kMin + 3.
         s.PageBreakLevel = 3;
       })},
      {"largest group choice and org-chart level count",
       {{"pQuebra", "2147483645"}, {"pNivelOrg", "2147483647"}, {"pQuebraPagina", "2147483645"}},
       DefaultsWith([](ReportSettings& s) {
         // 2147483647 + 2147483647 - 1, wrapped; the page break, equal to the
         // depth, stays as it was read.
         s.BreakDepth = -3;
         // 2147483645 is the largest choice that still fits after adding 2, so the only wrap in
         // this case comes from adding the levels.
         s.OrgLevelCount = kMax;
         s.PageBreakLevel = kMax;
       })},
      {"largest list kind",
       {{"pTipo", "2147483647"}, {"poStep_1", "2147483647"}},
       DefaultsWith([](ReportSettings& s) { s.ListKind = kMax; })},
  });
}

// Reading must neither declare a missing parameter nor write a default over a text it could not
// use.
TEST(ReadReportSettingsTest, ReadsWithoutChangingTheParameters) {
  host::TpqPowerParam params;
  params.SetValues("pQuebra", "3");
  params.SetValues("pIdadeFinal", "abc");
  const int count = params.Count();
  // The result is dropped on purpose, as only the effect on the parameters is checked.
  ReadReportSettings(params);
  EXPECT_EQ(params.Count(), count);
  EXPECT_EQ(params.GetValues("pQuebra"), "3");
  EXPECT_EQ(params.GetValues("pIdadeFinal"), "abc");
  // This name was never set, so finding it now would mean that reading had added it.
  EXPECT_EQ(params.Param("pIdadeInicial"), nullptr);
}

}  // namespace
