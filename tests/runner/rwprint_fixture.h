// The fixture of the end-to-end rwprint tests: a small database of
// dependents with its catalog, the report's parameters fixed, snapshots of
// files to prove that a run changed nothing, and rwprint started in the
// background so that a test can watch it, signal it and catch a run that
// hangs.
//
// The test executable defines RWPRINT and MORVALDE_MODULE (the built rwprint
// and module).
#ifndef TESTS_RUNNER_RWPRINT_FIXTURE_H_
#define TESTS_RUNNER_RWPRINT_FIXTURE_H_

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/runner/runner_test_support.h"
#include "tests/support/temp_folder.h"

namespace runner_testing {

// The fixture's data, run on a database where table Dependente (the main
// query's columns) exists: it creates table Organograma, the units'
// descriptions, and fills both. Dependente holds, in rowid order, company 1
// (establishments 1 and 2, units 1.01 and 1.02) and company 2 (unit
// 2.01.001).
extern const char* const kFixtureData;
// The catalog's queries: every column of Dependente in rowid order, and the
// org-chart lookup by company, establishment and classification.
extern const char* const kFixtureMainQuery;
// The whole fixture database as SQL: the main query's table, then
// kFixtureData; for databases that ReportFolder does not make.
std::string FixtureSql();
extern const char* const kFixtureOrgChartQuery;

// A fresh folder holding fixture.db, queries/ (Dependentes.sql and
// CalculoEvento19.sql) and out/report.txt, an earlier report that a failed
// run must leave as it is. `data` fills the database as kFixtureData does.
class ReportFolder {
 public:
  explicit ReportFolder(const std::string& data = kFixtureData);

  const std::filesystem::path& Path() const { return dir_.Path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
  const std::filesystem::path& Database() const { return database_; }
  const std::filesystem::path& Catalog() const { return catalog_; }
  const std::filesystem::path& EarlierOutput() const { return earlier_output_; }

  // rwprint's arguments over the fixture (paths with forward slashes): the
  // module, the database, the
  // catalog, --quiet and every report parameter fixed (issue date
  // 15/06/2024, ages 0 to 24, grouped down to the org chart), then `more`;
  // a later option replaces an earlier one.
  std::vector<std::string> Arguments(const std::vector<std::string>& more) const;

 private:
  testing_support::TempDir dir_;
  std::filesystem::path database_;
  std::filesystem::path catalog_;
  std::filesystem::path earlier_output_;
};

// What a file is: missing, a folder, or its bytes and modification time.
struct FileState {
  bool exists = false;
  bool folder = false;
  std::string bytes;
  long long mtime_ns = 0;
  bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::filesystem::path& file);
void PrintTo(const FileState& state, std::ostream* out);
// The state of everything under `folder`, by path relative to it.
std::map<std::string, FileState> TreeState(const std::filesystem::path& folder);

// Checks a run that must fail cleanly: it ended by itself (no signal, so no
// core dump and no sanitizer abort), with `status`, and wrote exactly one
// line on stderr, "rwprint: " + message.
void ExpectFailure(const ProgramRun& run, int status, const std::string& message);

// A program running in the background, its standard input empty, its
// standard output and error in files (or standard output into `stdout_fd`).
// On POSIX, SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ start with their
// default actions, and the environment is ChildEnvironment(); on Windows the
// child shares the tests' own console, so that it can be sent a Ctrl-C.
// Killed, if still running, when the object goes.
class Child {
 public:
  struct Setup {
    // Where standard output goes (the child gets a copy); none: a file.
    // POSIX only.
    std::optional<int> stdout_fd = std::nullopt;
    // RLIMIT_FSIZE of the child, in bytes; none: unchanged. POSIX only.
    std::optional<long long> file_size_limit = std::nullopt;
  };
  Child(const std::string& program, const std::vector<std::string>& arguments, const Setup& setup);
  Child(const std::string& program, const std::vector<std::string>& arguments)
      : Child(program, arguments, Setup{}) {}
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  const std::filesystem::path& OutFile() const { return out_; }
  // The user's Ctrl-C: SIGINT, or a console Ctrl-C event on Windows.
  void Interrupt() const;
  // Sends `signal` (POSIX only).
  void Signal(int signal) const;
  // Polls `condition` until it holds (true), or until the child ends or
  // `limit` passes (false).
  bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit);
  // Waits for the end of the child. A child still running after `limit` is
  // hung: it is killed and the test fails.
  ProgramRun Wait(std::chrono::seconds limit = std::chrono::seconds(120));

 private:
  void Start(const std::string& program, const std::vector<std::string>& arguments,
             const Setup& setup);
  bool Reap(bool block);
  // Ends the child at once (SIGKILL, TerminateProcess).
  void Kill() const;

  testing_support::TempDir capture_;
  std::filesystem::path out_;
  std::filesystem::path err_;
  pid_t pid_ = -1;
  void* process_ = nullptr;  // the process handle, on Windows
  std::optional<int> status_;
  int signal_ = 0;
};

// True when process `pid` has `file` open (on Windows: when some process
// holds it open, as an exclusive open fails then).
bool HasOpen(pid_t pid, const std::filesystem::path& file);

// Runs `program` with its standard output into a pipe whose reader closes
// it after the first line.
ProgramRun RunIntoAPipeClosedAfterOneLine(const std::string& program,
                                          const std::vector<std::string>& arguments);

}  // namespace runner_testing

#endif  // TESTS_RUNNER_RWPRINT_FIXTURE_H_
