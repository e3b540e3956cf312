/*
 * Buffers a run's output and passes it to a file handle, either straight or through a temporary
 * file that takes the target's place at the end. An empty temporary_ marks the straight case, and
 * the syncing, renaming and clean-up steps test it. Full buffers go through WriteOut, which also
 * paces the syncing; Commit must come last, and without it the destructor throws the temporary
 * file away.
 */
#include "runner/atomic_output.h"

#include <system_error>

#include "host/exceptions.h"
#include "runner/system/paths.h"

namespace runner {

namespace fs = std::filesystem;

Output::Output(system::WritableFile file, std::string name, fs::path temporary, fs::path target)
    : file_(std::move(file)),
      name_(std::move(name)),
      temporary_(std::move(temporary)),
      target_(std::move(target)),
      buffer_(new char[kBufferSize]) {
  // From here until leftover_ is reset, a forced end knows which file to remove.
  if (!temporary_.empty()) leftover_.emplace(temporary_);
}

std::unique_ptr<Output> Output::StandardOutput() {
  return std::unique_ptr<Output>(
      new Output(system::WritableFile::StandardOutput(), "standard output", {}, {}));
}

std::unique_ptr<Output> Output::ToFile(const fs::path& path) {
  const std::string name = system::PathText(path);
  const system::FileKind kind = system::KindOf(path);
  std::error_code error;
  if (kind == system::FileKind::kOther) {
    system::WritableFile file = system::WritableFile::OpenExisting(path, error);
    if (error) throw host::Exception("cannot open the output '" + name + "': " + error.message());
    return std::unique_ptr<Output>(new Output(std::move(file), name, {}, {}));
  }
  if (kind == system::FileKind::kFolder) {
    throw host::Exception("cannot write the output '" + name + "': it is a folder");
  }
  // Replace the file a symbolic link points to, not the link.
  fs::path target =
      kind == system::FileKind::kRegular ? fs::canonical(path, error) : fs::absolute(path, error);
  // When the path cannot be resolved, the absolute path is used instead; this overload throws if
  // that fails too.
  if (error) target = fs::absolute(path);
  fs::path temporary;
  // A forced end that comes while the file is made waits until it knows it.
  StopRequest::Deferral deferral;
  system::WritableFile file = system::WritableFile::CreateBeside(target, &temporary, error);
  if (error) {
    throw host::Exception("cannot write the output '" + name + "': cannot create a file in " +
                          system::PathText(target.parent_path()) + ": " + error.message());
  }
  // The constructor registers the temporary file while the deferral is still held.
  return std::unique_ptr<Output>(new Output(std::move(file), name, temporary, target));
}

Output::~Output() {
  // The background thread uses file_, so it must have ended before the file closes.
  background_sync_.reset();
  file_.Close();
  if (temporary_.empty()) return;
  StopRequest::Deferral deferral;
  if (!committed_) system::RemoveFile(temporary_);
  leftover_.reset();
}

void Output::Fail(const std::string& what, std::error_code error) const {
  std::string message = "cannot " + what + " the output '" + name_ + "': " + error.message();
  if (system::IsReaderGone(error)) throw ReaderGone(message);
  throw host::Exception(message);
}

void Output::WriteOut(const char* data, std::size_t size) {
  if (std::error_code error = file_.Write(data, size)) Fail("write", error);
  if (temporary_.empty()) return;
  // The device writes while the run goes on, and its cache is emptied on a
  // thread of its own.
  constexpr std::size_t kWriteBackEvery = 8 << 20;
  constexpr std::size_t kSyncEvery = 32 << 20;
  unsynced_ += size;
  // Full buffers of 256 KiB reach 8 MiB after 32 writes and 32 MiB after 128.
  if (unsynced_ >= kWriteBackEvery) {
    file_.StartSync();
    unsynced_ = 0;
  }
  undurable_ += size;
  if (undurable_ >= kSyncEvery) {
    if (!background_sync_) background_sync_ = std::make_unique<BackgroundSync>(file_);
    background_sync_->Request();
    undurable_ = 0;
  }
}

void Output::Flush() {
  std::size_t size = used_;
  // Cleared before the write, so that a failed write's bytes are not sent again by a later Flush.
  used_ = 0;
  WriteOut(buffer_.get(), size);
}

void Output::Spill(std::string_view text) {
  // What is already buffered goes first to keep the output in order. A text of 262144 bytes or
  // more then skips the buffer; a shorter one starts it afresh.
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
  // A failure met in the background is collected here, since a later sync may succeed without
  // reporting it again.
  if (background_sync_) {
    if (std::error_code error = background_sync_->Stop()) Fail("write", error);
  }
  if (!temporary_.empty()) {
    if (std::error_code error = file_.Sync()) Fail("write", error);
  }
  if (std::error_code error = file_.Close()) Fail("write", error);
  // The rename follows the sync and the close, so the target's name never passes to data whose
  // writing has failed.
  if (!temporary_.empty()) {
    if (std::error_code error = system::MoveIntoPlace(temporary_, target_)) Fail("replace", error);
  }
  // Set only after every step has succeeded; an earlier throw leaves it false and the destructor
  // removes the temporary file.
  committed_ = true;
}

}  // namespace runner
