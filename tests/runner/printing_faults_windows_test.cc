// The Windows form of what printing_faults_posix_test.cc tests with a held
// process: two Ctrl-C in a row. Whether the second ends rwprint at once or
// the first ends the run before it comes, no temporary file is left behind.
// (wine runs no console handler while the process's main thread is held, so
// the forced end cannot be made certain here.)
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/runner/printing_faults.h"
#include "tests/runner/runner_test_support.h"
#include "tests/runner/rwprint_fixture.h"

namespace {

namespace fs = std::filesystem;
using runner_testing::Child;
using runner_testing::InterruptTest;
using runner_testing::ProgramRun;
using runner_testing::TreeState;
using runner_testing::WriteFile;
using testing_support::TempDir;

TEST_F(InterruptTest, TwoCtrlCInARowLeaveNoTemporaryFile) {
  TempDir out;
  const fs::path report = out / "report.txt";
  WriteFile(report, "the earlier report\n");
  const auto before = TreeState(out.Path());
  Child child(RWPRINT, Arguments({"--output", report.string()}));
  ASSERT_TRUE(child.WaitFor(
      [&] {
        for (const std::string& name : runner_testing::FolderEntries(out.Path())) {
          if (name != "report.txt" && runner_testing::SizeOf(out / name) > 0) return true;
        }
        return false;
      },
      std::chrono::seconds(120)))
      << "no temporary output";
  child.Interrupt();
  child.Interrupt();
  ProgramRun run = child.Wait(std::chrono::seconds(60));
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_EQ(TreeState(out.Path()), before) << "the earlier report, and no temporary file";
}

}  // namespace
