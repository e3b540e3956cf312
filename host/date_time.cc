#include "host/date_time.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>

#include "host/exceptions.h"

namespace host {

namespace {

// Day numbers of the first and last valid dates on the TDateTime scale.
constexpr std::int64_t kFirstDay = -693593;    // 01/01/0001
constexpr std::int64_t kLastDay = 2958465;     // 31/12/9999
constexpr std::int64_t kUnixEpochDay = 25569;  // 01/01/1970
constexpr long long kMsPerDay = 86400000;

// Days since 01/01/1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

DateParts CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The day number of a value, checked to be a valid date.
std::int64_t DayOf(TDateTime value) {
  if (!IsValidDateTime(value)) {
    throw EConvertError("Invalid date-time value " + std::to_string(value));
  }
  return static_cast<std::int64_t>(std::trunc(value));
}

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

bool ParseFormat(std::string_view text, DateFormat& out) {
  DateFormat format;
  format.text = std::string(text);
  int fields = 0;
  bool have[3] = {false, false, false};  // d, m, y
  bool have_separator = false;
  std::size_t i = 0;
  while (i < text.size()) {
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
      if (fields < 3) {
        if (i >= text.size()) return false;
        char sep = text[i];
        if ((sep >= '0' && sep <= '9') || (sep | 0x20) == 'd' || (sep | 0x20) == 'm' ||
            (sep | 0x20) == 'y') {
          return false;
        }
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
  return value > static_cast<double>(kFirstDay - 1) && value < static_cast<double>(kLastDay + 1);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return false;
  }
  result = static_cast<double>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
      kUnixEpochDay);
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

DateParts DecodeDate(TDateTime value) { return CivilFromDays(DayOf(value) - kUnixEpochDay); }

long long TimeOfDayMs(TDateTime value) {
  std::int64_t day = DayOf(value);
  long long ms =
      std::llround(std::fabs(value - static_cast<double>(day)) * static_cast<double>(kMsPerDay));
  return ms >= kMsPerDay ? kMsPerDay - 1 : ms;
}

void SetShortDateFormat(std::string_view format) {
  DateFormat parsed;
  if (!ParseFormat(format, parsed)) {
    throw EConvertError("'" + std::string(format) +
                        "' is not a valid short date format (use d or dd, m or mm and yyyy "
                        "joined by one separator, such as dd/mm/yyyy)");
  }
  CurrentFormat() = parsed;
}

const std::string& ShortDateFormat() { return CurrentFormat().text; }

TDateTime StrToDateDef(std::string_view text, TDateTime fallback) {
  const DateFormat& format = CurrentFormat();
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string_view parts[3];
  for (int k = 0; k < 3; ++k) {
    std::size_t cut = k < 2 ? text.find(format.separator) : text.size();
    if (cut == std::string_view::npos) return fallback;
    parts[k] = text.substr(0, cut);
    text.remove_prefix(k < 2 ? cut + 1 : cut);
  }
  int day = 0, month = 0, year = 0;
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
        text += std::string(year.size() < 4 ? 4 - year.size() : 0, '0') + year;
      }
    }
  }
  return text;
}

std::string DateTimeToStr(TDateTime value) {
  std::string text = DateToStr(value);
  long long ms = TimeOfDayMs(value);
  if (ms != 0) {
    long long seconds = ms / 1000;
    text += " " + Padded(static_cast<int>(seconds / 3600), true) + ":" +
            Padded(static_cast<int>(seconds / 60 % 60), true) + ":" +
            Padded(static_cast<int>(seconds % 60), true);
  }
  return text;
}

TDateTime StartOfTheYear(TDateTime value) { return EncodeDate(DecodeDate(value).year, 1, 1); }

TDateTime DateOf(TDateTime value) { return static_cast<double>(DayOf(value)); }

int YearOf(TDateTime value) { return DecodeDate(value).year; }

TDateTime IncYear(TDateTime value, int years) {
  DateParts parts = DecodeDate(value);
  long long ms = TimeOfDayMs(value);
  long long year = static_cast<long long>(parts.year) + years;
  if (year < 1 || year > 9999) {
    throw EConvertError("Date out of range: year " + std::to_string(year));
  }
  int day =
      parts.month == 2 && parts.day == 29 && !IsLeapYear(static_cast<int>(year)) ? 28 : parts.day;
  std::int64_t day_number =
      static_cast<std::int64_t>(EncodeDate(static_cast<int>(year), parts.month, day));
  return Combine(day_number, ms);
}

int TimeStampDiff(int kind, TDateTime from, TDateTime to) {
  if (kind != kIntervalYear) {
    throw EConvertError("Unsupported interval kind " + std::to_string(kind));
  }
  // Which comes first is decided by day and time of day, not by the raw
  // numbers: before day 0 a larger fraction is a later time (-1.5 is
  // 29/12/1899 12:00, after -1.25 at 06:00).
  const std::int64_t from_day = DayOf(from);
  const std::int64_t to_day = DayOf(to);
  const long long from_ms = TimeOfDayMs(from);
  const long long to_ms = TimeOfDayMs(to);
  if (std::make_tuple(from_day, from_ms) > std::make_tuple(to_day, to_ms)) {
    return -TimeStampDiff(kind, to, from);
  }
  DateParts a = DecodeDate(from);
  DateParts b = DecodeDate(to);
  int years = b.year - a.year;
  if (std::make_tuple(b.month, b.day, to_ms) < std::make_tuple(a.month, a.day, from_ms)) {
    --years;
  }
  return years;
}

TDateTime TimeStampAdd(int kind, int count, TDateTime date) {
  if (kind != kIntervalYear) {
    throw EConvertError("Unsupported interval kind " + std::to_string(kind));
  }
  return IncYear(date, count);
}

}  // namespace host
