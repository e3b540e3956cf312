#include <fcntl.h>
#include <io.h>
#include <windows.h>

// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "runner/system/process.h"
#include "runner/system/windows_text.h"

namespace runner::system {

void PrepareProcess() {
  SetConsoleOutputCP(CP_UTF8);
  // The C library's streams write "\n" as it is, as on POSIX (rwdemo's
  // messages; rwprint writes through runner/system).
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // No dialog box for a missing DLL or a crash: rwprint runs in scripts.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::vector<std::string> Arguments(int, char**) {
  int count = 0;
  std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &count),
                                                     &LocalFree);
  std::vector<std::string> arguments;
  for (int i = 1; wide && i < count; ++i) arguments.push_back(detail::Narrow(wide.get()[i]));
  return arguments;
}

CalendarDate LocalToday() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

CalendarTime CalendarTimeAt(std::int64_t epoch_seconds, bool utc) {
  const __time64_t seconds = epoch_seconds;
  std::tm parts{};
  int offset_minutes = 0;
  if (utc) {
    _gmtime64_s(&parts, &seconds);
  } else {
    _localtime64_s(&parts, &seconds);
    // The local clock read as if it were UTC, less the moment: the offset,
    // daylight saving time included.
    std::tm copy = parts;
    offset_minutes = static_cast<int>((_mkgmtime64(&copy) - seconds) / 60);
  }
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
          parts.tm_min,         parts.tm_sec,     offset_minutes};
}

}  // namespace runner::system
