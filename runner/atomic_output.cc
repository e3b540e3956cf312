#include "runner/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "host/exceptions.h"

namespace runner {

namespace fs = std::filesystem;

namespace {

// Paths into the kernel's own trees name devices and descriptors, whatever
// they resolve to.
bool IsSpecialPath(const fs::path& path) {
  std::string text = fs::absolute(path).lexically_normal().string();
  return text.rfind("/dev/", 0) == 0 || text.rfind("/proc/", 0) == 0;
}

int CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return static_cast<int>(mask);
}

}  // namespace

Output::Output(int descriptor, bool owned, std::string name, fs::path temporary, fs::path target,
               int mode)
    : descriptor_(descriptor),
      owned_(owned),
      name_(std::move(name)),
      temporary_(std::move(temporary)),
      target_(std::move(target)),
      mode_(mode),
      buffer_(new char[kBufferSize]) {}

std::unique_ptr<Output> Output::StandardOutput() {
  return std::unique_ptr<Output>(new Output(STDOUT_FILENO, false, "standard output", {}, {}, 0));
}

std::unique_ptr<Output> Output::ToFile(const fs::path& path) {
  const std::string name = path.string();
  struct stat status {};
  bool exists = ::stat(path.c_str(), &status) == 0;
  if (IsSpecialPath(path) || (exists && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))) {
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
      throw host::Exception("cannot open the output '" + name + "': " + std::strerror(errno));
    }
    return std::unique_ptr<Output>(new Output(descriptor, true, name, {}, {}, 0));
  }
  if (exists && S_ISDIR(status.st_mode)) {
    throw host::Exception("cannot write the output '" + name + "': it is a folder");
  }
  // Replace the file a symbolic link points to, not the link.
  std::error_code error;
  fs::path target = exists ? fs::canonical(path, error) : fs::absolute(path);
  if (error) target = fs::absolute(path);
  int mode = exists ? static_cast<int>(status.st_mode & 07777) : (0666 & ~CurrentUmask());
  fs::path hidden = target.parent_path() / ".";
  hidden += target.filename();
  hidden += ".rwprint-XXXXXX";
  std::string pattern = hidden.string();
  int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) {
    throw host::Exception("cannot write the output '" + name + "': cannot create a file in " +
                          target.parent_path().string() + ": " + std::strerror(errno));
  }
  return std::unique_ptr<Output>(new Output(descriptor, true, name, pattern, target, mode));
}

Output::~Output() {
  if (owned_ && descriptor_ >= 0) ::close(descriptor_);
  if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
}

void Output::Fail(const std::string& what, int error) const {
  throw host::Exception("cannot " + what + " the output '" + name_ + "': " + std::strerror(error));
}

void Output::WriteOut(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(descriptor_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("write", errno);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void Output::Flush() {
  std::size_t size = used_;
  used_ = 0;
  WriteOut(buffer_.get(), size);
}

void Output::Spill(std::string_view text) {
  Flush();
  if (text.size() >= kBufferSize) {
    WriteOut(text.data(), text.size());
  } else {
    text.copy(buffer_.get(), text.size());
    used_ = text.size();
  }
}

void Output::Commit() {
  Flush();
  if (temporary_.empty()) {
    if (owned_) {
      int descriptor = descriptor_;
      descriptor_ = -1;
      if (::close(descriptor) != 0) Fail("write", errno);
    }
    committed_ = true;
    return;
  }
  if (::fchmod(descriptor_, static_cast<mode_t>(mode_)) != 0) Fail("write", errno);
  if (::fsync(descriptor_) != 0) Fail("write", errno);
  int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0) Fail("write", errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail("replace", errno);
  committed_ = true;
}

}  // namespace runner
