// What only POSIX has of the output: file modes, symbolic links, full
// devices and named pipes.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/exceptions.h"
#include "runner/atomic_output.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

using runner_testing::ReadFile;
using runner_testing::WriteFile;
using testing::HasSubstr;
using testing_support::MessageOf;
using testing_support::TempDir;

TEST(AtomicOutput, ReplacingKeepsTheFilesModeAndTheLinksTarget) {
  TempDir dir;
  WriteFile(dir / "real.txt", "old");
  ASSERT_EQ(::chmod((dir / "real.txt").c_str(), 0640), 0);
  std::filesystem::create_symlink("real.txt", dir / "link.txt");
  std::unique_ptr<Output> output = Output::ToFile(dir / "link.txt");
  output->Write("new");
  output->Commit();
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
  EXPECT_EQ(ReadFile(dir / "real.txt"), "new");
  struct stat status {};
  ASSERT_EQ(::stat((dir / "real.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(AtomicOutput, AFullDeviceIsWrittenStraightAndItsErrorsAreFailures) {
  std::unique_ptr<Output> output = Output::ToFile("/dev/full");
  EXPECT_TRUE(output->WrittenStraight());
  output->Write("lost");
  const std::string message = MessageOf<host::Exception>([&] { output->Commit(); });
  EXPECT_THAT(message, HasSubstr("cannot write the output '/dev/full'"));
  EXPECT_THAT(message, HasSubstr("No space left on device"));
}

TEST(AtomicOutput, APipeIsWrittenStraight) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::unique_ptr<Output> output = Output::ToFile(dir / "fifo");
  EXPECT_TRUE(output->WrittenStraight());
  output->Write("through");
  output->Commit();
  char text[16] = {};
  EXPECT_EQ(::read(reader, text, sizeof text), 7);
  EXPECT_STREQ(text, "through");
  ::close(reader);
}

}  // namespace
}  // namespace runner
