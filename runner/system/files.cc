// What a WritableFile is the same on every system: its ownership of the
// native handle. The system calls are in files_posix.cc and files_windows.cc.
#include "runner/system/files.h"

namespace runner::system {

WritableFile::WritableFile(WritableFile&& other) noexcept
    : native_(other.native_), owned_(other.owned_) {
  other.native_ = kNone;
}

WritableFile& WritableFile::operator=(WritableFile&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = other.native_;
    owned_ = other.owned_;
    other.native_ = kNone;
  }
  return *this;
}

WritableFile::~WritableFile() { Close(); }

bool WritableFile::IsOpen() const { return native_ != kNone; }

}  // namespace runner::system
