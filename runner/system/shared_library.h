// A shared library loaded at run time (dlopen, LoadLibraryW), and the
// addresses of the functions it exports by name.
#ifndef RUNNER_SYSTEM_SHARED_LIBRARY_H_
#define RUNNER_SYSTEM_SHARED_LIBRARY_H_

#include <filesystem>
#include <memory>
#include <string>

namespace runner::system {

class SharedLibrary {
 public:
  // Loads `file`, a path: a bare name means the file in the current folder,
  // never a search of the system's library path. The library's dependencies
  // are looked up as the platform does, plus, on Windows, in the library's
  // own folder. Raises host::Exception with `what` ("the report module"),
  // the path as given and the loader's message when it does not load.
  SharedLibrary(const std::filesystem::path& file, const std::string& what);
  // Unloads the library.
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The address of export `name`, or null with the loader's message in
  // `*message`.
  void* Find(const char* name, std::string* message) const;

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

}  // namespace runner::system

#endif  // RUNNER_SYSTEM_SHARED_LIBRARY_H_
