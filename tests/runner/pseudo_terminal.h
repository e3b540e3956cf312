// A program run on a pseudo-terminal, as a person at a terminal runs it:
// standard input, output and error are the terminal's, which is also the
// program's controlling terminal, so that Ctrl-C typed there is a SIGINT.
// The test reads what the program shows and types answers.
#ifndef TESTS_RUNNER_PSEUDO_TERMINAL_H_
#define TESTS_RUNNER_PSEUDO_TERMINAL_H_

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace runner_testing {

class TerminalProgram {
 public:
  // Starts `program` with `arguments` and the environment of
  // ChildEnvironment(), SIGINT at its default action.
  TerminalProgram(const std::string& program, const std::vector<std::string>& arguments);
  // Kills the program if it still runs.
  ~TerminalProgram();
  TerminalProgram(const TerminalProgram&) = delete;
  TerminalProgram& operator=(const TerminalProgram&) = delete;

  // Reads what the program shows until `text` appears after what earlier
  // waits consumed; false when the program ends or `limit` passes first.
  bool WaitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30));
  // Types `keys` (a line needs its "\n"; "\x03" is Ctrl-C, "\x04" Ctrl-D).
  void Type(const std::string& keys);

  // Waits for the end of the program (killing it after `limit`, which fails
  // the test) and gives its exit status, 128 + the signal when killed.
  int Wait(std::chrono::seconds limit = std::chrono::seconds(60));
  // Everything shown so far, line ends as "\n".
  std::string Transcript() const;

 private:
  void Start(const std::string& program, const std::vector<std::string>& arguments);
  bool ReadSome(std::chrono::milliseconds limit);

  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string shown_;
  std::size_t consumed_ = 0;
};

}  // namespace runner_testing

#endif  // TESTS_RUNNER_PSEUDO_TERMINAL_H_
