#include "runner/atomic_output.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/exceptions.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

using runner_testing::FolderEntries;
using runner_testing::ReadFile;
using runner_testing::WriteFile;
using testing::HasSubstr;
using testing_support::MessageOf;
using testing_support::TempDir;

TEST(AtomicOutput, TheFileAppearsOnlyOnCommit) {
  TempDir dir;
  std::unique_ptr<Output> output = Output::ToFile(dir / "report.txt");
  output->Write("line 1\n");
  output->Flush();
  EXPECT_FALSE(std::filesystem::exists(dir / "report.txt"));
  output->Write(std::string(1 << 20, 'x'));  // more than the buffer
  output->Put('\n');
  output->Commit();
  EXPECT_EQ(ReadFile(dir / "report.txt"), "line 1\n" + std::string(1 << 20, 'x') + "\n");
  output.reset();
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"report.txt"});
}

TEST(AtomicOutput, WithoutCommitAnEarlierFileStaysAndNoTemporaryIsLeft) {
  TempDir dir;
  WriteFile(dir / "report.txt", "earlier\n");
  {
    std::unique_ptr<Output> output = Output::ToFile(dir / "report.txt");
    output->Write("half a report");
    output->Flush();
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 2u) << "the temporary file beside the target";
  }
  EXPECT_EQ(ReadFile(dir / "report.txt"), "earlier\n");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"report.txt"});
}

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

TEST(AtomicOutput, ADeviceIsWrittenStraightAndItsErrorsAreFailures) {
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

TEST(AtomicOutput, AFolderOrAMissingFolderIsAnError) {
  TempDir dir;
  EXPECT_THROW(Output::ToFile(dir.Path()), host::Exception);
  EXPECT_THROW(Output::ToFile(dir / "no" / "such" / "report.txt"), host::Exception);
}

}  // namespace
}  // namespace runner
