#include "runner/atomic_output.h"

#include <gtest/gtest.h>

#include "host/exceptions.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

using runner_testing::FolderEntries;
using runner_testing::ReadFile;
using runner_testing::WriteFile;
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

TEST(AtomicOutput, AnOutputSyncedAsItGrowsCommitsWhole) {
  // Past some tens of MiB the file is synced in the background as well.
  TempDir dir;
  std::unique_ptr<Output> output = Output::ToFile(dir / "report.txt");
  const std::string piece(1 << 16, 'x');
  constexpr int kPieces = 1200;  // 75 MiB
  for (int i = 0; i < kPieces; ++i) {
    output->Write(piece);
    output->Put(static_cast<char>('a' + i % 26));
  }
  output->Commit();
  const std::string written = ReadFile(dir / "report.txt");
  ASSERT_EQ(written.size(), kPieces * (piece.size() + 1));
  EXPECT_EQ(written[piece.size()], 'a');
  EXPECT_EQ(written.back(), static_cast<char>('a' + (kPieces - 1) % 26));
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

TEST(AtomicOutput, ADeviceIsWrittenStraight) {
  const char* device = runner_testing::kOnWindows ? "NUL" : "/dev/null";
  TempDir dir;
  std::unique_ptr<Output> output = Output::ToFile(device);
  EXPECT_TRUE(output->WrittenStraight());
  output->Write("gone");
  output->Commit();
}

TEST(AtomicOutput, AFolderOrAMissingFolderIsAnError) {
  TempDir dir;
  EXPECT_THROW(Output::ToFile(dir.Path()), host::Exception);
  EXPECT_THROW(Output::ToFile(dir / "no" / "such" / "report.txt"), host::Exception);
}

}  // namespace
}  // namespace runner
