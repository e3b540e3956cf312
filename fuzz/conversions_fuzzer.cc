// Fuzz target: the text-to-number and text-to-date conversions and the date
// arithmetic of the framework.
//
// The first byte picks the short date format of the run; the rest gives an
// integer text, a date text and a few date-time values with year counts.
// Each conversion is checked against a plain reference of the rules in
// host/text.h and host/date_time.h, and the arithmetic against the
// properties its callers rely on. The framework's exceptions are allowed
// where a value is out of range; any other exception escapes and is a
// finding, as is a failed check (abort).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/text.h"
#include "tests/support/fuzz_check.h"

namespace {

struct Format {
  const char* text;
  char separator;
  char order[3];
};

constexpr Format kFormats[] = {
    {"dd/mm/yyyy", '/', {'d', 'm', 'y'}},
    {"mm/dd/yyyy", '/', {'m', 'd', 'y'}},
    {"yyyy-mm-dd", '-', {'y', 'm', 'd'}},
    {"d.m.yyyy", '.', {'d', 'm', 'y'}},
};

// Leading blanks, an optional sign, at least one digit and nothing else.
bool ReferenceInteger(std::string_view text, __int128& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    if (value < (__int128{1} << 80)) value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  return true;
}

void CheckIntegers(std::string_view text) {
  __int128 expected = 0;
  const bool is_integer = ReferenceInteger(text, expected);
  const bool fits32 = is_integer && expected >= std::numeric_limits<std::int32_t>::min() &&
                      expected <= std::numeric_limits<std::int32_t>::max();
  const bool fits64 = is_integer && expected >= std::numeric_limits<std::int64_t>::min() &&
                      expected <= std::numeric_limits<std::int64_t>::max();

  std::int64_t large = 0;
  FUZZ_CHECK(host::TryStrToInt64(text, large) == fits64, text);
  if (fits64) FUZZ_CHECK(large == static_cast<std::int64_t>(expected), text);

  const std::int32_t a = host::StrToIntDef(text, 7);
  const std::int32_t b = host::StrToIntDef(text, -7);
  if (fits32) {
    FUZZ_CHECK(a == static_cast<std::int32_t>(expected) && b == a, text);
    FUZZ_CHECK(host::StrToInt(text) == a, text);
    FUZZ_CHECK(host::StrToInt(host::IntToStr(a)) == a, text);
  } else {
    FUZZ_CHECK(a == 7 && b == -7, text);
    bool raised = false;
    try {
      host::StrToInt(text);
    } catch (const host::EConvertError&) {
      raised = true;
    }
    FUZZ_CHECK(raised, text);
  }
}

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool Digits(std::string_view text, std::size_t min, std::size_t max, int& value) {
  if (text.size() < min || text.size() > max) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// The date the text stands for in `format`, or false.
bool ReferenceDate(std::string_view text, const Format& format, host::DateParts& date) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string_view parts[3];
  for (int k = 0; k < 3; ++k) {
    std::size_t cut = text.find(format.separator);
    if (k < 2 && cut == std::string_view::npos) return false;
    if (k == 2 && cut != std::string_view::npos) return false;
    parts[k] = text.substr(0, cut);
    text.remove_prefix(k < 2 ? cut + 1 : text.size());
  }
  for (int k = 0; k < 3; ++k) {
    bool ok = format.order[k] == 'd'   ? Digits(parts[k], 1, 2, date.day)
              : format.order[k] == 'm' ? Digits(parts[k], 1, 2, date.month)
                                       : Digits(parts[k], 4, 4, date.year);
    if (!ok) return false;
  }
  return date.year >= 1 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
         date.day <= DaysIn(date.year, date.month);
}

void CheckDates(std::string_view text, const Format& format) {
  host::DateParts expected{};
  const bool is_date = ReferenceDate(text, format, expected);
  const host::TDateTime fallback = -123456.5;
  const host::TDateTime parsed = host::StrToDateDef(text, fallback);
  if (!is_date) {
    FUZZ_CHECK(parsed == fallback, text);
    bool raised = false;
    try {
      host::StrToDate(text);
    } catch (const host::EConvertError&) {
      raised = true;
    }
    FUZZ_CHECK(raised, text);
    return;
  }
  FUZZ_CHECK(parsed == std::trunc(parsed), text);
  FUZZ_CHECK(host::StrToDate(text) == parsed, text);
  const host::DateParts got = host::DecodeDate(parsed);
  FUZZ_CHECK(got.year == expected.year && got.month == expected.month && got.day == expected.day,
             text);
  // A date that parses prints back to a text that parses to the same date.
  const std::string printed = host::DateToStr(parsed);
  FUZZ_CHECK(host::StrToDate(printed) == parsed, printed);
  FUZZ_CHECK(host::DateTimeToStr(parsed) == printed, printed);
}

// A date-time from the input: raw bits (NaN, infinities, huge values), a day
// near or beyond the valid range, or one near day 0 where the sign of the
// value flips the meaning of its fraction.
host::TDateTime ConsumeDateTime(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: {
      const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
      double value;
      static_assert(sizeof value == sizeof bits);
      __builtin_memcpy(&value, &bits, sizeof value);
      return value;
    }
    case 1: {
      const auto day = in.ConsumeIntegralInRange<std::int64_t>(-693600, 2958470);
      const auto ms = in.ConsumeIntegralInRange<std::int64_t>(0, 86399999);
      const double time = static_cast<double>(ms) / 86400000.0;
      return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
    }
    case 2:
      return in.ConsumeFloatingPointInRange<double>(-3.0, 3.0);
    default: {
      host::TDateTime value = 0;
      const int year = in.ConsumeIntegralInRange(0, 10000);
      const int month = in.ConsumeIntegralInRange(0, 13);
      const int day = in.ConsumeIntegralInRange(0, 32);
      if (!host::TryEncodeDate(year, month, day, value)) return year;
      return value + static_cast<double>(in.ConsumeIntegralInRange(0, 86399999)) / 86400000.0;
    }
  }
}

int ConsumeYears(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? in.ConsumeIntegralInRange(-200, 200) : in.ConsumeIntegral<int>();
}

// A value's place in time: its day, then its time of day.
std::tuple<double, long long> Moment(host::TDateTime value) {
  return {host::DateOf(value), host::TimeOfDayMs(value)};
}

bool IsFebruary29(host::TDateTime value) {
  const host::DateParts parts = host::DecodeDate(value);
  return parts.month == 2 && parts.day == 29;
}

void CheckArithmetic(host::TDateTime from, host::TDateTime to, int years, int kind) {
  // Any value that can be printed prints as its day.
  try {
    const std::string printed = host::DateToStr(from);
    FUZZ_CHECK(host::StrToDate(printed) == host::DateOf(from), printed);
  } catch (const host::EConvertError&) {
  }
  try {
    // No years: the same moment.
    FUZZ_CHECK(Moment(host::IncYear(from, 0)) == Moment(from), host::DateTimeToStr(from));
  } catch (const host::EConvertError&) {
  }
  try {
    const int diff = host::TimeStampDiff(host::kIntervalYear, from, to);
    FUZZ_CHECK(host::TimeStampDiff(host::kIntervalYear, to, from) == -diff,
               host::DateTimeToStr(from));
    FUZZ_CHECK(host::TimeStampDiff(host::kIntervalYear, from, from) == 0,
               host::DateTimeToStr(from));
    if (Moment(from) <= Moment(to)) {
      FUZZ_CHECK(diff >= 0, host::DateTimeToStr(from));
      // `diff` completed years fit between the two moments; one more does
      // not, unless 29 February moved back to the 28th.
      FUZZ_CHECK(Moment(host::IncYear(from, diff)) <= Moment(to), host::DateTimeToStr(from));
      try {
        if (!IsFebruary29(from)) {
          FUZZ_CHECK(Moment(host::IncYear(from, diff + 1)) > Moment(to), host::DateTimeToStr(from));
        }
      } catch (const host::EConvertError&) {
      }
    }
  } catch (const host::EConvertError&) {
  }
  try {
    const host::TDateTime moved = host::TimeStampAdd(kind, years, from);
    FUZZ_CHECK(kind == host::kIntervalYear, "TimeStampAdd took another kind");
    FUZZ_CHECK(moved == host::IncYear(from, years), host::DateTimeToStr(from));
    const host::DateParts a = host::DecodeDate(from);
    const host::DateParts b = host::DecodeDate(moved);
    FUZZ_CHECK(static_cast<long long>(b.year) == static_cast<long long>(a.year) + years,
               host::DateTimeToStr(moved));
    FUZZ_CHECK(b.month == a.month, host::DateTimeToStr(moved));
    FUZZ_CHECK(b.day == a.day || (a.month == 2 && a.day == 29 && b.day == 28),
               host::DateTimeToStr(moved));
    FUZZ_CHECK(host::TimeOfDayMs(moved) == host::TimeOfDayMs(from), host::DateTimeToStr(moved));
  } catch (const host::EConvertError&) {
  }
  try {
    host::YearOf(from);
    host::StartOfTheYear(from);
    host::TimeStampDiff(kind, from, to);
  } catch (const host::EConvertError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Every run sets the format it uses, so nothing needs restoring.
  const Format& format = kFormats[data[0] % 4];
  host::SetShortDateFormat(format.text);
  FuzzedDataProvider in(data + 1, size - 1);

  CheckIntegers(in.ConsumeRandomLengthString(48));
  CheckDates(in.ConsumeRandomLengthString(48), format);

  const host::TDateTime from = ConsumeDateTime(in);
  const host::TDateTime to = ConsumeDateTime(in);
  const int years = ConsumeYears(in);
  const int kind = in.ConsumeBool() ? host::kIntervalYear : in.ConsumeIntegral<int>();
  CheckArithmetic(from, to, years, kind);
  return 0;
}
