// UTF-8 and the wide text of the Win32 API, for the Windows side of
// runner/system.
#ifndef RUNNER_SYSTEM_WINDOWS_TEXT_H_
#define RUNNER_SYSTEM_WINDOWS_TEXT_H_

#include <string>
#include <string_view>
#include <system_error>

namespace runner::system::detail {

// Invalid input becomes U+FFFD in both directions.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// Win32 error codes, their messages the system's own texts (without the
// placeholders some of them hold, and without a closing period, as strerror
// gives them).
const std::error_category& Win32Category();
// The calling thread's last Win32 error.
std::error_code LastError();

}  // namespace runner::system::detail

#endif  // RUNNER_SYSTEM_WINDOWS_TEXT_H_
