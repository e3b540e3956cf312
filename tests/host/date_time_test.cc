// Tests of dates: encoding and decoding, the short date format and its
// parsing, and the year arithmetic (IncYear, TimeStampAdd, TimeStampDiff).
#include "host/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "host/exceptions.h"

namespace {

using host::DecodeDate;
using host::EConvertError;
using host::EncodeDate;
using host::TDateTime;

// One hour as a fraction of a day, the unit of a TDateTime.
constexpr double kHour = 1.0 / 24.0;

// Labels a failing case with both the date and the raw number. The catch is needed because
// DateTimeToStr throws for values outside the calendar, and a label must not end the test.
std::string Show(TDateTime value) {
  try {
    return host::DateTimeToStr(value) + " (" + std::to_string(value) + ")";
  } catch (const EConvertError&) {
    return std::to_string(value);
  }
}

// Every test here starts and ends with the default short date format.
class HostDateTime : public ::testing::Test {
 protected:
  // The format is shared state that several tests change. Resetting it on both sides keeps a test
  // from depending on which one ran before it, even when that one failed midway.
  void SetUp() override { host::SetShortDateFormat("dd/mm/yyyy"); }
  void TearDown() override { host::SetShortDateFormat("dd/mm/yyyy"); }
};

// Day 0 is 30/12/1899 and earlier dates are negative. 1900 is not a leap year, so 1 March 1900 is
// 2 + 31 + 28 = 61. The first and last rows are the limits of the calendar, years 1 and 9999. Each
// row is checked in both directions.
TEST_F(HostDateTime, EncodeDateCountsDaysFrom30December1899) {
  struct Case {
    int year, month, day;
    double expected;
  };
  const Case cases[] = {
      {1899, 12, 30, 0},     {1899, 12, 31, 1},  {1900, 1, 1, 2},
      {1899, 12, 29, -1},    {1900, 3, 1, 61},   {2000, 2, 29, 36585},
      {2024, 12, 31, 45657}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + "/" + std::to_string(c.month) + "/" +
                 std::to_string(c.year));
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.expected);
    host::DateParts parts = DecodeDate(c.expected);
    EXPECT_EQ(parts.year, c.year);
    EXPECT_EQ(parts.month, c.month);
    EXPECT_EQ(parts.day, c.day);
  }
}

// Covers days past the end of the month, zero and too large parts, and years outside 1 to 9999.
// 1900 has no 29 February because a century is a leap year only when 400 divides it. EncodeDate
// reports the error by throwing, TryEncodeDate by returning false.
TEST_F(HostDateTime, EncodeDateRejectsImpossibleDates) {
  struct Case {
    int year, month, day;
  };
  const Case cases[] = {
      {2023, 2, 29}, {1900, 2, 29}, {2020, 2, 30}, {2020, 4, 31}, {2020, 13, 1}, {2020, 0, 1},
      {2020, 1, 0},  {2020, 1, 32}, {0, 1, 1},     {10000, 1, 1}, {-1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + "/" + std::to_string(c.month) + "/" +
                 std::to_string(c.year));
    EXPECT_THROW(EncodeDate(c.year, c.month, c.day), EConvertError);
    TDateTime untouched = 123;
    EXPECT_FALSE(host::TryEncodeDate(c.year, c.month, c.day, untouched));
  }
  EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
  EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
}

// Walks all 3652059 days from 01/01/0001 to 31/12/9999. Each day must encode back to the same
// number, and its day of the month must be one more than the previous or start again at 1, which
// catches a skipped or repeated day that a round trip alone might miss.
TEST_F(HostDateTime, EveryValidDayRoundTrips) {
  int mismatches = 0;
  // Zero lets the very first day, the 1st, pass the check for consecutive days.
  int previous_day = 0;
  for (std::int64_t day = -693593; day <= 2958465; ++day) {
    host::DateParts parts = DecodeDate(static_cast<double>(day));
    TDateTime back = 0;
    bool consecutive = parts.day == previous_day + 1 || parts.day == 1;
    if (!host::TryEncodeDate(parts.year, parts.month, parts.day, back) ||
        back != static_cast<double>(day) || !consecutive) {
      // Mismatches are all counted but only the first five are reported, so a broken conversion
      // doesn't print millions of lines.
      if (++mismatches <= 5) ADD_FAILURE() << "day " << day;
    }
    previous_day = parts.day;
  }
  EXPECT_EQ(mismatches, 0);
}

// The integral part, cut towards zero, gives the day, and the absolute fraction gives the time. So
// -1.25 is day -1, 29/12/1899, at a quarter of a day: 0.25 * 86400000 = 21600000 ms. By the same
// rule -0.5 and 0.5 are the same moment, noon on day 0.
TEST_F(HostDateTime, DecodeDateOfTimesAndDaysBeforeDayZero) {
  struct Case {
    TDateTime value;
    int year, month, day;
    long long ms;
  };
  const Case cases[] = {
      {0.5, 1899, 12, 30, 43200000},   {0.75, 1899, 12, 30, 64800000},
      {-1.25, 1899, 12, 29, 21600000},  // the day is the integral part, the time |fraction|
      {-0.5, 1899, 12, 30, 43200000},  {45657.999988425926, 2024, 12, 31, 86399000},
      {-693593.5, 1, 1, 1, 43200000},  {2958465.75, 9999, 12, 31, 64800000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    host::DateParts parts = DecodeDate(c.value);
    EXPECT_EQ(parts.year, c.year);
    EXPECT_EQ(parts.month, c.month);
    EXPECT_EQ(parts.day, c.day);
    EXPECT_EQ(host::TimeOfDayMs(c.value), c.ms);
  }
}

// The first two values are one day beyond each end of the calendar. The huge and non-finite ones
// can't be held in an integer day number, so they have to be refused before a conversion to one.
TEST_F(HostDateTime, ValuesOutsideTheValidDatesDoNotDecode) {
  const double cases[] = {
      -693594.0,
      2958466.0,
      1e300,
      -1e300,
      std::nan(""),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
  };
  for (double value : cases) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(host::IsValidDateTime(value));
    EXPECT_THROW(DecodeDate(value), EConvertError);
    EXPECT_THROW(host::TimeOfDayMs(value), EConvertError);
    EXPECT_THROW(host::DateOf(value), EConvertError);
    EXPECT_THROW(host::YearOf(value), EConvertError);
    EXPECT_THROW(host::StartOfTheYear(value), EConvertError);
    EXPECT_THROW(host::IncYear(value, 1), EConvertError);
    EXPECT_THROW(host::DateToStr(value), EConvertError);
    // The bad value is tried on each side, with the valid day 0 on the other, because both
    // arguments need the check.
    EXPECT_THROW(host::TimeStampDiff(host::kIntervalYear, value, 0), EConvertError);
    EXPECT_THROW(host::TimeStampDiff(host::kIntervalYear, 0, value), EConvertError);
  }
  // The first and last valid days, whatever their time of day.
  for (double value : {-693593.0, -693593.99, 0.0, 2958465.0, 2958465.99}) {
    // A time of day doesn't push a value out of range: -693593.99 still has the integral part
    // -693593, the first valid day.
    SCOPED_TRACE(value);
    EXPECT_TRUE(host::IsValidDateTime(value));
  }
}

TEST_F(HostDateTime, LeapYears) {
  EXPECT_TRUE(host::IsLeapYear(2024));
  EXPECT_TRUE(host::IsLeapYear(2000));
  EXPECT_TRUE(host::IsLeapYear(4));
  EXPECT_FALSE(host::IsLeapYear(2023));
  EXPECT_FALSE(host::IsLeapYear(1900));
  EXPECT_FALSE(host::IsLeapYear(2100));
}

// The time of day must not affect the result, even just before midnight, where rounding would
// carry 31/12/2024 into 2025. DateOf(-1.25) is -1 and not -2, since days before day 0 are cut
// towards zero and not down.
TEST_F(HostDateTime, StartOfTheYearDateOfYearOfInRange) {
  const TDateTime day = EncodeDate(2024, 7, 15);
  EXPECT_EQ(host::StartOfTheYear(day + 0.3), EncodeDate(2024, 1, 1));
  EXPECT_EQ(host::StartOfTheYear(EncodeDate(2024, 1, 1)), EncodeDate(2024, 1, 1));
  EXPECT_EQ(host::StartOfTheYear(EncodeDate(1, 6, 1)), EncodeDate(1, 1, 1));
  EXPECT_EQ(host::DateOf(day + 0.7), day);
  EXPECT_EQ(host::DateOf(-1.25), -1.0);
  EXPECT_EQ(host::YearOf(day + 0.999), 2024);
  EXPECT_EQ(host::YearOf(EncodeDate(2024, 12, 31) + 0.9999), 2024);
  EXPECT_EQ(host::YearOf(-1.25), 1899);

  EXPECT_TRUE(host::InRange(5, 1, 10));
  EXPECT_TRUE(host::InRange(1, 1, 10));
  EXPECT_TRUE(host::InRange(10, 1, 10));
  EXPECT_FALSE(host::InRange(0, 1, 10));
  EXPECT_FALSE(host::InRange(11, 1, 10));
  // Both bounds are inclusive, but they are not swapped when given in reverse, so a reversed range
  // contains nothing.
  EXPECT_FALSE(host::InRange(5, 10, 1));
  EXPECT_TRUE(host::InRange(day, EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31)));
}

// The accepted formats have day, month and a four-letter year once each, in various orders, with
// the same single separator between them and nothing before or after. A letter or digit does not
// count as a separator.
TEST_F(HostDateTime, ShortDateFormatSettings) {
  struct Case {
    const char* format;
    bool valid;
  };
  const Case cases[] = {
      {"dd/mm/yyyy", true},     {"d/m/yyyy", true},     {"mm/dd/yyyy", true},
      {"yyyy-mm-dd", true},     {"dd.mm.yyyy", true},   {"m-d-yyyy", true},
      {"yyyy/d/mm", true},      {"dd mm yyyy", true},   {"", false},
      {"dd/mm/yy", false},      {"dd/mm/yyyyy", false}, {"ddd/mm/yyyy", false},
      {"dd/mmm/yyyy", false},   {"dd/mm", false},       {"dd/mm/yyyy/", false},
      {"/dd/mm/yyyy", false},   {"dd//mm/yyyy", false}, {"dd/mm-yyyy", false},
      {"dd/dd/yyyy", false},    {"ddmmyyyy", false},    {"dd1mm1yyyy", false},
      {"dd/mm/yyyy dd", false}, {"d/m/y", false},       {"dd/mm/yyyy ", false},
      {"hh:nn", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Restored before each case, so that a rejected format is checked against a known earlier one.
    host::SetShortDateFormat("dd/mm/yyyy");
    if (c.valid) {
      EXPECT_NO_THROW(host::SetShortDateFormat(c.format));
      EXPECT_EQ(host::ShortDateFormat(), c.format);
    } else {
      // A rejected format must leave both the stored text and the parser as they were, so a date
      // in the old format has to parse still.
      EXPECT_THROW(host::SetShortDateFormat(c.format), EConvertError);
      EXPECT_EQ(host::ShortDateFormat(), "dd/mm/yyyy");
      EXPECT_EQ(host::StrToDateDef("31/12/2024", -1), EncodeDate(2024, 12, 31));
    }
  }
}

TEST_F(HostDateTime, StrToDateDefWithTheDefaultFormat) {
  // A default that no valid case here produces. Zero would not do, since 30/12/1899 parses to 0.
  const double kNone = -99;
  struct Case {
    const char* text;
    double expected;
  };
  // One or two digits are taken for day and month, but the year needs exactly four, so 01/01/20 is
  // refused and not given a century. Blanks are allowed around the whole text but not inside it,
  // and a trailing time is refused.
  const Case cases[] = {
      {"31/12/2024", EncodeDate(2024, 12, 31)},
      {"1/2/2024", EncodeDate(2024, 2, 1)},
      {"01/02/2024", EncodeDate(2024, 2, 1)},
      {"  01/02/2024  ", EncodeDate(2024, 2, 1)},
      {"29/02/2024", EncodeDate(2024, 2, 29)},
      {"01/01/0001", EncodeDate(1, 1, 1)},
      {"31/12/9999", EncodeDate(9999, 12, 31)},
      {"30/12/1899", 0},
      {"31/02/2020", kNone},
      {"29/02/2023", kNone},
      {"29/02/1900", kNone},
      {"31/04/2024", kNone},
      {"00/01/2020", kNone},
      {"01/00/2020", kNone},
      {"01/13/2020", kNone},
      {"01/01/0000", kNone},
      {"01/01/20", kNone},
      {"01/01/02020", kNone},
      {"001/01/2020", kNone},
      {"01/001/2020", kNone},
      {"01-01-2020", kNone},
      {"01/01-2020", kNone},
      {"01/01/2020/", kNone},
      {"01/01/2020 10:00", kNone},
      {"+1/01/2020", kNone},
      {"1 /01/2020", kNone},
      {"/01/2020", kNone},
      {"01//2020", kNone},
      {"//", kNone},
      {"", kNone},
      {"   ", kNone},
      {"abc", kNone},
      {"2024-12-31", kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    EXPECT_EQ(host::StrToDateDef(c.text, kNone), c.expected);
    if (c.expected == kNone) {
      try {
        host::StrToDate(c.text);
        // Reached only if StrToDate returns; being non-fatal, it lets the remaining cases run.
        ADD_FAILURE() << "StrToDate accepted it";
      } catch (const EConvertError& e) {
        // The message quotes the text as it was passed, with its blanks, so a text of three blanks
        // appears untrimmed between the quotes.
        EXPECT_EQ(e.Message(), std::string("'") + c.text + "' is not a valid date");
      }
    } else {
      EXPECT_EQ(host::StrToDate(c.text), c.expected);
    }
  }
}

// The parts are read strictly in the order of the format. 31/12/2024 under mm/dd/yyyy is month 31
// and fails; day and month are not swapped to make it fit. The number of letters doesn't bind the
// input: yyyy-mm-dd also reads 2024-1-5. With a blank as separator, the outer blanks are still
// trimmed first.
TEST_F(HostDateTime, StrToDateDefFollowsTheFormatsOrderAndSeparator) {
  const double kNone = -99;
  const TDateTime eve = EncodeDate(2024, 12, 31);
  struct Case {
    const char* format;
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"mm/dd/yyyy", "12/31/2024", eve},
      {"mm/dd/yyyy", "31/12/2024", kNone},
      {"m/d/yyyy", "12/31/2024", eve},
      {"yyyy-mm-dd", "2024-12-31", eve},
      {"yyyy-mm-dd", "2024-1-5", EncodeDate(2024, 1, 5)},
      {"yyyy-mm-dd", "31-12-2024", kNone},
      {"yyyy-mm-dd", "2024/12/31", kNone},
      {"dd.mm.yyyy", "31.12.2024", eve},
      {"dd.mm.yyyy", "31/12/2024", kNone},
      {"d/m/yyyy", "31/12/2024", eve},
      {"dd mm yyyy", " 31 12 2024 ", eve},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " '" + c.text + "'");
    host::SetShortDateFormat(c.format);
    EXPECT_EQ(host::StrToDateDef(c.text, kNone), c.expected);
  }
}

// DateTimeToStr leaves the time out at exact midnight and otherwise adds hours, minutes and
// seconds. 13.5 hours plus 7 seconds gives 13:30:07. Here the number of letters does count: dd
// pads to two digits and d does not, while the year always has four, as in 0005.
TEST_F(HostDateTime, DateToStrAndDateTimeToStr) {
  struct Case {
    const char* format;
    TDateTime value;
    const char* date;
    const char* date_time;
  };
  const TDateTime feb1 = EncodeDate(2024, 2, 1);
  const Case cases[] = {
      {"dd/mm/yyyy", feb1, "01/02/2024", "01/02/2024"},
      {"dd/mm/yyyy", feb1 + 0.5, "01/02/2024", "01/02/2024 12:00:00"},
      {"dd/mm/yyyy", feb1 + 13.5 * kHour + 7.0 / 86400, "01/02/2024", "01/02/2024 13:30:07"},
      {"dd/mm/yyyy", feb1 + 86399.0 / 86400, "01/02/2024", "01/02/2024 23:59:59"},
      {"dd/mm/yyyy", EncodeDate(5, 1, 9), "09/01/0005", "09/01/0005"},
      {"dd/mm/yyyy", -1.25, "29/12/1899", "29/12/1899 06:00:00"},
      {"d/m/yyyy", feb1, "1/2/2024", "1/2/2024"},
      {"mm/dd/yyyy", feb1, "02/01/2024", "02/01/2024"},
      {"yyyy-mm-dd", EncodeDate(2024, 12, 31), "2024-12-31", "2024-12-31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.date_time);
    host::SetShortDateFormat(c.format);
    EXPECT_EQ(host::DateToStr(c.value), c.date);
    EXPECT_EQ(host::DateTimeToStr(c.value), c.date_time);
    // Printing and reading back under the same format must return the day without its time.
    EXPECT_EQ(host::StrToDateDef(host::DateToStr(c.value), -99), host::DateOf(c.value));
  }
}

// A 29 February that doesn't exist in the target year becomes the 28th, so 80 years from 2020
// lands on 28/02/2100. The reverse doesn't happen: 28/02/2021 less one year stays on the 28th
// although 2020 has a 29th.
TEST_F(HostDateTime, IncYearKeepsMonthDayAndTime) {
  struct Case {
    TDateTime from;
    int years;
    TDateTime expected;
  };
  const TDateTime leap_day = EncodeDate(2020, 2, 29);
  // Crossing day 0 turns the sign of the time's fraction. From -1.25, 29/12/1899 06:00, one year
  // leads to 364.25; simply adding 365 days would give 363.75, which is 28/12/1900 18:00.
  const Case cases[] = {
      {EncodeDate(2020, 6, 15) + 10.5 * kHour, 1, EncodeDate(2021, 6, 15) + 10.5 * kHour},
      {EncodeDate(2020, 6, 15), 0, EncodeDate(2020, 6, 15)},
      {EncodeDate(2020, 6, 15), -20, EncodeDate(2000, 6, 15)},
      {leap_day, 1, EncodeDate(2021, 2, 28)},
      {leap_day + 18 * kHour, 1, EncodeDate(2021, 2, 28) + 18 * kHour},
      {leap_day, 4, EncodeDate(2024, 2, 29)},
      {leap_day, -1, EncodeDate(2019, 2, 28)},
      {leap_day, 80, EncodeDate(2100, 2, 28)},
      {EncodeDate(2021, 2, 28), -1, EncodeDate(2020, 2, 28)},
      {EncodeDate(2019, 3, 1), 1, EncodeDate(2020, 3, 1)},
      {EncodeDate(2024, 12, 31), 1, EncodeDate(2025, 12, 31)},
      {-1.25, 1, 364.25},  // 29/12/1899 06:00 to 29/12/1900 06:00
      {364.25, -1, -1.25},
      {EncodeDate(9998, 12, 31) + 0.5, 1, EncodeDate(9999, 12, 31) + 0.5},
      {EncodeDate(2, 1, 1), -1, EncodeDate(1, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.from) + " + " + std::to_string(c.years));
    // The fractions come from sums of doubles and may differ in the last bits; 1e-9 of a day is
    // under a tenth of a millisecond.
    EXPECT_NEAR(host::IncYear(c.from, c.years), c.expected, 1e-9);
    // TimeStampAdd must agree with IncYear, but it takes the count before the date.
    EXPECT_NEAR(host::TimeStampAdd(host::kIntervalYear, c.years, c.from), c.expected, 1e-9);
  }
  // Without a count, IncYear adds one year.
  EXPECT_EQ(host::IncYear(EncodeDate(2020, 6, 15)), EncodeDate(2021, 6, 15));
}

// The result is held to the same calendar as the input: 2000 + 8000 is year 10000, one too far.
// The largest and smallest int must end in the same error, so adding them to the year must not be
// allowed to overflow.
TEST_F(HostDateTime, YearArithmeticOutsideTheValidDatesFails) {
  EXPECT_THROW(host::IncYear(EncodeDate(9999, 12, 31), 1), EConvertError);
  EXPECT_THROW(host::IncYear(EncodeDate(1, 1, 1), -1), EConvertError);
  EXPECT_THROW(host::IncYear(EncodeDate(2000, 1, 1), std::numeric_limits<int>::max()),
               EConvertError);
  EXPECT_THROW(host::IncYear(EncodeDate(2000, 1, 1), std::numeric_limits<int>::min()),
               EConvertError);
  EXPECT_THROW(host::TimeStampAdd(host::kIntervalYear, 8000, EncodeDate(2000, 1, 1)),
               EConvertError);
}

// The dates are valid in every call, so it is the interval kind alone that has to cause the error.
TEST_F(HostDateTime, OnlyTheYearIntervalIsSupported) {
  for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 9, -8}) {
    SCOPED_TRACE(kind);
    EXPECT_THROW(host::TimeStampAdd(kind, 1, EncodeDate(2020, 1, 1)), EConvertError);
    EXPECT_THROW(host::TimeStampDiff(kind, EncodeDate(2020, 1, 1), EncodeDate(2021, 1, 1)),
                 EConvertError);
  }
}

// A year counts once the same month, day and time of day are reached again: from 15/06/1990,
// 14/06/2020 gives 29 and 15/06/2020 gives 30. Going backwards gives the forward count with its
// sign changed.
TEST_F(HostDateTime, TimeStampDiffCountsCompletedYears) {
  struct Case {
    const char* what;
    int expected;
    TDateTime from;
    TDateTime to;
  };
  const TDateTime born = EncodeDate(1990, 6, 15);
  const TDateTime leap_born = EncodeDate(2020, 2, 29);
  // A 29 February birthday completes its year on 1 March in common years. This is not the inverse
  // of IncYear, which takes 29/02/2020 to 28/02/2021, a date that still counts as 0 years here.
  // Subtracting raw values would also go wrong across day 0: from -1.5, noon on 29/12/1899, the
  // year is complete at 364.5, noon on 29/12/1900, and not at 364.25.
  const Case cases[] = {
      {"same day", 0, born, born},
      {"one year", 1, EncodeDate(2000, 1, 1), EncodeDate(2001, 1, 1)},
      {"last day of the year", 0, EncodeDate(2000, 1, 1), EncodeDate(2000, 12, 31)},
      {"day before the birthday", 29, born, EncodeDate(2020, 6, 14)},
      {"on the birthday", 30, born, EncodeDate(2020, 6, 15)},
      {"day after the birthday", 30, born, EncodeDate(2020, 6, 16)},
      {"earlier month", 29, born, EncodeDate(2020, 5, 31)},
      {"birthday, earlier hour", 29, born + 12 * kHour, EncodeDate(2020, 6, 15) + 11 * kHour},
      {"birthday, same hour", 30, born + 12 * kHour, EncodeDate(2020, 6, 15) + 12 * kHour},
      {"29/02 on 28/02", 0, leap_born, EncodeDate(2021, 2, 28)},
      {"29/02 on 01/03", 1, leap_born, EncodeDate(2021, 3, 1)},
      {"29/02 on 28/02 of a leap year", 3, leap_born, EncodeDate(2024, 2, 28)},
      {"29/02 on 29/02", 4, leap_born, EncodeDate(2024, 2, 29)},
      {"backwards, one year", -1, EncodeDate(2001, 1, 1), EncodeDate(2000, 1, 1)},
      {"backwards, not a year", 0, EncodeDate(2000, 12, 31), EncodeDate(2000, 1, 1)},
      {"backwards, 29 completed", -29, EncodeDate(2020, 6, 15), EncodeDate(1990, 6, 16)},
      {"backwards, 30 completed", -30, EncodeDate(2020, 6, 15), born},
      {"backwards from 01/03 to 29/02", -1, EncodeDate(2021, 3, 1), leap_born},
      {"backwards from 28/02 to 29/02", 0, EncodeDate(2021, 2, 28), leap_born},
      {"the whole range", 9998, EncodeDate(1, 1, 1), EncodeDate(9999, 12, 31)},
      // Before day 0 the time of day is the fraction's absolute value, so
      // -1.5 (29/12/1899 12:00) comes after -1.25 (29/12/1899 06:00).
      {"same day before day 0, forwards", 0, -1.25, -1.5},
      {"same day before day 0, backwards", 0, -1.5, -1.25},
      {"across day 0, earlier hour", 0, -1.5, 364.25},
      {"across day 0, same hour", 1, -1.5, 364.5},
      {"across day 0, backwards", 0, 364.25, -1.5},
      {"across day 0, backwards, same hour", -1, 364.5, -1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + Show(c.from) + " to " + Show(c.to));
    EXPECT_EQ(host::TimeStampDiff(host::kIntervalYear, c.from, c.to), c.expected);
  }
}

}  // namespace
