// SIGINT as the stop request.
#include <signal.h>

#include "runner/stop_request.h"

namespace runner {

namespace {

struct sigaction g_previous {};

extern "C" void OnInterrupt(int) { detail::OnStopRequest(); }

}  // namespace

StopRequest::StopRequest() {
  detail::ResetStopRequest();  // a run starts without a request
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: the second Ctrl-C finds the default action and ends rwprint.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, &g_previous);
}

StopRequest::~StopRequest() { sigaction(SIGINT, &g_previous, nullptr); }

}  // namespace runner
