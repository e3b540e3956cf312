// The eligibility filter: the age window, the family-allowance (SF) and
// income-tax (IR) rules, and the filter as the report installs it.
#include "report/eligibility_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "host/base_dll.h"
#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/power_param.h"
#include "host/variant.h"
#include "report/morvalde.h"
#include "tests/support/recording_report.h"

namespace {

using host::FieldKind;
using host::TDateTime;
using report::FilterDependent;
using report::InAgeWindow;
using testing_support::FieldSpec;
using testing_support::MakeDataSet;
using testing_support::RecordingReport;

// Keeps the case tables narrow. Months and days count from 1, so D(2024, 6, 15) is 15/06/2024.
TDateTime D(int year, int month, int day) { return host::EncodeDate(year, month, day); }

// Zero is the tests' mark for "no date", the same convention as in DateOrNull, so failure messages
// show "empty" instead of a misleading calendar date.
std::string DateText(TDateTime value) {
  if (value == 0) return "empty";
  return host::DateToStr(value);
}

// Lets a Dependent leave out an IR limit: the member stays 0 and the field becomes null. The birth
// date does not pass through here, so it is never null in the rows.
host::Variant DateOrNull(TDateTime value) {
  return value == 0 ? host::Variant() : host::Variant::DateTime(value);
}

// Runs `action` and checks that it raises exactly E with `message`.
template <typename E, typename Action>
void ExpectFailure(Action action, const std::string& message) {
  // There are three ways to fail: no exception, a class derived from E or another message, and an
  // unrelated exception. Each is reported with what was expected, and the calling test goes on to
  // its next case.
  try {
    action();
    ADD_FAILURE() << "no exception; expected " << typeid(E).name() << " \"" << message << "\"";
  } catch (const E& e) {
    // The catch clause also accepts classes derived from E. Comparing the dynamic type through
    // typeid makes the match exact, so a host::EConvertError would not pass where host::Exception
    // is expected.
    EXPECT_TRUE(typeid(e) == typeid(E)) << "raised " << typeid(e).name();
    EXPECT_EQ(e.Message(), message);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "raised " << typeid(e).name() << " \"" << e.what() << "\"; expected "
                  << typeid(E).name();
  }
}

// ---------------------------------------------------------------------------
// The age window.

// The age in completed years that the window is meant to select on.
int AgeOn(TDateTime birth, TDateTime issue) {
  // Counts years forward from the birth, which gives the sweep below a second way to the answer,
  // apart from InAgeWindow. From 16/06/2013 to 15/06/2024 it is 10, a day later 11.
  return host::TimeStampDiff(host::kIntervalYear, birth, issue);
}

// The tables fill the members by position, with the expected result ahead of the inputs. The two
// ages are neighbours of the same type, so swapping them compiles and turns 5..10 into 10..5,
// which selects differently.
struct WindowCase {
  const char* what;
  bool in_window;
  TDateTime birth;
  TDateTime issue;
  std::int32_t ini;
  std::int32_t fin;
};

std::string WindowText(TDateTime birth, TDateTime issue, std::int32_t ini, std::int32_t fin) {
  return "born " + DateText(birth) + ", issued " + DateText(issue) + ", ages " +
         std::to_string(ini) + ".." + std::to_string(fin);
}

void CheckWindowCases(const std::vector<WindowCase>& cases) {
  for (const WindowCase& c : cases) {
    // The trace names the case and its dates in each failure message. EXPECT_EQ does not stop the
    // loop, so one run shows all the failing cases of a table.
    SCOPED_TRACE(std::string(c.what) + ": " + WindowText(c.birth, c.issue, c.ini, c.fin));
    EXPECT_EQ(InAgeWindow(c.birth, c.issue, c.ini, c.fin), c.in_window);
  }
}

// For ages 5 to 10 on 15/06/2024 the accepted births run from 16/06/2013 to 15/06/2019, both
// included. A child born on 15/06/2013 turns 11 on the issue date and is out; one born on
// 16/06/2019 is still 4 and is out too. The cases at the start and end of a year make sure that
// whole dates are compared, not just years.
TEST(InAgeWindowTest, BirthdayEdgesOnTheIssueDate) {
  const TDateTime issue = D(2024, 6, 15);
  CheckWindowCases({
      {"exactly the final age", true, D(2014, 6, 15), issue, 5, 10},
      {"one day short of the final age + 1", true, D(2013, 6, 16), issue, 5, 10},
      {"exactly the final age + 1", false, D(2013, 6, 15), issue, 5, 10},
      {"one day past the final age + 1", false, D(2013, 6, 14), issue, 5, 10},
      // Born in the year of the final age + 1 but on or before that birthday.
      {"start of the year of the final age + 1", false, D(2013, 1, 1), issue, 5, 10},
      {"end of the year of the final age + 1", true, D(2013, 12, 31), issue, 5, 10},
      {"start of the year of the final age", true, D(2014, 1, 1), issue, 5, 10},
      {"end of the year of the final age", true, D(2014, 12, 31), issue, 5, 10},
      {"between the ages", true, D(2016, 3, 1), issue, 5, 10},
      {"exactly the initial age", true, D(2019, 6, 15), issue, 5, 10},
      {"one day past the initial age", true, D(2019, 6, 14), issue, 5, 10},
      {"one day short of the initial age", false, D(2019, 6, 16), issue, 5, 10},
      {"born on the issue date, initial age 5", false, D(2024, 6, 15), issue, 5, 10},
      {"much older", false, D(1950, 6, 15), issue, 5, 10},
  });
}

// With the ages reversed the window is neither empty nor swapped round. For 10 and 5 it accepts
// births from 16/06/2018 to 15/06/2019, those aged exactly 5. A child aged 8, between the two
// ages, is refused, and so is one aged 10.
TEST(InAgeWindowTest, InitialAboveFinalSelectsTheFinalAgeOnly) {
  const TDateTime issue = D(2024, 6, 15);
  CheckWindowCases({
      {"exactly the final age", true, D(2019, 6, 15), issue, 10, 5},
      {"one day short of the final age + 1", true, D(2018, 6, 16), issue, 10, 5},
      {"end of the year of the final age + 1", true, D(2018, 12, 31), issue, 10, 5},
      {"exactly the final age + 1", false, D(2018, 6, 15), issue, 10, 5},
      {"one day short of the final age", false, D(2019, 6, 16), issue, 10, 5},
      {"end of the year of the final age", false, D(2019, 12, 31), issue, 10, 5},
      {"between the final and the initial age", false, D(2016, 6, 15), issue, 10, 5},
      {"exactly the initial age", false, D(2014, 6, 15), issue, 10, 5},
      {"younger than both", false, D(2023, 6, 15), issue, 10, 5},
      {"initial just above final", true, D(2019, 6, 15), issue, 6, 5},
      {"initial just above final, aged 6", false, D(2018, 6, 15), issue, 6, 5},
  });
}

// Accepted births run from 16/06/2023 to 15/06/2024, the first year of life. The youngest edge is
// the issue date itself: a birth one day later is refused although it falls in the same calendar
// year, so the issue year alone cannot decide.
TEST(InAgeWindowTest, AgesZeroToZero) {
  const TDateTime issue = D(2024, 6, 15);
  CheckWindowCases({
      {"born on the issue date", true, D(2024, 6, 15), issue, 0, 0},
      {"born the day after one year before", true, D(2023, 6, 16), issue, 0, 0},
      {"born exactly one year before", false, D(2023, 6, 15), issue, 0, 0},
      {"born at the start of the issue year", true, D(2024, 1, 1), issue, 0, 0},
      {"born at the end of the year before", true, D(2023, 12, 31), issue, 0, 0},
      {"born the day after the issue date", false, D(2024, 6, 16), issue, 0, 0},
      {"born at the end of the issue year", false, D(2024, 12, 31), issue, 0, 0},
      {"born the year after", false, D(2025, 1, 1), issue, 0, 0},
  });
}

// Going back from 29 February to a common year lands on 28 February, while the birthday of a child
// born on 29 February comes on 1 March. On 29/02/2024, ages 0 to 3 therefore accept births from
// 01/03/2020 on. For initial age 3 the youngest accepted birth is 28/02/2021, as a child born the
// next day is still 2.
TEST(InAgeWindowTest, LeapDays) {
  CheckWindowCases({
      // The 28 February trap: three years before 29/02/2024 is 28/02/2021,
      // since 2021 has no 29 February. A child born on 29/02/2020 turned 4
      // on the issue date and is past a final age of 3. Taking the day
      // before the oldest birth as one year before 28/02/2021 would give
      // 28/02/2020 and let the 29 February child in; it has to be taken as
      // four years before the issue date itself, which is 29/02/2020.
      {"born 29/02 four years before a 29/02 issue, final age 3", false, D(2020, 2, 29),
       D(2024, 2, 29), 0, 3},
      {"born 01/03 four years before a 29/02 issue", true, D(2020, 3, 1), D(2024, 2, 29), 0, 3},
      {"born 28/02 three years before a 29/02 issue", true, D(2021, 2, 28), D(2024, 2, 29), 0, 3},
      {"born 28/02 four years before a 29/02 issue", false, D(2020, 2, 28), D(2024, 2, 29), 0, 3},
      {"born 01/03 three years before a 29/02 issue, initial age 3", false, D(2021, 3, 1),
       D(2024, 2, 29), 3, 3},
      {"born 28/02 three years before a 29/02 issue, initial age 3", true, D(2021, 2, 28),
       D(2024, 2, 29), 3, 3},
      // Born on 29 February: the birthday of a common year falls on 1 March.
      {"born 29/02, issue 28/02 one year on", false, D(2024, 2, 29), D(2025, 2, 28), 1, 5},
      {"born 29/02, issue 28/02 one year on, initial age 0", true, D(2024, 2, 29), D(2025, 2, 28),
       0, 0},
      {"born 29/02, issue 01/03 one year on", true, D(2024, 2, 29), D(2025, 3, 1), 1, 1},
      {"born 29/02, issue 29/02 four years on", true, D(2020, 2, 29), D(2024, 2, 29), 4, 4},
      {"born 29/02, issue 28/02 four years on", false, D(2020, 2, 29), D(2024, 2, 28), 4, 4},
      {"born 29/02, issue 28/02 four years on, aged 3", true, D(2020, 2, 29), D(2024, 2, 28), 3, 3},
  });
}

TEST(InAgeWindowTest, DatesOutOfRangeRaiseConvertError) {
  // Counting 2024 years back from this date would reach year 0, before the first valid year, so an
  // age of 2024 at either end has to raise the error. The pair {2024, 10} shows that this holds
  // for the initial age even when it is above the final one and selects nothing.
  const TDateTime issue = D(2024, 6, 15);
  // Neither max + 1 nor the negation of min fits in std::int32_t. Such ages must end in the
  // conversion error too, not in a date worked out from a wrapped number.
  const std::int32_t max = std::numeric_limits<std::int32_t>::max();
  const std::int32_t min = std::numeric_limits<std::int32_t>::min();
  for (auto [ini, fin] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {0, max}, {0, 2024}, {max, 0}, {min, 0}, {0, min}, {2024, 10}}) {
    SCOPED_TRACE(WindowText(D(2014, 6, 15), issue, ini, fin));
    EXPECT_THROW(InAgeWindow(D(2014, 6, 15), issue, ini, fin), host::EConvertError);
  }
  // Windows reaching back to year 1 stay within the valid dates.
  SCOPED_TRACE("final age reaching year 1");
  // Born on 15/06/0001, the child is 2023 on the issue date, one more than the final age. The
  // birth a day later is 2022 and fits. A final age of 2023 still works, since 2023 years back is
  // year 1.
  EXPECT_FALSE(InAgeWindow(D(1, 6, 15), issue, 0, 2022));  // aged 2023
  EXPECT_TRUE(InAgeWindow(D(1, 6, 16), issue, 0, 2022));
  EXPECT_TRUE(InAgeWindow(D(1, 6, 15), issue, 2023, 2023));
}

// Over many issue dates and births around every birthday, the window is the
// range of ages in completed years.
TEST(InAgeWindowTest, SelectsTheAgeRangeInCompletedYears) {
  // The issue dates gather the places where year arithmetic tends to slip: around the end of
  // February in leap and common years, around New Year, and in 2100, which is divisible by 4 but
  // has no leap day.
  const std::vector<TDateTime> issues = {
      D(2024, 2, 29),  D(2024, 2, 28), D(2024, 3, 1),   D(2023, 2, 28), D(2023, 3, 1),
      D(2023, 12, 31), D(2024, 1, 1),  D(2024, 12, 31), D(2025, 1, 1),  D(2025, 2, 28),
      D(2025, 3, 1),   D(2000, 2, 29), D(2100, 2, 28),  D(2100, 3, 1),  D(2024, 6, 15),
      D(2021, 2, 28),  D(2028, 2, 29), D(1999, 12, 31)};
  // The last four pairs have the initial age above the final one and so go through the other
  // branch of the expectation below.
  const std::vector<std::pair<std::int32_t, std::int32_t>> ranges = {
      {0, 0},  {0, 1},   {0, 3}, {1, 1}, {3, 3}, {4, 4}, {2, 7},
      {0, 18}, {10, 12}, {5, 2}, {7, 0}, {3, 1}, {1, 0}};
  // Has to stay above the largest final age, 18, by more than one: births around the 19th birthday
  // are the ones just outside that window.
  constexpr int kYearsBack = 20;

  int checks = 0;
  int mismatches = 0;
  for (TDateTime issue : issues) {
    const int issue_year = host::YearOf(issue);
    // A set, because the birthdays, their neighbours and the fixed dates overlap. For an issue on
    // 31/12/2023, for example, 31/12 comes up twice in each year but is checked once.
    std::set<TDateTime> births;
    // Starting at -1 adds births up to a year after the issue date, which no range may accept.
    for (int n = -1; n <= kYearsBack; ++n) {
      // From a 29 February issue this gives 28 February in common years. The day on either side
      // then covers 27 February and 1 March, where the rules for leap days part.
      const TDateTime birthday = host::IncYear(issue, -n);
      births.insert({birthday - 1, birthday, birthday + 1});
      const int year = issue_year - n;
      for (auto [month, day] :
           std::vector<std::pair<int, int>>{{1, 1}, {2, 28}, {2, 29}, {3, 1}, {12, 31}}) {
        TDateTime date = 0;
        // 29 February exists in leap years only. TryEncodeDate returns false for the others, and
        // that date is left out instead of ending the test with an exception.
        if (host::TryEncodeDate(year, month, day, date)) births.insert(date);
      }
    }
    for (TDateTime birth : births) {
      const int age = AgeOn(birth, issue);
      for (auto [ini, fin] : ranges) {
        // The future birth is settled first, so the age computed for it plays no part. Then the
        // range is inclusive at both ends, or the final age alone if the ages are reversed: for
        // {5, 2} an age of 2 is expected in, and 3, 4 and 5 out.
        const bool expected = birth > issue ? false
                              : ini <= fin  ? (ini <= age && age <= fin)
                                            : age == fin;
        const bool actual = InAgeWindow(birth, issue, ini, fin);
        ++checks;
        // The increment runs only on a mismatch, thanks to the short circuit. The first 20 are
        // described one by one and later ones are just counted, so a broken window does not flood
        // the log.
        if (actual != expected && ++mismatches <= 20) {
          ADD_FAILURE() << WindowText(birth, issue, ini, fin) << ", aged " << age
                        << ": window says " << actual << ", expected " << expected;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << checks << " checks";
}

// ---------------------------------------------------------------------------
// The record filter.

struct Dependent {
  // A case names only the members it is about; the rest describe a dependent that neither rule
  // drops for an unusual reason. Designated initialisers must follow the declaration order, so
  // moving a member here breaks the tables.
  TDateTime birth = 0;
  TDateTime ini_ir = 0;  // 0: null
  TDateTime fim_ir = 0;  // 0: null
  std::int32_t parentesco = 3;
  std::int32_t idade_lim_sf = 14;
  // With 2 the IR age is taken on 1 January of the issue year. The cases below expect the age on
  // the issue date for 1 and 3.
  std::int32_t forma_ir = 1;
  std::int32_t idade_lim_ir = 21;
};

// The order is shared with FilterRow and with the hand-written row in
// FieldsAreNeededOnlyByTheirRule, because names and values are matched by position. A field added
// here needs its value at the same place there.
const std::vector<FieldSpec>& FilterFields() {
  static const std::vector<FieldSpec> kFields = {{"DataNasc", FieldKind::kDateTime},
                                                 {"DataInicialDependPerIR", FieldKind::kDateTime},
                                                 {"DataFinalDependPerIR", FieldKind::kDateTime},
                                                 {"Parentesco", FieldKind::kInteger},
                                                 {"IdadeLimSalFam", FieldKind::kInteger},
                                                 {"FormaControleIR", FieldKind::kInteger},
                                                 {"IdadeLimIR", FieldKind::kInteger}};
  return kFields;
}

// The values stand in the order of FilterFields. Only the two IR limits can become null; a birth
// of 0 would be stored as a date.
std::vector<host::Variant> FilterRow(const Dependent& d) {
  return {host::Variant::DateTime(d.birth),
          DateOrNull(d.ini_ir),
          DateOrNull(d.fim_ir),
          d.parentesco,
          d.idade_lim_sf,
          d.forma_ir,
          d.idade_lim_ir};
}

std::string DependentText(const Dependent& d) {
  return "born " + DateText(d.birth) + ", IR range " + DateText(d.ini_ir) + ".." +
         DateText(d.fim_ir) + ", Parentesco " + std::to_string(d.parentesco) + ", IdadeLimSalFam " +
         std::to_string(d.idade_lim_sf) + ", FormaControleIR " + std::to_string(d.forma_ir) +
         ", IdadeLimIR " + std::to_string(d.idade_lim_ir);
}

// The modes are passed as text because turning them into integers is part of what is tested: " 1",
// "abc" and the empty string must reach the filter unchanged.
void SetModes(host::TpqPowerParam& params, const std::string& sf, const std::string& ir) {
  params.SetValues("pSomenteSF", sf);
  params.SetValues("pSomenteIR", ir);
}

struct FilterCase {
  const char* what;
  bool kept;
  Dependent dependent;
  // From here on the members have defaults that stay out of the way: both rules off and ages 0 to
  // 99. A case can then stop after the dependent, but one with its own issue date has to spell out
  // all the members before it.
  const char* sf = "0";
  const char* ir = "0";
  std::int32_t ini = 0;
  std::int32_t fin = 99;
  TDateTime issue = D(2024, 6, 15);
};

// The filter over a one-record dataset, starting from `accept`.
bool RunFilter(const FilterCase& c, bool accept) {
  // The dataset and the parameters are new for each run, so nothing carries over between cases.
  // `accept` is a copy here; FilterDependent changes it by reference, and the changed copy is the
  // result.
  auto data = MakeDataSet(FilterFields(), {FilterRow(c.dependent)});
  host::TpqPowerParam params;
  SetModes(params, c.sf, c.ir);
  FilterDependent(*data, params, c.issue, c.ini, c.fin, accept);
  return accept;
}

void CheckFilterCases(const std::vector<FilterCase>& cases) {
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + DependentText(c.dependent) + "; issued " +
                 DateText(c.issue) + ", ages " + std::to_string(c.ini) + ".." +
                 std::to_string(c.fin) + ", pSomenteSF \"" + c.sf + "\", pSomenteIR \"" + c.ir +
                 "\"");
    EXPECT_EQ(RunFilter(c, true), c.kept);
    // The filter only ever drops: a record already refused stays refused.
    EXPECT_FALSE(RunFilter(c, false));
  }
}

// Both modes are "0", so the window alone decides. The dates are a selection from InAgeWindowTest
// and show that the filter hands the birth, issue date and ages on in the right order.
TEST(FilterDependentTest, AgeWindowEdges) {
  CheckFilterCases({
      {"exactly the final age", true, {.birth = D(2014, 6, 15)}, "0", "0", 5, 10},
      {"exactly the final age + 1", false, {.birth = D(2013, 6, 15)}, "0", "0", 5, 10},
      {"one day short of the final age + 1", true, {.birth = D(2013, 6, 16)}, "0", "0", 5, 10},
      {"exactly the initial age", true, {.birth = D(2019, 6, 15)}, "0", "0", 5, 10},
      {"one day short of the initial age", false, {.birth = D(2019, 6, 16)}, "0", "0", 5, 10},
      {"initial above final, aged the final age", true, {.birth = D(2019, 6, 15)}, "0", "0", 10, 5},
      {"initial above final, aged the initial age",
       false,
       {.birth = D(2014, 6, 15)},
       "0",
       "0",
       10,
       5},
      {"ages 0..0, born on the issue date", true, {.birth = D(2024, 6, 15)}, "0", "0", 0, 0},
      {"ages 0..0, born the day after one year before",
       true,
       {.birth = D(2023, 6, 16)},
       "0",
       "0",
       0,
       0},
      {"ages 0..0, born exactly one year before", false, {.birth = D(2023, 6, 15)}, "0", "0", 0, 0},
      {"ages 0..0, born after the issue date", false, {.birth = D(2024, 6, 16)}, "0", "0", 0, 0},
      // See InAgeWindowTest.LeapDays for the 28 February trap.
      {"aged 4 on a 29/02 issue, final age 3",
       false,
       {.birth = D(2020, 2, 29)},
       "0",
       "0",
       0,
       3,
       D(2024, 2, 29)},
  });
}

// Relatives 1, 11, 13 and 15 form one group. Mode 1 drops that group below the age limit and keeps
// everyone else; mode 2 drops those outside the group above the limit and keeps the group at any
// age.
TEST(FilterDependentTest, FamilyAllowanceRule) {
  // Issued 15/06/2024; the family-allowance age limit is 14.
  const TDateTime aged10 = D(2014, 6, 15);
  // Exactly at the limit nobody is dropped: mode 1 needs an age below 14 and mode 2 an age above
  // 14, so both comparisons are strict.
  const TDateTime aged14 = D(2010, 6, 15);
  const TDateTime aged15 = D(2009, 6, 15);
  const TDateTime aged20 = D(2004, 6, 15);
  // In the mode 2 case about the issue date, the child born on 01/03/2009 is 15 on 15/06/2024 but
  // was 14 on 1 January. Taking the wrong age would keep it. The last case shows that the
  // conversion to an integer accepts leading blanks, so " 1" works as mode 1.
  CheckFilterCases({
      {"mode 1 drops a relative 1 below the limit", false, {.birth = aged10, .parentesco = 1}, "1"},
      {"mode 1 drops a relative 11 below the limit",
       false,
       {.birth = aged10, .parentesco = 11},
       "1"},
      {"mode 1 drops a relative 13 below the limit",
       false,
       {.birth = aged10, .parentesco = 13},
       "1"},
      {"mode 1 drops a relative 15 below the limit",
       false,
       {.birth = aged10, .parentesco = 15},
       "1"},
      {"mode 1 keeps a relative 11 aged the limit", true, {.birth = aged14, .parentesco = 11}, "1"},
      {"mode 1 keeps a relative 11 above the limit",
       true,
       {.birth = aged15, .parentesco = 11},
       "1"},
      {"mode 1 keeps other relatives below the limit",
       true,
       {.birth = aged10, .parentesco = 3},
       "1"},
      {"mode 1 keeps relative 0 below the limit", true, {.birth = aged10, .parentesco = 0}, "1"},
      {"mode 1 keeps relative 12 below the limit", true, {.birth = aged10, .parentesco = 12}, "1"},
      {"mode 2 drops a relative 3 above the limit", false, {.birth = aged15, .parentesco = 3}, "2"},
      {"mode 2 drops a relative 3 well above the limit",
       false,
       {.birth = aged20, .parentesco = 3},
       "2"},
      {"mode 2 keeps a relative 3 aged the limit", true, {.birth = aged14, .parentesco = 3}, "2"},
      {"mode 2 keeps a relative 3 below the limit", true, {.birth = aged10, .parentesco = 3}, "2"},
      {"mode 2 never drops a relative 11", true, {.birth = aged20, .parentesco = 11}, "2"},
      {"mode 2 never drops a relative 1", true, {.birth = aged20, .parentesco = 1}, "2"},
      {"mode 2 never drops a relative 15", true, {.birth = aged20, .parentesco = 15}, "2"},
      // The family-allowance age is the age on the issue date even when the
      // IR age is taken at the start of the year: aged 14 on the issue date,
      // 13 on 1 January.
      {"mode 1 uses the age on the issue date",
       true,
       {.birth = D(2010, 3, 1), .parentesco = 11, .forma_ir = 2},
       "1"},
      {"mode 2 uses the age on the issue date",
       false,
       {.birth = D(2009, 3, 1), .parentesco = 3, .idade_lim_sf = 14, .forma_ir = 2},
       "2"},
      {"no rule for mode 3", true, {.birth = aged10, .parentesco = 11}, "3"},
      {"no rule for mode -1", true, {.birth = aged20, .parentesco = 3}, "-1"},
      {"mode with blanks before it", false, {.birth = aged10, .parentesco = 11}, " 1"},
  });
}

// A dependent counts for IR when the IR age is at most the limit and the issue date does not lie
// strictly inside the IR range. Mode 1 keeps those who count and mode 2 keeps the others, so for
// the same person the two modes give opposite answers.
TEST(FilterDependentTest, IncomeTaxRule) {
  // Issued 15/06/2024; the IR age limit is 21.
  const TDateTime issue = D(2024, 6, 15);
  const TDateTime aged21 = D(2003, 6, 15);
  // Turns 22 on the issue date itself, so the way of counting matters: with forma_ir 2 the same
  // birth gives 21 on 1 January and is within the limit.
  const TDateTime aged22 = D(2002, 6, 15);
  // 22 on the issue date, 21 on 1 January.
  const TDateTime birthday_this_spring = D(2002, 3, 1);
  // An empty limit acts like a date before any issue date. An empty start with an end of
  // 31/12/2024 therefore has the issue date inside the range, and mode 1 drops. A start of
  // 01/01/2024 with an empty end does not, and mode 1 keeps. Both limits exclude their own day, so
  // a range starting or ending on 15/06/2024 does not contain it.
  CheckFilterCases({
      {"IR age equal to the limit is an IR dependent: mode 1 keeps",
       true,
       {.birth = aged21},
       "0",
       "1"},
      {"IR age equal to the limit is an IR dependent: mode 2 drops",
       false,
       {.birth = aged21},
       "0",
       "2"},
      {"IR age above the limit: mode 1 drops", false, {.birth = aged22}, "0", "1"},
      {"IR age above the limit: mode 2 keeps", true, {.birth = aged22}, "0", "2"},
      // Above the age limit the IR range is not looked at.
      {"IR age above the limit, range after the issue date",
       false,
       {.birth = aged22, .ini_ir = D(2024, 7, 1), .fim_ir = D(2024, 12, 31)},
       "0",
       "1"},
      {"IR age above the limit, range before the issue date",
       false,
       {.birth = aged22, .ini_ir = D(2024, 1, 1), .fim_ir = D(2024, 6, 1)},
       "0",
       "1"},
      {"IR age from 1 January: one less after a birthday this year",
       true,
       {.birth = birthday_this_spring, .forma_ir = 2},
       "0",
       "1"},
      {"IR age from 1 January: mode 2 drops",
       false,
       {.birth = birthday_this_spring, .forma_ir = 2},
       "0",
       "2"},
      {"IR age on the issue date with FormaControleIR 1",
       false,
       {.birth = birthday_this_spring, .forma_ir = 1},
       "0",
       "1"},
      {"IR age on the issue date with FormaControleIR 3",
       false,
       {.birth = birthday_this_spring, .forma_ir = 3},
       "0",
       "1"},
      {"IR age from 1 January, birthday on 1 January",
       false,
       {.birth = D(2002, 1, 1), .forma_ir = 2},
       "0",
       "1"},
      {"IR age from 1 January, birthday after the issue date: the same age",
       true,
       {.birth = D(2002, 9, 1), .forma_ir = 2},
       "0",
       "1"},
      {"IR age from 1 January, birthday on the issue date",
       true,
       {.birth = aged22, .forma_ir = 2},
       "0",
       "1"},
      {"empty IR range: the age alone decides", true, {.birth = D(2010, 1, 1)}, "0", "1"},
      {"empty IR range: mode 2 drops", false, {.birth = D(2010, 1, 1)}, "0", "2"},
      {"range around the issue date: not an IR dependent",
       false,
       {.birth = D(2010, 1, 1), .ini_ir = D(2024, 1, 1), .fim_ir = D(2024, 12, 31)},
       "0",
       "1"},
      {"range around the issue date: mode 2 keeps",
       true,
       {.birth = D(2010, 1, 1), .ini_ir = D(2024, 6, 14), .fim_ir = D(2024, 6, 16)},
       "0",
       "2"},
      {"range starting on the issue date",
       true,
       {.birth = D(2010, 1, 1), .ini_ir = issue, .fim_ir = D(2024, 12, 31)},
       "0",
       "1"},
      {"range ending on the issue date",
       true,
       {.birth = D(2010, 1, 1), .ini_ir = D(2024, 1, 1), .fim_ir = issue},
       "0",
       "1"},
      {"range starting after the issue date",
       true,
       {.birth = D(2010, 1, 1), .ini_ir = D(2024, 6, 16), .fim_ir = D(2024, 12, 31)},
       "0",
       "1"},
      {"range ending before the issue date",
       true,
       {.birth = D(2010, 1, 1), .ini_ir = D(2024, 1, 1), .fim_ir = D(2024, 6, 14)},
       "0",
       "1"},
      {"range with an empty start, ending after the issue date",
       false,
       {.birth = D(2010, 1, 1), .fim_ir = D(2024, 12, 31)},
       "0",
       "1"},
      {"range with an empty end, starting before the issue date",
       true,
       {.birth = D(2010, 1, 1), .ini_ir = D(2024, 1, 1)},
       "0",
       "1"},
      {"no rule for mode 3", true, {.birth = aged22}, "0", "3"},
      {"no rule for mode -2", true, {.birth = aged21}, "0", "-2"},
  });
}

// A record stays only if the window and both rules let it through. The child of most cases is 10.
// With relative 3, mode 1 of the family-allowance rule keeps it, but IR mode 2 drops it, as 10 is
// within 21 and there is no range. Ages 11 to 20 drop it whatever the rules say.
TEST(FilterDependentTest, RulesAndWindowTogether) {
  // Issued 15/06/2024, the cases' default.
  CheckFilterCases({
      {"both modes 0: a would-be SF and IR drop is kept",
       true,
       {.birth = D(2014, 6, 15),
        .ini_ir = D(2024, 1, 1),
        .fim_ir = D(2024, 12, 31),
        .parentesco = 11}},
      {"both modes 0: outside the window", false, {.birth = D(2014, 6, 15)}, "0", "0", 0, 9},
      {"both modes 0: born after the issue date", false, {.birth = D(2024, 6, 16)}},
      {"SF drops although IR keeps", false, {.birth = D(2014, 6, 15), .parentesco = 11}, "1", "1"},
      {"IR drops although SF keeps", false, {.birth = D(2014, 6, 15), .parentesco = 3}, "1", "2"},
      {"both rules keep", true, {.birth = D(2014, 6, 15), .parentesco = 3}, "1", "1"},
      {"both rules keep, the window drops",
       false,
       {.birth = D(2014, 6, 15), .parentesco = 3},
       "1",
       "1",
       11,
       20},
      {"SF relative below the limit in mode 2, IR dependent in mode 1",
       true,
       {.birth = D(2014, 6, 15), .parentesco = 11},
       "2",
       "1"},
  });
}

TEST(FilterDependentTest, ModesThatAreNoIntegerRaiseConvertError) {
  // Aged 10 and inside the window, so a failure can only come from the modes.
  const Dependent child{.birth = D(2014, 6, 15)};
  auto run = [&](const std::string& sf, const std::string& ir) {
    auto data = MakeDataSet(FilterFields(), {FilterRow(child)});
    host::TpqPowerParam params;
    SetModes(params, sf, ir);
    bool accept = true;
    FilterDependent(*data, params, D(2024, 6, 15), 0, 99, accept);
  };
  struct ModeCase {
    const char* sf;
    const char* ir;
    const char* message;
  };
  // The quoted text in the message tells which of the two modes failed. With "2" and "abc" the
  // first converts and its rule keeps the child, so the second is reached. With "abc" and "x" the
  // message names the first.
  for (const ModeCase& c : std::vector<ModeCase>{
           {"", "0", "'' is not a valid integer value"},
           {"abc", "0", "'abc' is not a valid integer value"},
           {"1.0", "0", "'1.0' is not a valid integer value"},
           {"0", "", "'' is not a valid integer value"},
           {"0", "x", "'x' is not a valid integer value"},
           {"2", "abc", "'abc' is not a valid integer value"},
           // The SF mode is converted first.
           {"abc", "x", "'abc' is not a valid integer value"},
       }) {
    SCOPED_TRACE(std::string("pSomenteSF \"") + c.sf + "\", pSomenteIR \"" + c.ir + "\"");
    ExpectFailure<host::EConvertError>([&] { run(c.sf, c.ir); }, c.message);
  }

  SCOPED_TRACE("mode parameters not declared");
  auto data = MakeDataSet(FilterFields(), {FilterRow(child)});
  // Nothing is set on these parameters. A missing mode is read as empty text and fails like one,
  // instead of counting as mode 0.
  host::TpqPowerParam none;
  bool accept = true;
  ExpectFailure<host::EConvertError>(
      [&] { FilterDependent(*data, none, D(2024, 6, 15), 0, 99, accept); },
      "'' is not a valid integer value");
}

TEST(FilterDependentTest, FieldsAreNeededOnlyByTheirRule) {
  const TDateTime issue = D(2024, 6, 15);
  // One value for each entry of FilterFields, in that order: a child of 10 without an IR range,
  // relative 3, limits 14 and 21.
  const std::vector<host::Variant> child = {
      host::Variant::DateTime(D(2014, 6, 15)), host::Variant(), host::Variant(), 3, 14, 1, 21};
  // The filter fields, less the ones named in `missing`.
  auto data_without = [&](const std::set<std::string>& missing) {
    std::vector<FieldSpec> fields;
    std::vector<host::Variant> row;
    for (std::size_t i = 0; i < FilterFields().size(); ++i) {
      // Skipping before both push_back calls keeps names and values in step; leaving out only the
      // name would shift the later values onto the wrong fields.
      if (missing.count(FilterFields()[i].name) != 0) continue;
      fields.push_back(FilterFields()[i]);
      row.push_back(child[i]);
    }
    return MakeDataSet(fields, {row});
  };
  auto run = [&](const std::set<std::string>& missing, const std::string& sf,
                 const std::string& ir) {
    auto data = data_without(missing);
    host::TpqPowerParam params;
    SetModes(params, sf, ir);
    bool accept = true;
    FilterDependent(*data, params, issue, 0, 99, accept);
    return accept;
  };
  // What the filter does without some fields: keeps or drops the record,
  // or fails with the message.
  constexpr const char* kKept = "kept";
  constexpr const char* kDropped = "dropped";
  struct FieldCase {
    // Either kKept or kDropped, or else the full message of the expected error. The loop below
    // tells them apart by comparing the text.
    const char* outcome;
    std::set<std::string> missing;
    const char* sf;
    const char* ir;
  };
  // When both family-allowance fields are missing, the error names Parentesco, the one looked up
  // first. A mode without a rule, such as 3, needs none of its rule's fields, just like mode 0.
  // The four fields at the end are read even with both modes 0.
  for (const FieldCase& c : std::vector<FieldCase>{
           {kKept, {"Parentesco", "IdadeLimSalFam"}, "0", "1"},
           // Aged 10 with no IR range: an IR dependent, which mode 2 drops.
           {kDropped, {"Parentesco", "IdadeLimSalFam"}, "3", "2"},
           {"Field 'Parentesco' not found", {"Parentesco", "IdadeLimSalFam"}, "1", "0"},
           {"Field 'Parentesco' not found", {"Parentesco", "IdadeLimSalFam"}, "2", "0"},
           {"Field 'IdadeLimSalFam' not found", {"IdadeLimSalFam"}, "1", "0"},
           {"Field 'IdadeLimSalFam' not found", {"IdadeLimSalFam"}, "2", "0"},
           {kKept, {"IdadeLimIR"}, "1", "0"},
           {kKept, {"IdadeLimIR"}, "0", "3"},
           {"Field 'IdadeLimIR' not found", {"IdadeLimIR"}, "0", "1"},
           {"Field 'IdadeLimIR' not found", {"IdadeLimIR"}, "0", "2"},
           {kKept, {"IdadeLimIR", "Parentesco", "IdadeLimSalFam"}, "0", "0"},
           // Every record needs these, whatever the modes.
           {"Field 'DataNasc' not found", {"DataNasc"}, "0", "0"},
           {"Field 'FormaControleIR' not found", {"FormaControleIR"}, "0", "0"},
           {"Field 'DataInicialDependPerIR' not found", {"DataInicialDependPerIR"}, "0", "0"},
           {"Field 'DataFinalDependPerIR' not found", {"DataFinalDependPerIR"}, "0", "0"},
       }) {
    std::string missing;
    for (const std::string& name : c.missing) missing += " " + name;
    SCOPED_TRACE("without" + missing + "; pSomenteSF \"" + c.sf + "\", pSomenteIR \"" + c.ir +
                 "\"");
    // A string_view compares characters. Comparing the const char* members directly would compare
    // addresses, which need not be equal for equal literals.
    const std::string_view outcome = c.outcome;
    if (outcome == kKept || outcome == kDropped) {
      EXPECT_EQ(run(c.missing, c.sf, c.ir), outcome == kKept);
    } else {
      ExpectFailure<host::EDatabaseError>([&] { run(c.missing, c.sf, c.ir); }, c.outcome);
    }
  }
}

// ---------------------------------------------------------------------------
// The filter as the report installs it.

struct ModuleRow {
  // Together with the company number, the contract and dependent numbers make up the key by which
  // a printed line is recognised, so each pair should occur once in a test's rows.
  std::int32_t contract;
  std::int32_t dependent;
  Dependent data;
};

const std::vector<FieldSpec>& ModuleFields() {
  static const std::vector<FieldSpec> kFields = [] {
    // These columns are for the listing itself and come before the filter's fields. ModuleData
    // writes its values in this same order.
    std::vector<FieldSpec> fields = {
        {"CodigoEmpresa", FieldKind::kInteger},   {"NomeEmpresa", FieldKind::kText},
        {"CodigoEstab", FieldKind::kInteger},     {"NomeEstab", FieldKind::kText},
        {"ClassifOrgan", FieldKind::kText},       {"DescrOrgan", FieldKind::kText},
        {"CodigoFuncContr", FieldKind::kInteger}, {"NomeFunc", FieldKind::kText},
        {"CodigoDepend", FieldKind::kInteger},    {"NomeDepend", FieldKind::kText}};
    fields.insert(fields.end(), FilterFields().begin(), FilterFields().end());
    return fields;
  }();
  return kFields;
}

std::unique_ptr<host::MemDataSet> ModuleData(const std::vector<ModuleRow>& rows) {
  std::vector<std::vector<host::Variant>> values;
  for (const ModuleRow& r : rows) {
    // Company, branch and department are the same in all rows, so only the contract and the
    // dependent tell the lines apart.
    std::vector<host::Variant> row = {1,           "Matriz",
                                      1,           "Central",
                                      "1.01",      "Pessoal",
                                      r.contract,  "Funcionario " + std::to_string(r.contract),
                                      r.dependent, "Dependente " + std::to_string(r.dependent)};
    std::vector<host::Variant> filter = FilterRow(r.data);
    row.insert(row.end(), filter.begin(), filter.end());
    values.push_back(std::move(row));
  }
  return MakeDataSet(ModuleFields(), values);
}

// pTipo is left unset here; the test that compares the two kinds of listing sets it itself. The
// date is written day first, and the ages are 0 to 21.
void SetReportParams(RecordingReport& report, const std::string& sf, const std::string& ir) {
  host::TpqPowerParam& params = report.GetParams();
  params.SetValues("pIdadeInicial", "0");
  params.SetValues("pIdadeFinal", "21");
  params.SetValues("pDataEmissao", "15/06/2024");
  params.SetValues("pQuebra", "1");
  params.SetValues("pSomenteSF", sf);
  params.SetValues("pSomenteIR", ir);
}

void ExpectFilterRemoved(host::MemDataSet& data) {
  EXPECT_FALSE(data.Filtered());
  // The dataset outlives the module object in these tests, so a handler left in place could still
  // be called after its module is gone. Equal counts show that the refused records are visible
  // again.
  EXPECT_FALSE(static_cast<bool>(data.OnFilterRecord()));
  EXPECT_EQ(data.RecordCount(), data.StoredRecordCount());
}

TEST(MorvaldeFilterTest, EmptyDataSetAbortsAndLeavesNoFilter) {
  auto data = ModuleData({});
  RecordingReport report(data.get());
  SetReportParams(report, "0", "0");
  auto module = report::TMorvaldeClass().Create(report);
  EXPECT_THROW(module->ImprimirInterno(), host::EAbort);
  ExpectFilterRemoved(*data);
  EXPECT_TRUE(report.Sections().empty());
}

TEST(MorvaldeFilterTest, NothingAcceptedAbortsAndLeavesNoFilter) {
  // All older than the final age of 21, or born after the issue date.
  auto data = ModuleData({{100, 1, {.birth = D(2002, 6, 15)}},
                          {100, 2, {.birth = D(1980, 1, 1)}},
                          {101, 1, {.birth = D(2024, 6, 16)}}});
  RecordingReport report(data.get());
  SetReportParams(report, "0", "0");
  auto module = report::TMorvaldeClass().Create(report);
  // The records are aged 22 and 44 or not yet born, so none passes ages 0 to 21. A listing with
  // nothing left ends like one over an empty dataset: with EAbort and no section printed.
  EXPECT_THROW(module->ImprimirInterno(), host::EAbort);
  ExpectFilterRemoved(*data);
  EXPECT_TRUE(report.Sections().empty());
}

TEST(MorvaldeFilterTest, ModeThatIsNoIntegerFailsAndLeavesNoFilter) {
  auto data = ModuleData({{100, 1, {.birth = D(2014, 6, 15)}}});
  RecordingReport report(data.get());
  // Only the family-allowance mode is bad, and the single record is a child of 10 that would be
  // listed otherwise. The error must come through ImprimirInterno with its type and message
  // unchanged, and the filter must still be taken off on the way.
  SetReportParams(report, "x", "0");
  auto module = report::TMorvaldeClass().Create(report);
  ExpectFailure<host::EConvertError>([&] { module->ImprimirInterno(); },
                                     "'x' is not a valid integer value");
  ExpectFilterRemoved(*data);
  EXPECT_TRUE(report.Sections().empty());
}

// A small listing keeps exactly the dependents the rules above keep.
TEST(MorvaldeFilterTest, ListingKeepsTheAcceptedDependents) {
  const TDateTime issue = D(2024, 6, 15);
  struct ListedRow {
    bool kept;  // under pSomenteSF 1, pSomenteIR 1, ages 0..21
    ModuleRow row;
  };
  // The kept rows are dependents 1, 3, 6 and 8. Dependent 8, aged 21, sits on the edge of both the
  // window and the IR limit. Dependents 5 and 6 are both 18 and differ only in the start of the
  // range: 01/01/2024 puts the issue date inside, while a start on the issue date does not.
  const std::vector<ListedRow> listed = {
      {true, {100, 1, {.birth = D(2014, 6, 15), .parentesco = 3}}},
      {false, {100, 2, {.birth = D(2014, 6, 15), .parentesco = 11}}},  // SF relative below 14
      {true, {100, 3, {.birth = D(2010, 6, 15), .parentesco = 11}}},   // aged the SF limit
      {false, {100, 4, {.birth = D(2002, 6, 15)}}},                    // aged 22
      // Not an IR dependent on the issue date.
      {false,
       {101, 5, {.birth = D(2006, 6, 15), .ini_ir = D(2024, 1, 1), .fim_ir = D(2024, 12, 31)}}},
      {true, {101, 6, {.birth = D(2006, 6, 15), .ini_ir = issue, .fim_ir = D(2024, 12, 31)}}},
      {false, {101, 7, {.birth = D(2024, 6, 16)}}},                  // born after the issue date
      {true, {101, 8, {.birth = D(2003, 6, 15), .parentesco = 4}}},  // aged 21
  };

  std::vector<ModuleRow> rows;
  std::set<std::string> expected;
  for (const ListedRow& l : listed) {
    rows.push_back(l.row);
    // The same decision straight from the filter.
    FilterCase c{.what = "",
                 .kept = l.kept,
                 .dependent = l.row.data,
                 .sf = "1",
                 .ir = "1",
                 .ini = 0,
                 .fin = 21};
    // The modes and ages of this case repeat what SetReportParams(report, "1", "1") gives the
    // report. If one changes, the other has to follow, or the two decisions are no longer
    // comparable.
    EXPECT_EQ(RunFilter(c, true), l.kept) << "dependent " << l.row.dependent;
    if (l.kept) {
      // Built in the form of the recorded keys, such as "[1,100,3]". The leading 1 is the
      // CodigoEmpresa that ModuleData gives every row.
      expected.insert("[1," + std::to_string(l.row.contract) + "," +
                      std::to_string(l.row.dependent) + "]");
    }
  }

  for (const char* kind : {"1", "2"}) {
    SCOPED_TRACE(std::string("pTipo ") + kind);
    // Dataset, report and module are new for each kind, so the second listing cannot profit from
    // what the first one left behind.
    auto data = ModuleData(rows);
    RecordingReport report(data.get());
    SetReportParams(report, "1", "1");
    report.GetParams().SetValues("pTipo", kind);
    auto module = report::TMorvaldeClass().Create(report);
    module->ImprimirInterno();

    // With pTipo 2 the dependents are printed by section 8, with 1 by section 10. The loop below
    // looks at both and fails if a line comes from the section of the other kind.
    const int line_section = std::string(kind) == "2" ? 8 : 10;
    // A multiset, so that a dependent printed twice makes the comparison fail; a plain set would
    // hide the second line.
    std::multiset<std::string> printed;
    for (const RecordingReport::Printed& p : report.Sections()) {
      if (p.section == 8 || p.section == 10) {
        EXPECT_EQ(p.section, line_section) << p.keys;
        printed.insert(p.keys);
      }
    }
    EXPECT_EQ(printed, std::multiset<std::string>(expected.begin(), expected.end()));
    // After a listing that succeeds the filter must be gone as well, not only after an abort or an
    // error.
    ExpectFilterRemoved(*data);
  }
}

}  // namespace
