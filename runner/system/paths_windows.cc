/*
 * Converts between UTF-8 and the UTF-16 of Windows paths, and turns Win32 error codes into
 * std::error_code values with readable messages. Widen and Narrow carry the path functions, and
 * Narrow also serves the error messages. Calls that report through GetLastError need LastError
 * right after them, before another call replaces the code.
 */
#include <windows.h>

#include <cctype>
#include <vector>

#include "host/exceptions.h"
#include "runner/system/paths.h"
#include "runner/system/windows_text.h"

namespace runner::system {

namespace fs = std::filesystem;

namespace detail {

std::wstring Widen(std::string_view utf8) {
  // The conversion call rejects a length of zero, so empty text is answered here.
  if (utf8.empty()) return {};
  // The first call only measures and the second fills. Given an explicit length, neither counts a
  // terminator: the two bytes of "é" give a size of 1.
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

namespace {

class Win32ErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "win32"; }
  std::string message(int code) const override {
    wchar_t* text = nullptr;
    DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = size > 0 ? Narrow(std::wstring_view(text, size)) : "";
    LocalFree(text);
    // System messages end in a period and a line break, which would stand in the middle of the
    // caller's sentence.
    while (!message.empty() &&
           (std::isspace(static_cast<unsigned char>(message.back())) || message.back() == '.')) {
      message.pop_back();
    }
    // Texts made for an insert ("%1 is not a valid Win32 application")
    // speak of the file, which the caller names.
    for (std::size_t at = message.find("%1"); at != std::string::npos; at = message.find("%1")) {
      message.replace(at, 2, "the file");
    }
    return message.empty() ? "Windows error " + std::to_string(code) : message;
  }
};

}  // namespace

const std::error_category& Win32Category() {
  // Categories compare by address, so every error code has to refer to this one object.
  static const Win32ErrorCategory kCategory;
  return kCategory;
}

std::error_code LastError() {
  return std::error_code(static_cast<int>(GetLastError()), Win32Category());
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
    // A size equal to the buffer's means the name was cut off, so the buffer doubles, from 260 to
    // 520 and on, until the name fits.
    if (size < name.size()) return fs::path(std::wstring(name.data(), size));
    name.resize(name.size() * 2);
  }
}

}  // namespace runner::system
