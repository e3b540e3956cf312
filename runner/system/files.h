// The file operations of rwprint's output: what a path names, files opened
// for writing, the temporary file beside a target, its replacing of the
// target in one step, and the identity of a file whatever path names it.
//
// Failures come back as std::error_code (errno on POSIX, the Win32 error on
// Windows) so that the caller names the output in its message.
#ifndef RUNNER_SYSTEM_FILES_H_
#define RUNNER_SYSTEM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace runner::system {

enum class FileKind {
  kMissing,
  kRegular,
  kFolder,
  // A device, a pipe, or a path into the system's own trees (/dev/...,
  // /proc/...; NUL, CON or \\.\... on Windows): written straight.
  kOther,
};
FileKind KindOf(const std::filesystem::path& path);

// A file open for writing; closed when it goes, unless borrowed (standard
// output).
class WritableFile {
 public:
  WritableFile() = default;
  static WritableFile StandardOutput();
  // An existing device or pipe (FileKind::kOther).
  static WritableFile OpenExisting(const std::filesystem::path& path, std::error_code& error);
  // A new hidden file in the folder of `target` (".NAME.rwprint-XXXXXX"),
  // made exclusively, with the permissions `target` has or, when it does not
  // exist, those of a new file. `*created` receives its path.
  static WritableFile CreateBeside(const std::filesystem::path& target,
                                   std::filesystem::path* created, std::error_code& error);

  WritableFile(WritableFile&& other) noexcept;
  WritableFile& operator=(WritableFile&& other) noexcept;
  ~WritableFile();

  bool IsOpen() const;
  // True when the file is a terminal (a console on Windows) that shows what
  // is written to it, as /dev/tty or a redirected standard output can be.
  bool IsTerminal() const;
  // Writes all of `data`, or fails.
  std::error_code Write(const char* data, std::size_t size);
  // Brings what was written to the storage device.
  std::error_code Sync();
  // Asks the system to start bringing what was written so far to the
  // device, without waiting, so that a later Sync has less left to wait
  // for. Only a hint: nothing happens where the system has no such call.
  void StartSync();
  // Closes the file (a borrowed one stays open); a failure here can be a
  // lost write.
  std::error_code Close();

 private:
  using Native = std::intptr_t;  // a descriptor or a HANDLE
  WritableFile(Native native, bool owned) : native_(native), owned_(owned) {}
  static constexpr Native kNone = -1;
  Native native_ = kNone;
  bool owned_ = false;
};

// Puts `from` in the place of `to` in one step (both in one folder): `to`
// is either as it was or `from`'s. The step itself is made durable
// (MOVEFILE_WRITE_THROUGH on Windows).
std::error_code MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `file`, if it is there; no failure is reported.
void RemoveFile(const std::filesystem::path& file) noexcept;

// True for the failure of a write whose reader went away (a closed pipe).
bool IsReaderGone(std::error_code error);

// What makes two paths the same file, through links of every kind: the
// device and inode, or the volume serial number and file index.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};
// None when `path` names nothing, or nothing the system can tell.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

}  // namespace runner::system

#endif  // RUNNER_SYSTEM_FILES_H_
