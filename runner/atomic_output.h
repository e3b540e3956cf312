// Where a run's output goes: standard output, a file that appears only when
// the run succeeds, or a device or pipe written as it comes.
//
// A regular file (or one that does not exist yet) is written to a temporary
// file in the same folder and renamed over the target by Commit, so the
// target is either untouched or complete: a failed run, which never commits,
// leaves any earlier file as it was and no temporary file behind. A device or
// a pipe (including /dev/... and /proc/... paths such as /dev/stdout) cannot
// be replaced that way and is written straight. While a temporary file is
// open, a second stop request that ends rwprint at once removes it (see
// stop_request.h).
//
// Writes are buffered; a temporary file is brought to the device as it
// grows (written back every few MiB, synced on a thread of its own every few
// tens of MiB: background_sync.h), so that Commit's sync waits for little.
// Every write error (a full disk, /dev/full) raises host::Exception naming
// the output, so that a run never ends as a success with output lost. A
// reader that went away (a closed pipe) raises ReaderGone instead: the run
// ends at once and quietly.
#ifndef RUNNER_ATOMIC_OUTPUT_H_
#define RUNNER_ATOMIC_OUTPUT_H_

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/exceptions.h"
#include "runner/background_sync.h"
#include "runner/stop_request.h"
#include "runner/system/files.h"

namespace runner {

// The reader of a pipe rwprint writes to went away (rwprint | head).
class ReaderGone : public host::Exception {
 public:
  using host::Exception::Exception;
};

class Output {
 public:
  // Standard output, written straight.
  static std::unique_ptr<Output> StandardOutput();
  // `path` as described above. Raises host::Exception when the temporary
  // file or the device cannot be opened.
  static std::unique_ptr<Output> ToFile(const std::filesystem::path& path);

  // Discards an uncommitted temporary file.
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view text) {
    if (text.size() > kBufferSize - used_) {
      Spill(text);
      return;
    }
    text.copy(buffer_.get() + used_, text.size());
    used_ += text.size();
  }
  void Put(char c) {
    if (used_ == kBufferSize) Flush();
    buffer_[used_++] = c;
  }
  // Writes out what is buffered.
  void Flush();
  // Flushes and, for a temporary file, syncs, closes and renames it over the
  // target. Raises host::Exception on any failure, leaving the target as it
  // was. Nothing may be written afterwards.
  void Commit();

  // True for standard output, devices and pipes: no temporary file.
  bool WrittenStraight() const { return temporary_.empty(); }
  // The temporary file that Commit renames over the target (empty when
  // written straight), for a writer that writes a file by its name, such as
  // SQLite; it must have closed the file before Commit.
  const std::filesystem::path& TemporaryPath() const { return temporary_; }

  // True when the output is a terminal (standard output or a path such as
  // /dev/tty).
  bool IsTerminal() const { return file_.IsTerminal(); }

  // The output's name in messages: "standard output" or the path.
  const std::string& Name() const { return name_; }

 private:
  static constexpr std::size_t kBufferSize = 1 << 18;

  Output(system::WritableFile file, std::string name, std::filesystem::path temporary,
         std::filesystem::path target);
  void Spill(std::string_view text);
  void WriteOut(const char* data, std::size_t size);
  [[noreturn]] void Fail(const std::string& what, std::error_code error) const;

  system::WritableFile file_;
  std::size_t unsynced_ = 0;   // bytes written since the last StartSync
  std::size_t undurable_ = 0;  // bytes written since the last background sync
  // Declared after file_, so that it is stopped before the file closes.
  std::unique_ptr<BackgroundSync> background_sync_;
  std::string name_;
  std::filesystem::path temporary_;  // empty when written straight
  std::filesystem::path target_;
  std::optional<StopRequest::Leftover> leftover_;
  bool committed_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace runner

#endif  // RUNNER_ATOMIC_OUTPUT_H_
