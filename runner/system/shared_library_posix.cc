/*
 * Opens a library with dlopen, keeps the handle for the object's life and looks names up in it
 * with dlsym. When either fails, LoaderMessage takes the text that dlerror holds.
 */
#include <dlfcn.h>

#include "host/exceptions.h"
#include "runner/system/paths.h"
#include "runner/system/shared_library.h"

namespace runner::system {

namespace {

// Reading dlerror also clears it, so a second call for the same failure would give "unknown
// error".
std::string LoaderMessage() {
  const char* message = dlerror();
  return message != nullptr ? message : "unknown error";
}

}  // namespace

struct SharedLibrary::Handle {
  void* library;
};

SharedLibrary::SharedLibrary(const std::filesystem::path& file, const std::string& what) {
  // dlopen searches the library path for a name without a slash; the user
  // named a file.
  std::filesystem::path path = file.has_parent_path() ? file : std::filesystem::path(".") / file;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    throw host::Exception("cannot load " + what + " '" + PathText(file) + "': " + LoaderMessage());
  }
  handle_ = std::make_unique<Handle>(Handle{library});
}

SharedLibrary::~SharedLibrary() { dlclose(handle_->library); }

void* SharedLibrary::Find(const char* name, std::string* message) const {
  // Drops an older error, so that a message read below belongs to this lookup.
  dlerror();
  void* symbol = dlsym(handle_->library, name);
  if (symbol == nullptr) *message = LoaderMessage();
  return symbol;
}

}  // namespace runner::system
