// Dates and times, their arithmetic and their text forms.
//
// TDateTime is a count of days since 30 December 1899, the fraction being the
// time of day; day 0 stands for an empty date. Dates before day 0 keep the
// run-time library's convention: the integral part is the day and the time
// of day is the absolute value of the fraction (-1.25 is 29/12/1899 06:00).
// Valid dates run from 01/01/0001 to 31/12/9999; a value outside that range,
// or one that is not a finite number, raises EConvertError wherever a date
// must be taken apart.
//
// The short date format is a process-wide setting of the run (default
// "dd/mm/yyyy"): day, month and year fields in some order, separated by one
// separator character.
#ifndef HOST_DATE_TIME_H_
#define HOST_DATE_TIME_H_

#include <string>
#include <string_view>

#include "host/export.h"

namespace host {

using TDateTime = double;

struct DateParts {
  int year;
  int month;
  int day;
};

// True for a finite value whose day lies between 01/01/0001 and 31/12/9999:
// a value every function below can take apart.
HOST_EXPORT bool IsValidDateTime(TDateTime value);

// Raises EConvertError for an impossible date.
HOST_EXPORT TDateTime EncodeDate(int year, int month, int day);
HOST_EXPORT bool TryEncodeDate(int year, int month, int day, TDateTime& result);
HOST_EXPORT DateParts DecodeDate(TDateTime value);
// Milliseconds since midnight of the value's time of day.
HOST_EXPORT long long TimeOfDayMs(TDateTime value);
HOST_EXPORT bool IsLeapYear(int year);

// The short date format, such as "dd/mm/yyyy", "mm/dd/yyyy" or "yyyy-mm-dd":
// the tokens d or dd, m or mm and yyyy, each once, joined by one separator
// that is none of d, m, y or a digit. Raises EConvertError for any other
// format and leaves the setting unchanged.
HOST_EXPORT void SetShortDateFormat(std::string_view format);
HOST_EXPORT const std::string& ShortDateFormat();

// Day, month and year in the short date format's order, separated by its
// separator; day and month of 1 or 2 digits, year of 4; blanks around the
// text are ignored. An impossible date or any other text gives `fallback`.
HOST_EXPORT TDateTime StrToDateDef(std::string_view text, TDateTime fallback);
// As StrToDateDef, but raises EConvertError naming the text.
HOST_EXPORT TDateTime StrToDate(std::string_view text);
// The date part in the short date format.
HOST_EXPORT std::string DateToStr(TDateTime value);
// The date, then " hh:nn:ss" when the time of day is not midnight.
HOST_EXPORT std::string DateTimeToStr(TDateTime value);

HOST_EXPORT TDateTime StartOfTheYear(TDateTime value);
HOST_EXPORT TDateTime DateOf(TDateTime value);
HOST_EXPORT int YearOf(TDateTime value);
// The same month, day and time `years` years on; 29 February becomes
// 28 February in a common year.
HOST_EXPORT TDateTime IncYear(TDateTime value, int years = 1);

template <typename T>
constexpr bool InRange(T value, T minimum, T maximum) {
  return minimum <= value && value <= maximum;
}

// The interval kind of the year, the only kind the framework supports.
inline constexpr int kIntervalYear = 8;

// Completed intervals from `from` to `to`. For years (kind 8) and from <= to:
// the difference of the years, less one when the (month, day, time) of `to`
// comes before that of `from`; for from > to, minus the completed years from
// `to` to `from`. Raises EConvertError for another kind.
HOST_EXPORT int TimeStampDiff(int kind, TDateTime from, TDateTime to);
// `date` moved by `count` intervals; for years, as IncYear. Raises
// EConvertError for another kind or a result outside the valid dates.
HOST_EXPORT TDateTime TimeStampAdd(int kind, int count, TDateTime date);

}  // namespace host

#endif  // HOST_DATE_TIME_H_
