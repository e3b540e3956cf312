// The process as rwprint starts it: its arguments and its settings, and the
// day and time it runs at.
#ifndef RUNNER_SYSTEM_PROCESS_H_
#define RUNNER_SYSTEM_PROCESS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace runner::system {

// Sets the process up before anything else runs. A reader that goes away
// (rwprint | head) or a file size limit must not kill rwprint halfway: the
// write fails instead (see files.h), so POSIX's SIGPIPE and SIGXFSZ are
// ignored. On Windows the console shows UTF-8, as rwprint writes it, and the
// C library's standard streams write line ends as they are.
void PrepareProcess();

// The arguments that follow the program name, as UTF-8: main's own on
// POSIX, the wide command line (GetCommandLineW) on Windows, where main's
// are in the ANSI code page.
std::vector<std::string> Arguments(int argc, char** argv);

// Today's date in the local time zone.
struct CalendarDate {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};
CalendarDate LocalToday();

// A moment as a calendar and a clock show it.
struct CalendarTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int utc_offset_minutes = 0;  // of the time shown; 0 in UTC
};
// `epoch_seconds` (since 1970-01-01 00:00 UTC, up to the end of the year
// 9999) in UTC, or in the local time zone with its offset at that moment.
CalendarTime CalendarTimeAt(std::int64_t epoch_seconds, bool utc);

}  // namespace runner::system

#endif  // RUNNER_SYSTEM_PROCESS_H_
