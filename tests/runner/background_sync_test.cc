#include "runner/background_sync.h"

#include <gtest/gtest.h>

#include <string>

#include "runner/system/files.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

using runner_testing::ReadFile;
using testing_support::TempDir;

TEST(BackgroundSync, SyncsWhileTheWriterGoesOnAndCanStartAgain) {
  TempDir dir;
  std::filesystem::path path;
  std::error_code error;
  system::WritableFile file = system::WritableFile::CreateBeside(dir / "out.txt", &path, error);
  ASSERT_FALSE(error) << error.message();
  std::string expected;
  {
    BackgroundSync sync(file);
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 200; ++i) {
        const std::string line = "line " + std::to_string(round) + "." + std::to_string(i) + "\n";
        ASSERT_FALSE(file.Write(line.data(), line.size()));
        expected += line;
        if (i % 10 == 0) sync.Request();
      }
      EXPECT_FALSE(sync.Stop());
    }
    sync.Request();  // one the destructor drops, or waits for if it runs
  }
  ASSERT_FALSE(file.Close());
  EXPECT_EQ(ReadFile(path), expected);
}

TEST(BackgroundSync, StopGivesTheFirstFailureOfAnySync) {
  // A device that has nothing to sync refuses the call.
  std::error_code error;
  system::WritableFile device =
      system::WritableFile::OpenExisting(runner_testing::kOnWindows ? "NUL" : "/dev/null", error);
  ASSERT_FALSE(error) << error.message();
  BackgroundSync sync(device);
  EXPECT_FALSE(sync.Stop()) << "no sync was asked for";
  sync.Request();
  const std::error_code failure = sync.Stop();
  EXPECT_TRUE(failure);
  EXPECT_EQ(sync.Stop(), failure) << "kept for a later Stop";
}

}  // namespace
}  // namespace runner
