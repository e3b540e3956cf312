/*
 * Implements the output's file operations with POSIX descriptors and reports failures as errno
 * values in the generic category. A replaced output goes through CreateBeside, Write, Sync, Close
 * and then MoveIntoPlace, which renames the temporary over its target. The descriptor sits in
 * native_, and owned_ decides whether Close really closes it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runner/system/files.h"

namespace runner::system {

namespace fs = std::filesystem;

namespace {

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

// Paths into the kernel's own trees name devices and descriptors, whatever
// they resolve to.
bool IsSpecialPath(const fs::path& path) {
  // Normalized as text, without resolving links: "/tmp/../dev/null" becomes "/dev/null" and
  // matches.
  std::string text = fs::absolute(path).lexically_normal().string();
  return text.rfind("/dev/", 0) == 0 || text.rfind("/proc/", 0) == 0;
}

mode_t CurrentUmask() {
  // The mask can only be read by setting it, so the second call puts the old value back.
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

FileKind KindOf(const fs::path& path) {
  // Tested before stat, so a path under these trees is kOther even if it is missing or leads to a
  // regular file.
  if (IsSpecialPath(path)) return FileKind::kOther;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return FileKind::kMissing;
  if (S_ISREG(status.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(status.st_mode)) return FileKind::kFolder;
  return FileKind::kOther;
}

WritableFile WritableFile::StandardOutput() { return WritableFile(STDOUT_FILENO, false); }

WritableFile WritableFile::OpenExisting(const fs::path& path, std::error_code& error) {
  int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) {
    error = LastError();
    return {};
  }
  error.clear();
  return WritableFile(descriptor, true);
}

WritableFile WritableFile::CreateBeside(const fs::path& target, fs::path* created,
                                        std::error_code& error) {
  struct stat status {};
  // With a umask of 022, a target that does not exist gives 0666 & ~022 = 0644.
  mode_t mode =
      ::stat(target.c_str(), &status) == 0 ? status.st_mode & 07777 : (0666 & ~CurrentUmask());
  fs::path hidden = target.parent_path() / ".";
  hidden += target.filename();
  hidden += ".rwprint-XXXXXX";
  std::string pattern = hidden.string();
  // mkostemp replaces the six X's in place, so afterwards pattern holds the real name.
  int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) {
    error = LastError();
    return {};
  }
  WritableFile file(descriptor, true);
  *created = pattern;
  // mkostemp makes the file with mode 0600, whatever the target has, so the mode is set here.
  if (::fchmod(descriptor, mode) != 0) {
    // Taken before the clean-up, whose own calls may change errno.
    error = LastError();
    file.Close();
    ::unlink(pattern.c_str());
    return {};
  }
  error.clear();
  return file;
}

bool WritableFile::IsTerminal() const {
  return native_ != kNone && ::isatty(static_cast<int>(native_)) == 1;
}

std::error_code WritableFile::Write(const char* data, std::size_t size) {
  int descriptor = static_cast<int>(native_);
  while (size > 0) {
    ssize_t written = ::write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    // A short write is no failure: the loop goes on from the first byte not yet taken.
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

std::error_code WritableFile::Sync() {
  if (::fsync(static_cast<int>(native_)) != 0) return LastError();
  return {};
}

void WritableFile::StartSync() {
#if defined(__linux__)
  // Failures do not matter: Sync still does all the work.
  ::sync_file_range(static_cast<int>(native_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

std::error_code WritableFile::Close() {
  if (native_ == kNone) return {};
  int descriptor = static_cast<int>(native_);
  // Cleared before close, so that a second Close or the destructor does not close a descriptor
  // number that may already belong to another file.
  native_ = kNone;
  if (owned_ && ::close(descriptor) != 0) return LastError();
  return {};
}

std::error_code MoveIntoPlace(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
  return {};
}

void RemoveFile(const fs::path& file) noexcept { ::unlink(file.c_str()); }

bool IsReaderGone(std::error_code error) { return error == std::errc::broken_pipe; }

std::optional<FileIdentity> IdentityOf(const fs::path& path) {
  struct stat status {};
  // stat follows symbolic links, so a link and its target give the same identity.
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace runner::system
