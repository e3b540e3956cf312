// SIGINT, SIGTERM and SIGHUP as the stop request.
#include <signal.h>
#include <unistd.h>

#include <iterator>

#include "runner/stop_request.h"

namespace runner {

namespace {

struct Listened {
  int signal;
  StopCause cause;
  struct sigaction previous;
};

Listened g_listened[] = {
    {SIGINT, {"the user", 128 + SIGINT}, {}},
    {SIGTERM, {"SIGTERM", 128 + SIGTERM}, {}},
    {SIGHUP, {"SIGHUP", 128 + SIGHUP}, {}},
};

extern "C" void OnSignal(int signal) {
  for (const Listened& listened : g_listened) {
    if (listened.signal != signal) continue;
    if (detail::OnStopRequest(&listened.cause)) return;
  }
  // The second request: end at once, as the signal's default would, but
  // without leaving the temporary output behind. Everything here is
  // async-signal-safe.
  if (const char* leftover = detail::LeftoverFile()) ::unlink(leftover);
  ::signal(signal, SIG_DFL);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signal);
  ::raise(signal);
  ::sigprocmask(SIG_UNBLOCK, &pending, nullptr);
}

}  // namespace

StopRequest::StopRequest() {
  detail::ResetStopRequest();  // a run starts without a request
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // The handler is not entered again while it runs: a second signal waits
  // for the first to be recorded.
  for (const Listened& listened : g_listened) sigaddset(&action.sa_mask, listened.signal);
  action.sa_flags = SA_RESTART;
  for (Listened& listened : g_listened) {
    sigaction(listened.signal, nullptr, &listened.previous);
    // A signal ignored by whoever started rwprint (nohup) stays ignored.
    if (listened.previous.sa_handler == SIG_IGN) continue;
    sigaction(listened.signal, &action, nullptr);
  }
}

struct StopRequest::Deferral::Saved {
  sigset_t mask;
};

StopRequest::Deferral::Deferral() : saved_(std::make_unique<Saved>()) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const Listened& listened : g_listened) sigaddset(&blocked, listened.signal);
  pthread_sigmask(SIG_BLOCK, &blocked, &saved_->mask);
}

StopRequest::Deferral::~Deferral() { pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr); }

// A new thread starts with its creator's signal mask.
struct StopRequest::ThreadStart::Saved {
  sigset_t mask;
};

StopRequest::ThreadStart::ThreadStart() : saved_(std::make_unique<Saved>()) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const Listened& listened : g_listened) sigaddset(&blocked, listened.signal);
  pthread_sigmask(SIG_BLOCK, &blocked, &saved_->mask);
}

StopRequest::ThreadStart::~ThreadStart() { pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr); }

StopRequest::~StopRequest() {
  for (Listened& listened : g_listened) sigaction(listened.signal, &listened.previous, nullptr);
}

}  // namespace runner
