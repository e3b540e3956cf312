// The process as rwprint starts it: its arguments and its settings, and the
// day it runs on.
#ifndef RUNNER_SYSTEM_PROCESS_H_
#define RUNNER_SYSTEM_PROCESS_H_

#include <string>
#include <vector>

namespace runner::system {

// Sets the process up before anything else runs. A reader that goes away
// (rwprint | head) or a file size limit must not kill rwprint halfway: the
// write fails instead (see files.h), so POSIX's SIGPIPE and SIGXFSZ are
// ignored. On Windows the console shows UTF-8, as rwprint writes it.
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

}  // namespace runner::system

#endif  // RUNNER_SYSTEM_PROCESS_H_
