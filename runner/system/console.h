// The standard streams as rwprint uses them: whether one is a terminal (a
// console on Windows), and best-effort writes of messages to standard error.
#ifndef RUNNER_SYSTEM_CONSOLE_H_
#define RUNNER_SYSTEM_CONSOLE_H_

#include <string_view>

namespace runner::system {

enum class StandardStream { kOutput, kError };

// True when `stream` is a terminal that shows what is written to it.
bool IsTerminal(StandardStream stream);

// Writes `text` (UTF-8) to standard error as it is. A failure changes
// nothing: there is nowhere left to report it.
void WriteToStandardError(std::string_view text);

}  // namespace runner::system

#endif  // RUNNER_SYSTEM_CONSOLE_H_
