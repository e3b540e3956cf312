// How the tests run a program on POSIX: posix_spawn, waitpid.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "tests/runner/runner_test_support.h"
#include "tests/support/temp_folder.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace runner_testing {

namespace fs = std::filesystem;

const bool kOnWindows = false;

// When a handler is set and the signal is not blocked, raise returns only after the handler has
// run.
void PressCtrlC() { ASSERT_EQ(::raise(SIGINT), 0); }

std::vector<std::string> ChildEnvironment() {
  // Later options override earlier ones: these come last.
  static const std::pair<std::string, std::string> kFatal[] = {
      {"ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1"},
      {"LSAN_OPTIONS",
       "abort_on_error=1:print_suppressions=0:suppressions=" RWPRINT_LSAN_SUPPRESSIONS},
      {"UBSAN_OPTIONS", "halt_on_error=1:abort_on_error=1:print_stacktrace=1"},
  };
  // The three names are left out of the copy and appended once each, with the caller's options in
  // front. ASAN_OPTIONS=detect_leaks=0 becomes
  // ASAN_OPTIONS=detect_leaks=0:detect_leaks=1:abort_on_error=1.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string entry = *variable;
    bool replaced = false;
    for (const auto& [name, options] : kFatal) {
      // The "=" keeps a longer name that merely starts with one of these from being dropped.
      if (entry.rfind(name + "=", 0) == 0) replaced = true;
    }
    if (!replaced) variables.push_back(std::move(entry));
  }
  for (const auto& [name, options] : kFatal) {
    const char* given = std::getenv(name.c_str());
    std::string value = given != nullptr && *given != '\0' ? std::string(given) + ":" : "";
    variables.push_back(name + "=" + value + options);
  }
  return variables;
}

ChildStart::ChildStart(const std::string& program, const std::vector<std::string>& arguments)
    : environment_(ChildEnvironment()) {
  words_.push_back(program);
  words_.insert(words_.end(), arguments.begin(), arguments.end());
  // Pointers are taken only once words_ is complete: a later insertion could move the strings and
  // leave argv_ dangling. The same goes for environment_ and envp_.
  for (std::string& word : words_) argv_.push_back(word.data());
  argv_.push_back(nullptr);
  for (std::string& variable : environment_) envp_.push_back(variable.data());
  envp_.push_back(nullptr);
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  // Output goes to files, not pipes, so a child that writes a lot cannot block while the parent
  // sits in waitpid.
  testing_support::TempDir capture;
  fs::path out = capture / "out";
  fs::path err = capture / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const ChildStart start(program, arguments);
  pid_t pid = 0;
  ProgramRun run;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, start.Argv(), start.Envp());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << "cannot run " << program;
  // A program that could not be started keeps the initial status of -1 and empty output.
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by SIGABRT, signal 6, gets status 134 and signal 6.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

}  // namespace runner_testing
