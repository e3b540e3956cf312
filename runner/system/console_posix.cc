/*
 * Answers the terminal question with isatty and writes messages straight to the standard error
 * descriptor, with no buffer between.
 */
#include <unistd.h>

#include "runner/system/console.h"

namespace runner::system {

bool IsTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

void WriteToStandardError(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0) return;
    // write may take only part of the text; the rest goes round again.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace runner::system
