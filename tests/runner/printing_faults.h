// The shared parts of the printing fault tests (printing_faults_test.cc,
// and printing_faults_posix_test.cc for what only POSIX has): demo databases
// large enough that rwprint writes while the module prints, and the checks of
// a stopped run. The test executable defines RWPRINT, RWDEMO,
// MORVALDE_MODULE and BUNDLED_QUERIES.
#ifndef TESTS_RUNNER_PRINTING_FAULTS_H_
#define TESTS_RUNNER_PRINTING_FAULTS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/runner/runner_test_support.h"
#include "tests/runner/rwprint_fixture.h"
#include "tests/support/temp_folder.h"

namespace runner_testing {

using testing_support::TempDir;

// A demo database whose report is far larger than the output's buffer, so
// that writes happen while the module prints; with the bundled catalog.
class DemoReport : public ::testing::Test {
 public:
  std::vector<std::string> Arguments(const std::vector<std::string>& more) const {
    std::vector<std::string> all = {
        "--module",      MORVALDE_MODULE, "--db",    Database().string(),      "--queries",
        BUNDLED_QUERIES, "--quiet",       "--param", "pDataEmissao=15/06/2024"};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }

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

  static std::filesystem::path Database() { return *dir_ / "demo.db"; }

  static inline TempDir* dir_ = nullptr;
};

class WriteFaultTest : public DemoReport {
 protected:
  static void SetUpTestSuite() { Generate(5000); }
};

class InterruptTest : public DemoReport {
 protected:
  static void SetUpTestSuite() { Generate(200000); }
};

// A stop request's line, "stopped by BY at N of M; REST", and its numbers.
inline void ExpectStopped(const ProgramRun& run, int status, const std::string& by,
                          const std::string& rest) {
  EXPECT_EQ(run.status, status) << run.err;
  const std::regex stopped("rwprint: stopped by " + by + " at ([0-9]+) of ([0-9]+); " + rest +
                           "\n");
  std::smatch numbers;
  ASSERT_TRUE(std::regex_match(run.err, numbers, stopped)) << run.err;
  EXPECT_LT(std::stoll(numbers[1]), std::stoll(numbers[2])) << "stopped before the end";
}

// The size of the file at `path`; 0 when it is missing.
inline std::uintmax_t SizeOf(const std::filesystem::path& path) {
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// Stops rwprint while it prints the demo into a file that holds an earlier
// report (`stop` asks it): the run ends with `status` and "stopped by `by`
// ...; nothing was written", and the file and its folder are as they were.
inline void ExpectAStopWhilePrintingToAFileLeavesItAsItWas(const DemoReport& demo,
                                                           const std::string& format,
                                                           const std::function<void(Child&)>& stop,
                                                           int status, const std::string& by) {
  TempDir out;
  const std::filesystem::path report = out / "report.txt";
  WriteFile(report, "the earlier report\n");
  const auto before = TreeState(out.Path());
  Child child(RWPRINT, demo.Arguments({"--format", format, "--output", report.string()}));
  // The report goes to a temporary file beside the target until it ends.
  auto temporary_grew = [&] {
    for (const std::string& name : FolderEntries(out.Path())) {
      if (name != "report.txt" && SizeOf(out / name) > 0) return true;
    }
    return false;
  };
  ASSERT_TRUE(child.WaitFor(temporary_grew, std::chrono::seconds(120))) << "no output";
  stop(child);
  ProgramRun run = child.Wait();
  ExpectStopped(run, status, by, "nothing was written");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(TreeState(out.Path()), before) << "the earlier report, and no temporary file";
}

// A main query that never ends by itself.
inline constexpr const char* kEndlessQuery =
    "SELECT * FROM Dependente\n"
    "WHERE (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)\n"
    "       SELECT count(*) FROM n) > 0";

}  // namespace runner_testing

#endif  // TESTS_RUNNER_PRINTING_FAULTS_H_
