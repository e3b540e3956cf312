// Faults while rwprint prints: a lookup query that fails halfway, a reader
// that goes away, and the user's Ctrl-C while printing and while loading. A
// failure ends the run through the module's clean-up with one line on stderr
// and exit status 1, and an output file is either the whole report or left as
// it was; a stop is no success: exit status 130, one line, and an output file
// left as it was; a reader that goes away ends the run quietly. What only
// POSIX has (signals other than Ctrl-C, full devices, file size limits, named
// pipes) is in printing_faults_posix_test.cc.
#include "tests/runner/printing_faults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/build_features.h"
#include "tests/runner/runner_test_support.h"
#include "tests/runner/rwprint_fixture.h"

namespace {

namespace fs = std::filesystem;
using runner_testing::Child;
using runner_testing::ExpectFailure;
using runner_testing::ExpectStopped;
using runner_testing::InterruptTest;
using runner_testing::kEndlessQuery;
using runner_testing::Lines;
using runner_testing::ProgramRun;
using runner_testing::ReportFolder;
using runner_testing::RunIntoAPipeClosedAfterOneLine;
using runner_testing::RunProgram;
using runner_testing::SizeOf;
using runner_testing::TreeState;
using runner_testing::WriteFaultTest;
using runner_testing::WriteFile;

// --- The org-chart lookup fails halfway. ---

struct LookupFault {
  std::string name;
  // The trace line of the call that failed.
  std::string call;
  // The condition under which the lookup raises (integer overflow).
  std::string when;
};

TEST(LookupFaultTest, EndsTheRunWithTheQuerysMessage) {
  const std::vector<LookupFault> cases = {
      {"the first unit",
       R"({"call":"ExecutarSQL","query":"CalculoEvento19","params":[1,1,"1.01"]})",
       ":pClassifOrgan = '1.01' AND :pCodigoEstab = 1"},
      {"the second unit, on a refresh", R"({"call":"RefreshSQL","params":[1,1,"1.02"]})",
       ":pClassifOrgan = '1.02'"},
      {"the last unit", R"({"call":"RefreshSQL","params":[2,1,"2.01.001"]})",
       ":pClassifOrgan = '2.01.001'"},
  };
  const std::string message = "stored query 'CalculoEvento19': integer overflow";
  for (const LookupFault& c : cases) {
    SCOPED_TRACE(c.name);
    ReportFolder folder;
    WriteFile(folder.Catalog() / "CalculoEvento19.sql",
              "SELECT CASE WHEN " + c.when +
                  " THEN abs(-9223372036854775808) ELSE DescrOrgan END AS DescrOrgan\n"
                  "FROM Organograma WHERE CodigoEmpresa = :pCodigoEmpresa\n"
                  "  AND CodigoEstab = :pCodigoEstab AND ClassifOrgan = :pClassifOrgan\n");
    const auto before = TreeState(folder.Path());

    ProgramRun text =
        RunProgram(RWPRINT, folder.Arguments({"--output", folder.EarlierOutput().string()}));
    ExpectFailure(text, 1, message);
    EXPECT_EQ(TreeState(folder.Path()), before) << "the earlier report is left as it was";

    ProgramRun trace = RunProgram(RWPRINT, folder.Arguments({"--format", "trace"}));
    ExpectFailure(trace, 1, message);
    std::vector<std::string> lines = Lines(trace.out);
    ASSERT_GE(lines.size(), 2u) << trace.out;
    EXPECT_EQ(lines[lines.size() - 2], c.call);
    EXPECT_EQ(lines.back(), "{\"end\":\"error\",\"message\":\"" + message + "\"}");
  }
}

// --- The output's reader goes away. ---

TEST_F(WriteFaultTest, AReaderThatGoesAwayEndsTheRunQuietly) {
  for (const char* format : {"text", "trace", "pdf"}) {
    if (std::string(format) == "pdf" && !runner::kPdfRenderer.present) continue;
    for (const char* output : {"", "-", "/dev/stdout"}) {
      if (runner_testing::kOnWindows && std::string(output) == "/dev/stdout") continue;
      SCOPED_TRACE(std::string(format) + (*output ? std::string(", --output ") + output : ""));
      std::vector<std::string> arguments = {"--format", format};
      if (*output) arguments.insert(arguments.end(), {"--output", output});
      ProgramRun run = RunIntoAPipeClosedAfterOneLine(RWPRINT, Arguments(arguments));
      EXPECT_EQ(run.status, 0) << "no failure for a shell pipeline to report";
      EXPECT_EQ(run.err, "") << "no message";
    }
  }
}

// --- Ctrl-C. ---

TEST_F(InterruptTest, CtrlCWhilePrintingToStandardOutputKeepsWhatWentOut) {
  for (const char* format : {"text", "trace"}) {
    SCOPED_TRACE(format);
    Child child(RWPRINT, Arguments({"--format", format}));
    // Printing has begun once the first buffer of the report is out.
    ASSERT_TRUE(
        child.WaitFor([&] { return SizeOf(child.OutFile()) > 0; }, std::chrono::seconds(120)))
        << "no output";
    child.Interrupt();
    ProgramRun run = child.Wait();
    ExpectStopped(run, 130, "the user", "standard output got the report only up to the stop");
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n') << "the report ends with a whole line";
    if (std::string(format) == "trace") {
      std::vector<std::string> lines = Lines(run.out);
      ASSERT_GE(lines.size(), 2u);
      EXPECT_NE(lines[lines.size() - 2].find("\"call\":\"CSLShowProgress\""), std::string::npos)
          << lines[lines.size() - 2];
      EXPECT_NE(lines[lines.size() - 2].find("\"result\":true"), std::string::npos)
          << lines[lines.size() - 2];
      EXPECT_EQ(lines.back(), R"({"end":"stopped"})");
    }
  }
}

TEST_F(InterruptTest, CtrlCWhilePrintingToAFileLeavesItAsItWas) {
  for (const char* format : {"text", "trace", "pdf"}) {
    if (std::string(format) == "pdf" && !runner::kPdfRenderer.present) continue;
    SCOPED_TRACE(format);
    ExpectAStopWhilePrintingToAFileLeavesItAsItWas(
        *this, format, [](Child& child) { child.Interrupt(); }, 130, "the user");
  }
}

TEST(InterruptLoadingTest, CtrlCWhileTheMainQueryLoadsEndsTheRun) {
  ReportFolder folder;
  WriteFile(folder.Catalog() / "Dependentes.sql", kEndlessQuery);
  const auto before = TreeState(folder.Path());
  Child child(RWPRINT, folder.Arguments({"--output", folder.EarlierOutput().string()}));
  // The Ctrl-C lands anywhere from the database's opening to the query's
  // run (preparing the lookups, compiling the main query, running it): each
  // ends the run as a stop.
  ASSERT_TRUE(child.WaitFor([&] { return runner_testing::HasOpen(child.Pid(), folder.Database()); },
                            std::chrono::seconds(60)))
      << "the database was never opened";
  child.Interrupt();
  ProgramRun run = child.Wait();
  ExpectFailure(run, 130, "stopped by the user while loading the data; nothing was written");
  EXPECT_EQ(TreeState(folder.Path()), before);
}

TEST(InterruptLoadingTest, AStatementTimeoutEndsTheMainQuery) {
  ReportFolder folder;
  WriteFile(folder.Catalog() / "Dependentes.sql", kEndlessQuery);
  const auto before = TreeState(folder.Path());
  ProgramRun run = RunProgram(RWPRINT, folder.Arguments({"--statement-timeout", "300ms", "--output",
                                                         folder.EarlierOutput().string()}));
  ExpectFailure(run, 1,
                "stored query 'Dependentes' ran longer than the statement timeout (300 ms)");
  EXPECT_EQ(TreeState(folder.Path()), before);
}

}  // namespace
