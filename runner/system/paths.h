// Paths as rwprint's users write them: UTF-8 text on the command line, in
// files and in messages, whatever the platform's own form.
//
// std::filesystem::path converts narrow text by the platform's rules: on
// POSIX the bytes stay as they are, on Windows they are read in the ANSI
// code page, which would garble every name outside it. Every path that comes
// from text goes through PathFromUtf8, and every path that goes into text
// through PathText, so that a name such as "relatório.txt" survives the trip
// on both.
#ifndef RUNNER_SYSTEM_PATHS_H_
#define RUNNER_SYSTEM_PATHS_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace runner::system {

// The path named by UTF-8 `text`. Text that is not valid UTF-8 is kept byte
// for byte on POSIX and replaced by U+FFFD where it is invalid on Windows.
std::filesystem::path PathFromUtf8(std::string_view text);

// `path` as UTF-8 text, for messages and for libraries that take UTF-8 file
// names (SQLite).
std::string PathText(const std::filesystem::path& path);

// The running executable's own file (/proc/self/exe, GetModuleFileNameW).
// Raises host::Exception when the system cannot tell it.
std::filesystem::path ExecutablePath();

}  // namespace runner::system

#endif  // RUNNER_SYSTEM_PATHS_H_
