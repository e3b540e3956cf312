// Faults while rwprint prints: a lookup query that fails halfway, an output
// that stops taking bytes (a full device, a file size limit, a reader that
// goes away), and Ctrl-C while printing and while loading. A failure ends
// the run through the module's clean-up with one line on stderr and exit
// status 1, and an output file is either the whole report or left as it
// was; a stop ends the report normally with what printed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/runner/runner_test_support.h"
#include "tests/runner/rwprint_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using runner_testing::Child;
using runner_testing::ExecuteSql;
using runner_testing::ExpectFailure;
using runner_testing::Lines;
using runner_testing::ProgramRun;
using runner_testing::ReadFile;
using runner_testing::ReportFolder;
using runner_testing::RunProgram;
using runner_testing::TreeState;
using runner_testing::WriteFile;
using testing_support::TempDir;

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

// --- The output stops taking bytes halfway. ---

// A demo database whose report is far larger than the output's buffer, so
// that writes happen while the module prints; with the bundled catalog.
class DemoReport : public ::testing::Test {
 protected:
  static void Generate(int dependents) {
    dir_ = new TempDir;
    ProgramRun run = RunProgram(
        RWDEMO, {(*dir_ / "demo.db").string(), "--dependents", std::to_string(dependents)});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static fs::path Database() { return *dir_ / "demo.db"; }

  std::vector<std::string> Arguments(const std::vector<std::string>& more) const {
    std::vector<std::string> all = {
        "--module",      MORVALDE_MODULE, "--db",    Database().string(),      "--queries",
        BUNDLED_QUERIES, "--quiet",       "--param", "pDataEmissao=15/06/2024"};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }

  static TempDir* dir_;
};

TempDir* DemoReport::dir_ = nullptr;

class WriteFaultTest : public DemoReport {
 protected:
  static void SetUpTestSuite() { Generate(5000); }
};

// Runs rwprint with its standard output into a pipe whose reader closes it
// after the first line.
ProgramRun RunIntoAPipeClosedAfterOneLine(const std::vector<std::string>& arguments) {
  int pipe_ends[2];
  EXPECT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  Child child(RWPRINT, arguments, Child::Setup{.stdout_fd = pipe_ends[1]});
  ::close(pipe_ends[1]);
  std::string first;
  char c = 0;
  while (::read(pipe_ends[0], &c, 1) == 1 && c != '\n') first += c;
  EXPECT_FALSE(first.empty()) << "the report's first line";
  ::close(pipe_ends[0]);
  return child.Wait();
}

TEST_F(WriteFaultTest, AFullDeviceEndsTheRunWithOneLine) {
  for (const char* format : {"text", "trace", "pdf"}) {
    if (std::string(format) == "pdf" && std::string(RWPRINT_HAS_PDF) != "ON") continue;
    SCOPED_TRACE(format);
    ProgramRun run = RunProgram(RWPRINT, Arguments({"--format", format, "--output", "/dev/full"}));
    ExpectFailure(run, 1, "cannot write the output '/dev/full': No space left on device");
  }
}

TEST_F(WriteFaultTest, AFileSizeLimitLeavesTheEarlierFileAsItWas) {
  for (const char* format : {"text", "trace", "pdf"}) {
    if (std::string(format) == "pdf" && std::string(RWPRINT_HAS_PDF) != "ON") continue;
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

TEST_F(WriteFaultTest, AReaderThatGoesAwayEndsTheRunWithOneLine) {
  for (const char* format : {"text", "trace", "pdf"}) {
    if (std::string(format) == "pdf" && std::string(RWPRINT_HAS_PDF) != "ON") continue;
    for (const char* output : {"", "/dev/stdout"}) {
      SCOPED_TRACE(std::string(format) + (*output ? ", --output /dev/stdout" : ""));
      std::vector<std::string> arguments = {"--format", format};
      if (*output) arguments.insert(arguments.end(), {"--output", output});
      ProgramRun run = RunIntoAPipeClosedAfterOneLine(Arguments(arguments));
      ExpectFailure(run, 1,
                    std::string("cannot write the output '") +
                        (*output ? output : "standard output") + "': Broken pipe");
    }
  }
}

// --- Ctrl-C. ---

class InterruptTest : public DemoReport {
 protected:
  static void SetUpTestSuite() { Generate(200000); }
};

// The stop's message, and its numbers.
void ExpectStopped(const ProgramRun& run) {
  EXPECT_EQ(run.status, 0) << run.err;
  static const std::regex kStopped(
      "rwprint: stopped by the user at ([0-9]+) of ([0-9]+); the report holds what printed "
      "before the stop\n");
  std::smatch numbers;
  ASSERT_TRUE(std::regex_match(run.err, numbers, kStopped)) << run.err;
  EXPECT_LT(std::stoll(numbers[1]), std::stoll(numbers[2])) << "stopped before the end";
}

// The size of the file at `path`; 0 when it is missing.
std::uintmax_t SizeOf(const fs::path& path) {
  std::error_code error;
  std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

TEST_F(InterruptTest, CtrlCWhilePrintingEndsTheReportWithWhatPrinted) {
  for (const char* format : {"text", "trace"}) {
    SCOPED_TRACE(format);
    Child child(RWPRINT, Arguments({"--format", format}));
    // Printing has begun once the first buffer of the report is out.
    ASSERT_TRUE(
        child.WaitFor([&] { return SizeOf(child.OutFile()) > 0; }, std::chrono::seconds(120)))
        << "no output";
    child.Signal(SIGINT);
    ProgramRun run = child.Wait();
    ExpectStopped(run);
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n') << "the report ends with a whole line";
    if (std::string(format) == "trace") {
      std::vector<std::string> lines = Lines(run.out);
      ASSERT_GE(lines.size(), 2u);
      EXPECT_NE(lines[lines.size() - 2].find("\"call\":\"CSLShowProgress\""), std::string::npos)
          << lines[lines.size() - 2];
      EXPECT_NE(lines[lines.size() - 2].find("\"result\":true"), std::string::npos)
          << lines[lines.size() - 2];
      EXPECT_EQ(lines.back(), R"({"end":"ok"})");
    }
  }
}

TEST_F(InterruptTest, CtrlCWhilePrintingToAFileReplacesItWithWhatPrinted) {
  TempDir out;
  const fs::path report = out / "report.txt";
  WriteFile(report, "the earlier report\n");
  Child child(RWPRINT, Arguments({"--output", report.string()}));
  // The report goes to a temporary file beside the target until it ends.
  auto temporary_grew = [&] {
    for (const std::string& name : runner_testing::FolderEntries(out.Path())) {
      if (name != "report.txt" && SizeOf(out / name) > 0) return true;
    }
    return false;
  };
  ASSERT_TRUE(child.WaitFor(temporary_grew, std::chrono::seconds(120))) << "no output";
  child.Signal(SIGINT);
  ProgramRun run = child.Wait();
  ExpectStopped(run);
  EXPECT_EQ(runner_testing::FolderEntries(out.Path()), std::vector<std::string>{"report.txt"});
  std::string printed = ReadFile(report);
  EXPECT_EQ(printed.rfind("Empresa: ", 0), 0u) << printed.substr(0, 200);
  EXPECT_EQ(printed.back(), '\n');
}

// A main query that never ends by itself.
constexpr const char* kEndlessQuery =
    "SELECT * FROM Dependente\n"
    "WHERE (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)\n"
    "       SELECT count(*) FROM n) > 0";

TEST(InterruptLoadingTest, CtrlCWhileTheMainQueryLoadsEndsTheRun) {
  ReportFolder folder;
  WriteFile(folder.Catalog() / "Dependentes.sql", kEndlessQuery);
  const auto before = TreeState(folder.Path());
  Child child(RWPRINT, folder.Arguments({"--output", folder.EarlierOutput().string()}));
  ASSERT_TRUE(child.WaitFor([&] { return runner_testing::HasOpen(child.Pid(), folder.Database()); },
                            std::chrono::seconds(60)))
      << "the database was never opened";
  child.Signal(SIGINT);
  ProgramRun run = child.Wait();
  ExpectFailure(run, 1, "stored query 'Dependentes' was interrupted by the user");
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
  ExpectFailure(run, 1, "stored query 'Dependentes' was interrupted by the user");
  EXPECT_EQ(ReadFile(folder.EarlierOutput()), "the earlier report\n");
}

}  // namespace
