// Faults while rwprint prints that only POSIX has: a full device, a file
// size limit, SIGTERM and SIGHUP as stop requests, a second request while the
// first is pending, and a Ctrl-C that lands while rwprint waits on a named
// pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runner/build_features.h"
#include "tests/runner/printing_faults.h"
#include "tests/runner/runner_test_support.h"
#include "tests/runner/rwprint_fixture.h"

namespace {

namespace fs = std::filesystem;
using runner_testing::Child;
using runner_testing::ExpectFailure;
using runner_testing::InterruptTest;
using runner_testing::kEndlessQuery;
using runner_testing::ProgramRun;
using runner_testing::ReadFile;
using runner_testing::ReportFolder;
using runner_testing::RunProgram;
using runner_testing::TreeState;
using runner_testing::WriteFaultTest;
using runner_testing::WriteFile;
using testing_support::TempDir;

// --- The output stops taking bytes halfway. ---

TEST_F(WriteFaultTest, AFullDeviceEndsTheRunWithOneLine) {
  for (const char* format : {"text", "trace", "pdf"}) {
    if (std::string(format) == "pdf" && !runner::kPdfRenderer.present) continue;
    SCOPED_TRACE(format);
    ProgramRun run = RunProgram(RWPRINT, Arguments({"--format", format, "--output", "/dev/full"}));
    ExpectFailure(run, 1, "cannot write the output '/dev/full': No space left on device");
  }
}

TEST_F(WriteFaultTest, AFileSizeLimitLeavesTheEarlierFileAsItWas) {
  for (const char* format : {"text", "trace", "pdf"}) {
    if (std::string(format) == "pdf" && !runner::kPdfRenderer.present) continue;
    SCOPED_TRACE(format);
    TempDir out;
    const fs::path report = out / "report.txt";
    WriteFile(report, "the earlier report\n");
    const auto before = TreeState(out.Path());
    // Room for a part of the report only: the write beyond fails with EFBIG.
    Child child(RWPRINT, Arguments({"--format", format, "--output", report.string()}),
                Child::Setup{.file_size_limit = 300000});
    ProgramRun run = child.Wait();
    ExpectFailure(run, 1, "cannot write the output '" + report.string() + "': File too large");
    EXPECT_EQ(TreeState(out.Path()), before) << "no half-written file, no temporary file";
  }
}

// --- Stop requests. ---

TEST_F(InterruptTest, SigtermAndSighupStopLikeCtrlC) {
  const std::vector<std::pair<int, std::string>> cases = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [signal, by] : cases) {
    for (const char* format : {"text", "trace", "pdf"}) {
      if (std::string(format) == "pdf" && !runner::kPdfRenderer.present) continue;
      SCOPED_TRACE(by + ", " + format);
      ExpectAStopWhilePrintingToAFileLeavesItAsItWas(
          *this, format, [signal = signal](Child& child) { child.Signal(signal); }, 128 + signal,
          by);
    }
  }
}

TEST_F(InterruptTest, ASecondRequestEndsTheRunAtOnceAndLeavesNoTemporaryFile) {
  // rwprint is held (SIGSTOP) while both requests come, so that it takes
  // them one after the other before the first could end the run; pending
  // signals come lowest number first, so the second named here is the one
  // that ends it.
  const std::vector<std::pair<int, int>> cases = {
      {SIGINT, SIGTERM}, {SIGHUP, SIGINT}, {SIGHUP, SIGTERM}};
  for (const auto& [first, second] : cases) {
    SCOPED_TRACE(std::string(strsignal(first)) + ", then " + strsignal(second));
    TempDir out;
    const fs::path report = out / "report.txt";
    WriteFile(report, "the earlier report\n");
    const auto before = TreeState(out.Path());
    Child child(RWPRINT, Arguments({"--output", report.string()}));
    ASSERT_TRUE(child.WaitFor([&] { return runner_testing::FolderEntries(out.Path()).size() == 2; },
                              std::chrono::seconds(120)))
        << "no temporary output";
    child.Signal(SIGSTOP);
    child.Signal(first);
    child.Signal(second);
    child.Signal(SIGCONT);
    ProgramRun run = child.Wait();
    EXPECT_EQ(run.signal, second) << "ended at once by the second request; stderr: " << run.err;
    EXPECT_EQ(TreeState(out.Path()), before) << "the earlier report, and no temporary file";
  }
}

TEST(InterruptLoadingTest, CtrlCBeforeTheMainQueryStartsStopsItAsItStarts) {
  // The layout comes through a named pipe, so that rwprint waits for it
  // while its Ctrl-C handler is in place: the Ctrl-C lands before the main
  // query runs.
  ReportFolder folder;
  WriteFile(folder.Catalog() / "Dependentes.sql", kEndlessQuery);
  const fs::path layout = folder / "layout.pipe";
  ASSERT_EQ(::mkfifo(layout.c_str(), 0600), 0);
  Child child(RWPRINT, folder.Arguments({"--layout", layout.string(), "--output",
                                         folder.EarlierOutput().string()}));
  int writer = ::open(layout.c_str(), O_WRONLY | O_CLOEXEC);  // waits for rwprint to open it
  ASSERT_GE(writer, 0);
  // rwprint is blocked reading the layout: it takes the signal before it
  // can read what follows.
  child.Signal(SIGINT);
  std::string text = ReadFile(BUNDLED_LAYOUT);
  ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(writer);
  ProgramRun run = child.Wait(std::chrono::seconds(60));
  ExpectFailure(run, 130, "stopped by the user while loading the data; nothing was written");
  EXPECT_EQ(ReadFile(folder.EarlierOutput()), "the earlier report\n");
}

}  // namespace
