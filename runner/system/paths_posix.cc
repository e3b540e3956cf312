/*
 * Passes path bytes through unchanged in both directions, since POSIX paths have no encoding of
 * their own, and finds the executable by reading the link the kernel keeps for it.
 */
#include <system_error>

#include "host/exceptions.h"
#include "runner/system/paths.h"

namespace runner::system {

namespace fs = std::filesystem;

fs::path PathFromUtf8(std::string_view text) { return fs::path(std::string(text)); }

std::string PathText(const fs::path& path) { return path.string(); }

fs::path ExecutablePath() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    throw host::Exception("cannot find rwprint's own folder (/proc/self/exe): " + error.message());
  }
  return executable;
}

}  // namespace runner::system
