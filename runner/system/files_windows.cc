/*
 * Implements the output's file operations with Win32 handles, kept as integers in native_, and
 * reports failures as Win32 codes in the category of windows_text.h. CreateBeside makes a hidden
 * temporary under a random name, Write and Sync fill and flush it, and once it is closed
 * MoveIntoPlace renames it over the target and takes the hidden mark off. Close gives up the
 * handle but closes it only when owned_ is set.
 */
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <random>
#include <string>

#include "runner/system/files.h"
#include "runner/system/windows_text.h"

namespace runner::system {

namespace fs = std::filesystem;
using detail::LastError;

namespace {

HANDLE AsHandle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

// "\\.\..." paths and the reserved device names (NUL, CON, COM1, ...) name
// devices in any folder, with any extension.
bool IsDevicePath(const fs::path& path) {
  const std::wstring& text = path.native();
  // Both spellings are tested because the path is compared as it was written, with its separators
  // not yet normalized.
  if (text.rfind(L"\\\\.\\", 0) == 0 || text.rfind(L"//./", 0) == 0) return true;
  // The stem drops folder and extension: "out\nul.txt" gives "nul", which is compared as "NUL".
  std::wstring stem = path.stem().native();
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  for (const wchar_t* device : {L"NUL", L"CON", L"PRN", L"AUX", L"CONIN$", L"CONOUT$"}) {
    if (stem == device) return true;
  }
  // COM1 to COM9 and LPT1 to LPT9 match; "COM10" is five characters long and does not.
  return stem.size() == 4 && (stem.rfind(L"COM", 0) == 0 || stem.rfind(L"LPT", 0) == 0) &&
         stem[3] >= L'1' && stem[3] <= L'9';
}

}  // namespace

FileKind KindOf(const fs::path& path) {
  // Comes before the attribute query, so that a device name is not classified by what the file
  // system says of it.
  if (IsDevicePath(path)) return FileKind::kOther;
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kMissing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::kFolder;
  return FileKind::kRegular;
}

WritableFile WritableFile::StandardOutput() {
  // GetStdHandle fails with INVALID_HANDLE_VALUE, which is -1 and so equals kNone: the result then
  // counts as not open.
  return WritableFile(reinterpret_cast<std::intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE)), false);
}

WritableFile WritableFile::OpenExisting(const fs::path& path, std::error_code& error) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = LastError();
    return {};
  }
  error.clear();
  return WritableFile(reinterpret_cast<std::intptr_t>(handle), true);
}

WritableFile WritableFile::CreateBeside(const fs::path& target, fs::path* created,
                                        std::error_code& error) {
  // The folder's permissions apply to a new file; a replaced file's
  // attributes are taken over, less read-only, which would forbid writing.
  DWORD attributes = GetFileAttributesW(target.c_str());
  // Only the archive and not-indexed marks are carried over; read-only, system and the others are
  // masked out.
  DWORD kept = attributes == INVALID_FILE_ATTRIBUTES
                   ? FILE_ATTRIBUTE_NORMAL
                   : attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  std::random_device random;
  const wchar_t* digits = L"0123456789abcdefghijklmnopqrstuvwxyz";
  // Each attempt draws a new name of six characters out of 36. Only a name already taken leads to
  // another attempt; a failure such as a missing folder or denied access ends the loop at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring suffix = L".rwprint-";
    for (int i = 0; i < 6; ++i) suffix += digits[random() % 36];
    fs::path name = target.parent_path() / L".";
    name += target.filename();
    name += suffix;
    // FILE_SHARE_DELETE: a forced end removes the file while it is open.
    // FILE_SHARE_WRITE: a writer of its own may fill it (rwdemo's SQLite).
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, kept | FILE_ATTRIBUTE_HIDDEN, nullptr);
    // CREATE_NEW fails if the name exists, so a handle here means the file was made by this call.
    if (handle != INVALID_HANDLE_VALUE) {
      *created = name;
      error.clear();
      return WritableFile(reinterpret_cast<std::intptr_t>(handle), true);
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  error = LastError();
  return {};
}

bool WritableFile::IsTerminal() const {
  DWORD mode = 0;
  // Only a console has a console mode; files, pipes and NUL have none.
  return native_ != kNone && GetConsoleMode(AsHandle(native_), &mode) != 0;
}

std::error_code WritableFile::Write(const char* data, std::size_t size) {
  while (size > 0) {
    // WriteFile counts in 32 bits, so a large buffer goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes two full pieces and a half one.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(AsHandle(native_), data, chunk, &written, nullptr)) return LastError();
    data += written;
    size -= written;
  }
  return {};
}

std::error_code WritableFile::Sync() {
  if (!FlushFileBuffers(AsHandle(native_))) return LastError();
  return {};
}

// Windows has no call that starts writing a file's cached data back without
// waiting for it.
void WritableFile::StartSync() {}

std::error_code WritableFile::Close() {
  if (native_ == kNone) return {};
  HANDLE handle = AsHandle(native_);
  // Cleared before CloseHandle, so that the destructor does not close the same handle value again,
  // even after a failure.
  native_ = kNone;
  if (owned_ && !CloseHandle(handle)) return LastError();
  return {};
}

std::error_code MoveIntoPlace(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move would fail whenever the target is already there.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return LastError();
  }
  // The temporary's hidden mark goes with it.
  DWORD attributes = GetFileAttributesW(to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN)) {
    SetFileAttributesW(to.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  }
  return {};
}

void RemoveFile(const fs::path& file) noexcept { DeleteFileW(file.c_str()); }

bool IsReaderGone(std::error_code error) {
  // The category is compared first, since the same number means something else in another
  // category. A pipe whose reader has gone can report either code.
  return error.category() == detail::Win32Category() &&
         (error.value() == ERROR_BROKEN_PIPE || error.value() == ERROR_NO_DATA);
}

std::optional<FileIdentity> IdentityOf(const fs::path& path) {
  // FILE_FLAG_BACKUP_SEMANTICS opens folders too; links are followed.
  HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // Opened with no access rights asked for, which is enough to query the file's information.
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  BOOL known = GetFileInformationByHandle(handle, &information);
  CloseHandle(handle);
  if (!known) return std::nullopt;
  // The two 32-bit halves make one 64-bit index: high 1 and low 5 give 4294967301.
  return FileIdentity{
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

}  // namespace runner::system
