#include "tests/support/temp_folder.h"

#include <chrono>
#include <random>
#include <system_error>

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // Unique across the test processes that run at the same time, on every
  // platform: the time and a random number, no process id.
  std::random_device random;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = fs::temp_directory_path() / ("morvalde-test-" + std::to_string(now) + "-" +
                                       std::to_string(random()) + std::to_string(random()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code error;
  fs::remove_all(path_, error);
}

}  // namespace testing_support
