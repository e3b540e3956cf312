#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <memory>

#include "runner/system/process.h"
#include "runner/system/windows_text.h"

namespace runner::system {

void PrepareProcess() {
  SetConsoleOutputCP(CP_UTF8);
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

}  // namespace runner::system
