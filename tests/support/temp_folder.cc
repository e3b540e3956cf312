/*
 * Makes a uniquely named folder on construction and deletes its tree on destruction.
 */
#include "tests/support/temp_folder.h"

#include <unistd.h>

#include <random>
#include <system_error>

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device random;
  path_ = fs::temp_directory_path() /
          ("morvalde-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error_code, a failed removal is ignored instead of throwing from the destructor.
  std::error_code error;
  fs::remove_all(path_, error);
}

}  // namespace testing_support
