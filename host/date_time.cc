/*
 * Turns day counts held in a double into civil dates and back, reads and prints dates in a
 * process-wide format, and does whole-year arithmetic. A value is taken apart by DayOf, which
 * checks the range before truncating, then by CivilDate and PartsOf; DayNumber and, where a time
 * is kept, Combine put results together again. SetShortDateFormat turns a format text into the one
 * object CurrentFormat holds, and parsing and printing both walk its field order. That object is
 * shared without a lock, so set the format before other threads parse or print.
 */
#include "host/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "host/exceptions.h"

namespace host {

namespace {

namespace chrono = std::chrono;

// Day 0 of the TDateTime scale; the calendar itself (proleptic Gregorian)
// is the standard library's.
constexpr chrono::sys_days kDayZero = chrono::year{1899} / chrono::December / 30;

// Dates before day 0 give negative numbers: 29/12/1899 is -1. The date must exist, because
// sys_days rolls an impossible day into the next month, so callers test ok() first.
constexpr std::int64_t DayNumber(chrono::year_month_day date) {
  return (chrono::sys_days(date) - kDayZero).count();
}

constexpr chrono::year_month_day CivilDate(std::int64_t day_number) {
  return chrono::year_month_day(kDayZero + chrono::days(day_number));
}

// Day numbers of the first and last valid dates.
constexpr std::int64_t kFirstDay = DayNumber(chrono::year{1} / chrono::January / 1);
constexpr std::int64_t kLastDay = DayNumber(chrono::year{9999} / chrono::December / 31);
// Pins the scale at compile time: moving kDayZero by one day would shift both numbers and stop the
// build.
static_assert(kFirstDay == -693593 && kLastDay == 2958465);
constexpr long long kMsPerDay = 86400000;

DateParts PartsOf(chrono::year_month_day date) {
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day()))};
}

// The day number of a value, checked to be a valid date.
std::int64_t DayOf(TDateTime value) {
  // Must come before the cast below: converting NaN, an infinity or a huge double to an integer is
  // undefined behaviour.
  if (!IsValidDateTime(value)) {
    throw EConvertError("Invalid date-time value " + std::to_string(value));
  }
  // Truncation goes toward zero, as the sign convention needs: -1.25 is day -1, where floor would
  // give -2.
  return static_cast<std::int64_t>(std::trunc(value));
}

// Inverse of DayOf and MsOfDay. Before day 0 the time is subtracted, so day -1 with 21600000 ms
// (06:00) becomes -1 - 0.25 = -1.25.
TDateTime Combine(std::int64_t day, long long ms) {
  double time = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
  return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

struct DateFormat {
  std::string text = "dd/mm/yyyy";
  char separator = '/';
  // Which field comes first, second, third: 'd', 'm' or 'y'.
  char order[3] = {'d', 'm', 'y'};
  bool pad_day = true;
  bool pad_month = true;
};

DateFormat& CurrentFormat() {
  static DateFormat format;
  return format;
}

// Reads a field, then a separator, until the text ends, and writes `out` only on success.
// "yyyy-m-dd" gives the order y, m, d, the separator '-', a padded day and an unpadded month.
bool ParseFormat(std::string_view text, DateFormat& out) {
  DateFormat format;
  format.text = std::string(text);
  int fields = 0;
  bool have[3] = {false, false, false};  // d, m, y
  bool have_separator = false;
  std::size_t i = 0;
  while (i < text.size()) {
    // Setting this bit folds ASCII capitals to lower case, so "DD/MM/YYYY" is accepted too.
    char c = static_cast<char>(text[i] | 0x20);
    if (c == 'd' || c == 'm' || c == 'y') {
      std::size_t run = 0;
      while (i + run < text.size() && static_cast<char>(text[i + run] | 0x20) == c) ++run;
      int slot = c == 'd' ? 0 : c == 'm' ? 1 : 2;
      if (have[slot] || fields == 3) return false;
      if (c == 'y' ? run != 4 : run > 2) return false;
      if (c == 'd') format.pad_day = run == 2;
      if (c == 'm') format.pad_month = run == 2;
      have[slot] = true;
      format.order[fields++] = c;
      i += run;
      // The first two fields need a separator after them, so "dd/mm" fails here; "dd/mm/" gets
      // through and fails the count of fields after the loop.
      if (fields < 3) {
        if (i >= text.size()) return false;
        char sep = text[i];
        if ((sep >= '0' && sep <= '9') || (sep | 0x20) == 'd' || (sep | 0x20) == 'm' ||
            (sep | 0x20) == 'y') {
          return false;
        }
        // One character is stored for both gaps, so "dd/mm-yyyy" is refused.
        if (have_separator && sep != format.separator) return false;
        format.separator = sep;
        have_separator = true;
        ++i;
      }
    } else {
      return false;
    }
  }
  if (fields != 3) return false;
  out = format;
  return true;
}

// Accepts digits only, with no sign or blanks. `value` may hold a partial number after a failure.
// Callers allow at most 4 digits, so the sum cannot overflow.
bool ParseNumber(std::string_view text, std::size_t min_digits, std::size_t max_digits,
                 int& value) {
  if (text.size() < min_digits || text.size() > max_digits) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

std::string Padded(int value, bool pad) {
  std::string text = std::to_string(value);
  if (pad && text.size() < 2) text.insert(0, "0");
  return text;
}

}  // namespace

bool IsValidDateTime(TDateTime value) {
  // The bounds are a whole day wide of the limits and exclusive, because time moves away from zero
  // on both sides: -693593.75 is 18:00 on 01/01/0001. NaN fails both comparisons.
  return value > static_cast<double>(kFirstDay - 1) && value < static_cast<double>(kLastDay + 1);
}

// The remainder takes the sign of `year`, so the year asked about stays within 1201 to 1999: -1
// becomes 1599, and 2000 becomes 1600.
bool IsLeapYear(int year) {
  // Any int: the rule repeats every 400 years, and chrono's years stop at
  // +-32767.
  return chrono::year(1600 + year % 400).is_leap();
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  // Checked before the chrono types hold them: those keep only a narrow
  // range of values faithfully.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  const chrono::year_month_day date(chrono::year(year), chrono::month(static_cast<unsigned>(month)),
                                    chrono::day(static_cast<unsigned>(day)));
  // Catches days that pass the range check but not the calendar, such as 31 April or 29 February
  // 2023. `result` is left untouched on failure.
  if (!date.ok()) return false;
  result = static_cast<double>(DayNumber(date));
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) {
    throw EConvertError("Invalid date " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                        std::to_string(day));
  }
  return result;
}

DateParts DecodeDate(TDateTime value) { return PartsOf(CivilDate(DayOf(value))); }

namespace {

// The time of day of `value`, whose day number is `day`, in milliseconds.
long long MsOfDay(TDateTime value, std::int64_t day) {
  long long ms =
      std::llround(std::fabs(value - static_cast<double>(day)) * static_cast<double>(kMsPerDay));
  // The last half millisecond of a day rounds up to 86400000. The day number is already fixed, so
  // the time is held at 23:59:59.999 instead of becoming 24:00.
  return ms >= kMsPerDay ? kMsPerDay - 1 : ms;
}

}  // namespace

long long TimeOfDayMs(TDateTime value) { return MsOfDay(value, DayOf(value)); }

void SetShortDateFormat(std::string_view format) {
  DateFormat parsed;
  if (!ParseFormat(format, parsed)) {
    throw EConvertError("'" + std::string(format) +
                        "' is not a valid short date format (use d or dd, m or mm and yyyy "
                        "joined by one separator, such as dd/mm/yyyy)");
  }
  CurrentFormat() = parsed;
}

// The reference is to the live setting, so a later SetShortDateFormat changes the text it shows.
const std::string& ShortDateFormat() { return CurrentFormat().text; }

TDateTime StrToDateDef(std::string_view text, TDateTime fallback) {
  const DateFormat& format = CurrentFormat();
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string_view parts[3];
  for (int k = 0; k < 3; ++k) {
    // The third part takes whatever is left, so a surplus separator, as in "01/02/2024/5", lands
    // in it and fails as a number.
    std::size_t cut = k < 2 ? text.find(format.separator) : text.size();
    if (cut == std::string_view::npos) return fallback;
    parts[k] = text.substr(0, cut);
    text.remove_prefix(k < 2 ? cut + 1 : cut);
  }
  int day = 0, month = 0, year = 0;
  // The padding flags play no part in reading: under the default format "7/3/2024" and
  // "07/03/2024" give the same date.
  for (int k = 0; k < 3; ++k) {
    bool ok = format.order[k] == 'd'   ? ParseNumber(parts[k], 1, 2, day)
              : format.order[k] == 'm' ? ParseNumber(parts[k], 1, 2, month)
                                       : ParseNumber(parts[k], 4, 4, year);
    if (!ok) return fallback;
  }
  TDateTime result = 0;
  return TryEncodeDate(year, month, day, result) ? result : fallback;
}

TDateTime StrToDate(std::string_view text) {
  // NaN can serve as the failure mark because a parsed date is a whole number; 0 could not, being
  // a date itself.
  TDateTime result = StrToDateDef(text, std::nan(""));
  if (std::isnan(result)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid date");
  }
  return result;
}

std::string DateToStr(TDateTime value) {
  const DateFormat& format = CurrentFormat();
  DateParts parts = DecodeDate(value);
  std::string text;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) text += format.separator;
    switch (format.order[k]) {
      case 'd':
        text += Padded(parts.day, format.pad_day);
        break;
      case 'm':
        text += Padded(parts.month, format.pad_month);
        break;
      default: {
        std::string year = std::to_string(parts.year);
        // Pads the year to four digits, which StrToDateDef insists on: year 33 prints as "0033".
        text += std::string(year.size() < 4 ? 4 - year.size() : 0, '0') + year;
      }
    }
  }
  return text;
}

std::string DateTimeToStr(TDateTime value) {
  std::string text = DateToStr(value);
  long long ms = TimeOfDayMs(value);
  // Seconds are cut, not rounded: 45296789 ms prints as 12:34:56, and 500 ms prints as 00:00:00
  // since the test is on milliseconds.
  if (ms != 0) {
    long long seconds = ms / 1000;
    text += " " + Padded(static_cast<int>(seconds / 3600), true) + ":" +
            Padded(static_cast<int>(seconds / 60 % 60), true) + ":" +
            Padded(static_cast<int>(seconds % 60), true);
  }
  return text;
}

TDateTime StartOfTheYear(TDateTime value) {
  return static_cast<double>(DayNumber(CivilDate(DayOf(value)).year() / chrono::January / 1));
}

TDateTime DateOf(TDateTime value) { return static_cast<double>(DayOf(value)); }

int YearOf(TDateTime value) { return static_cast<int>(CivilDate(DayOf(value)).year()); }

TDateTime IncYear(TDateTime value, int years) {
  const chrono::year_month_day date = CivilDate(DayOf(value));
  const long long ms = TimeOfDayMs(value);
  // Added in long long, so an extreme `years` cannot overflow, and range-checked before chrono's
  // narrower year type holds it.
  const long long year = static_cast<long long>(static_cast<int>(date.year())) + years;
  if (year < 1 || year > 9999) {
    throw EConvertError("Date out of range: year " + std::to_string(year));
  }
  chrono::year_month_day moved = date + chrono::years(year - static_cast<int>(date.year()));
  // 29 February of a common year: the last day of that February.
  if (!moved.ok()) moved = moved.year() / moved.month() / chrono::last;
  // Rebuilt from day and time because the fraction changes sign across day 0: -1.25 plus one year
  // is 29/12/1900 06:00, which is 364.25.
  return Combine(DayNumber(moved), ms);
}

int TimeStampDiff(int kind, TDateTime from, TDateTime to) {
  if (kind != kIntervalYear) {
    throw EConvertError("Unsupported interval kind " + std::to_string(kind));
  }
  // Which comes first is decided by day and time of day, not by the raw
  // numbers: before day 0 a larger fraction is a later time (-1.5 is
  // 29/12/1899 12:00, after -1.25 at 06:00).
  // Each value is checked, split and decoded once: the record filter asks
  // two ages of every dependent.
  std::int64_t from_day = DayOf(from);
  std::int64_t to_day = DayOf(to);
  long long from_ms = MsOfDay(from, from_day);
  long long to_ms = MsOfDay(to, to_day);
  int sign = 1;
  if (std::make_tuple(from_day, from_ms) > std::make_tuple(to_day, to_ms)) {
    std::swap(from_day, to_day);
    std::swap(from_ms, to_ms);
    sign = -1;
  }
  const DateParts a = PartsOf(CivilDate(from_day));
  const DateParts b = PartsOf(CivilDate(to_day));
  int years = b.year - a.year;
  // The last year counts only once its anniversary, time included, is reached: 15/06/2000 to
  // 14/06/2020 gives 20 - 1 = 19. From 29 February, a common year completes on 1 March.
  if (std::make_tuple(b.month, b.day, to_ms) < std::make_tuple(a.month, a.day, from_ms)) {
    --years;
  }
  return sign * years;
}

TDateTime TimeStampAdd(int kind, int count, TDateTime date) {
  if (kind != kIntervalYear) {
    throw EConvertError("Unsupported interval kind " + std::to_string(kind));
  }
  return IncYear(date, count);
}

}  // namespace host
