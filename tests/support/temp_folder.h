// A temporary folder for a test, a fuzz target or a benchmark.
#ifndef TESTS_SUPPORT_TEMP_FOLDER_H_
#define TESTS_SUPPORT_TEMP_FOLDER_H_

#include <filesystem>
#include <string>

namespace testing_support {

// A fresh folder under the system's temporary folder ($TMPDIR, else /tmp),
// removed with everything in it when the object goes. Raises
// std::filesystem::filesystem_error when it cannot be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_TEMP_FOLDER_H_
