/*
 * Loads a module with LoadLibraryExW, holds it until the object is destroyed and finds its exports
 * with GetProcAddress. Both failures take their message from the thread's last error.
 */
#include <windows.h>

#include "host/exceptions.h"
#include "runner/system/paths.h"
#include "runner/system/shared_library.h"
#include "runner/system/windows_text.h"

namespace runner::system {

struct SharedLibrary::Handle {
  HMODULE library;
};

SharedLibrary::SharedLibrary(const std::filesystem::path& file, const std::string& what) {
  // An absolute path, so that LoadLibrary searches nothing for the module
  // itself; LOAD_WITH_ALTERED_SEARCH_PATH looks for its DLLs beside it first.
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(file, error);
  // When no absolute path can be formed, the path as given is still tried.
  if (error) path = file;
  HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) {
    throw host::Exception("cannot load " + what + " '" + PathText(file) +
                          "': " + detail::LastError().message());
  }
  handle_ = std::make_unique<Handle>(Handle{library});
}

// Runs only after a constructor that did not throw, so the handle is a loaded module; addresses
// from Find must not be used afterwards.
SharedLibrary::~SharedLibrary() { FreeLibrary(handle_->library); }

void* SharedLibrary::Find(const char* name, std::string* message) const {
  FARPROC symbol = GetProcAddress(handle_->library, name);
  if (symbol == nullptr) *message = detail::LastError().message();
  return reinterpret_cast<void*>(symbol);
}

}  // namespace runner::system
