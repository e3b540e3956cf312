/*
 * Keeps two copies of the environment in step, the C run-time's and the process's own; reading
 * uses only the first.
 */
#include <stdlib.h>
#include <windows.h>

#include <stdexcept>

#include "tests/support/environment.h"

namespace testing_support {

namespace {

// Converts UTF-8 to UTF-16 in two calls, the first for the length alone. Empty text returns early
// because MultiByteToWideChar fails on a length of 0.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

}  // namespace

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  // The C run-time's copy, which getenv reads, and the process's own, which
  // the programs it starts inherit.
  const std::wstring wide_name = Wide(name);
  const std::wstring wide_value = value ? Wide(*value) : std::wstring();
  // To remove a variable, _putenv_s takes an empty string and SetEnvironmentVariableW a null
  // pointer.
  if (_putenv_s(name.c_str(), value ? value->c_str() : "") != 0 ||
      !SetEnvironmentVariableW(wide_name.c_str(), value ? wide_value.c_str() : nullptr)) {
    throw std::runtime_error("cannot set the environment variable " + name);
  }
}

std::optional<std::string> GetEnvironment(const std::string& name) {
  const char* value = ::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace testing_support
