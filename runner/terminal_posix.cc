// The terminal on standard input and standard error.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "runner/stop_request.h"
#include "runner/terminal.h"

namespace runner {

namespace {

class PosixTerminal : public Terminal {
 public:
  void Write(std::string_view text) override {
    while (!text.empty()) {
      ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;  // nothing better to do with a prompt
      text.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  std::string_view EndOfInputKeys() const override { return "Ctrl-D"; }

  Read ReadLine(std::string& line) override {
    for (;;) {
      if (std::size_t end = pending_.find('\n'); end != std::string::npos) {
        line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return Read::kLine;
      }
      if (ended_) {
        if (pending_.empty()) return Read::kEnd;
        line = std::move(pending_);
        pending_.clear();
        return Read::kLine;
      }
      if (!WaitForInput()) return Read::kInterrupted;
      char buffer[4096];
      ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ended_ = true;
      } else {
        pending_.append(buffer, static_cast<std::size_t>(got));
      }
    }
  }

 private:
  // Waits until input can be read (true) or the user asks to stop (false).
  // The stop request's handler restarts reads, so the wait is a ppoll with
  // SIGINT blocked except inside it: a Ctrl-C that comes just before the
  // wait is seen as well as one during it.
  bool WaitForInput() {
    sigset_t interrupt, outside;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &outside);
    sigset_t inside = outside;
    sigdelset(&inside, SIGINT);
    int ready = 0;
    while (!StopRequest::Requested()) {
      pollfd input{STDIN_FILENO, POLLIN, 0};
      ready = ::ppoll(&input, 1, nullptr, &inside);
      if (ready >= 0 || errno != EINTR) break;
    }
    pthread_sigmask(SIG_SETMASK, &outside, nullptr);
    if (ready < 0) ended_ = true;  // the terminal is gone
    return !StopRequest::Requested();
  }

  std::string pending_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Terminal> Terminal::Open() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) return nullptr;
  return std::make_unique<PosixTerminal>();
}

}  // namespace runner
