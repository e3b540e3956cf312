#include <windows.h>

#include <vector>

#include "host/exceptions.h"
#include "runner/system/paths.h"
#include "runner/system/windows_text.h"

namespace runner::system {

namespace fs = std::filesystem;

namespace detail {

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

std::error_code LastError() {
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace detail

fs::path PathFromUtf8(std::string_view text) { return fs::path(detail::Widen(text)); }

std::string PathText(const fs::path& path) { return detail::Narrow(path.native()); }

fs::path ExecutablePath() {
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    DWORD size = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (size == 0) {
      throw host::Exception("cannot find rwprint's own folder (GetModuleFileNameW): " +
                            detail::LastError().message());
    }
    if (size < name.size()) return fs::path(std::wstring(name.data(), size));
    name.resize(name.size() * 2);
  }
}

}  // namespace runner::system
