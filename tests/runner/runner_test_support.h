// Helpers of the rwprint tests: files, SQLite fixtures and runs of a
// program with its output captured. (Temporary folders: tests/support.)
#ifndef TESTS_RUNNER_RUNNER_TEST_SUPPORT_H_
#define TESTS_RUNNER_RUNNER_TEST_SUPPORT_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace runner_testing {

// True in the Windows build: the few cases whose expectations are the
// platform's own (its error texts, the POSIX-only devices and links) look at
// it.
extern const bool kOnWindows;

void WriteFile(const std::filesystem::path& file, const std::string& text);
std::string ReadFile(const std::filesystem::path& file);
// The names of the entries of `folder`, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

// Creates (or opens) the SQLite database `file` and runs `sql` on it; a
// failure fails the test with SQLite's message.
void ExecuteSql(const std::filesystem::path& file, const std::string& sql);

struct ProgramRun {
  int status = -1;  // exit status; 128 + signal when killed
  int signal = 0;   // the signal that ended the program; 0 when it exited
  std::string out;
  std::string err;
};
// The environment of a program the tests run (POSIX): the tests' own, with the
// sanitizer options made to abort on any report (an error, a leak), so that
// a sanitized rwprint that leaks or misbehaves ends by SIGABRT and fails the
// test's exit status check, whatever the caller's options say.
std::vector<std::string> ChildEnvironment();

// What a child program starts with (POSIX): `program` and `arguments` as its
// argv, ChildEnvironment() as its environment, both as the null-terminated
// arrays that posix_spawn and execve take (valid while the object lives).
class ChildStart {
 public:
  ChildStart(const std::string& program, const std::vector<std::string>& arguments);
  ChildStart(const ChildStart&) = delete;
  ChildStart& operator=(const ChildStart&) = delete;

  char* const* Argv() const { return argv_.data(); }
  char* const* Envp() const { return envp_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<std::string> environment_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// Runs `program` with `arguments`, standard input empty, and waits for it.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments);

// The user's Ctrl-C to this very process (SIGINT, or a console Ctrl-C event
// on Windows); returns once a StopRequest took it, or after a few seconds.
void PressCtrlC();

// The lines of `text`, without their "\n".
std::vector<std::string> Lines(const std::string& text);

}  // namespace runner_testing

#endif  // TESTS_RUNNER_RUNNER_TEST_SUPPORT_H_
