// The terminal a person answers on: lines typed on standard input, prompts and
// messages on standard error (standard output may carry the report).
//
// This header is the whole contract; each platform implements it in a file
// of its own (terminal_posix.cc, terminal_windows.cc: the console).
#ifndef RUNNER_TERMINAL_H_
#define RUNNER_TERMINAL_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

class Terminal {
 public:
  virtual ~Terminal() = default;

  // The terminal of the process: null unless both standard input and
  // standard error are terminals.
  static std::unique_ptr<Terminal> Open();

  // Writes `text` as it is.
  virtual void Write(std::string_view text) = 0;

  // The keys that end input, as a person is told them: "Ctrl-D".
  virtual std::string_view EndOfInputKeys() const = 0;

  // How a wait for a line ended.
  enum class Read { kLine, kEnd, kInterrupted };
  // Waits for the next line and gives it without its line break in `line`:
  // kLine. kEnd when input ends (EndOfInputKeys) before a line; kInterrupted when the
  // user asks to stop (Ctrl-C, see stop_request.h) while it waits.
  virtual Read ReadLine(std::string& line) = 0;
};

}  // namespace runner

#endif  // RUNNER_TERMINAL_H_
