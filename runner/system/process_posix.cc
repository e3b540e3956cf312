/*
 * Fills in the arguments, the signal settings and the dates with C library calls; the functions
 * stand alone and share no variables.
 */
#include <csignal>
#include <ctime>

#include "runner/system/process.h"

namespace runner::system {

void PrepareProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

std::vector<std::string> Arguments(int argc, char** argv) {
  // With argc 0 both ends of the range are argv, which gives an empty list.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

CalendarDate LocalToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

CalendarTime CalendarTimeAt(std::int64_t epoch_seconds, bool utc) {
  const std::time_t seconds = static_cast<std::time_t>(epoch_seconds);
  std::tm parts{};
  if (utc) {
    gmtime_r(&seconds, &parts);
  } else {
    localtime_r(&seconds, &parts);
  }
  // tm counts years from 1900 and months from 0, and its offset in seconds: 126, 0 and 19800
  // become 2026, 1 and 330 minutes.
  return {parts.tm_year + 1900,
          parts.tm_mon + 1,
          parts.tm_mday,
          parts.tm_hour,
          parts.tm_min,
          parts.tm_sec,
          utc ? 0 : static_cast<int>(parts.tm_gmtoff / 60)};
}

}  // namespace runner::system
