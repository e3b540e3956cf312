// The moment of a printing: what the page header shows as the print date
// and time, and what a PDF records as its creation date.
//
// SOURCE_DATE_EPOCH, when set, stands for the moment (seconds since
// 1970-01-01 UTC, shown in UTC), so that two printings of the same data give
// the same bytes; otherwise it is the clock's time, shown in local time.
#ifndef RUNNER_PRINT_TIME_H_
#define RUNNER_PRINT_TIME_H_

#include <cstdint>
#include <string>

namespace runner {

struct PrintTime {
  std::int64_t epoch_seconds = 0;
  int utc_offset_minutes = 0;  // of the time shown
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Raises host::Exception for a SOURCE_DATE_EPOCH that is no count of seconds
// from 0 to 253402300799 (the last second of the year 9999).
PrintTime PrintTimeNow();
// The time at `epoch_seconds`, in UTC or in local time.
PrintTime PrintTimeAt(std::int64_t epoch_seconds, bool utc);

// "15/06/2024 14:05": the date in the run's short date format, the time of
// day in hours and minutes.
std::string PrintTimeText(const PrintTime& time);
// ISO 8601 with the offset: "2024-06-15T14:05:00-03:00" ("Z" for UTC).
std::string PrintTimeIso(const PrintTime& time);

}  // namespace runner

#endif  // RUNNER_PRINT_TIME_H_
