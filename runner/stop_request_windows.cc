// The console's control events as the stop request: Ctrl-C and Ctrl-Break
// ask to stop; closing the console, logging off and shutting down end
// rwprint at once, since Windows ends the process as soon as the handler
// returns.
#include <windows.h>

#include "runner/stop_request.h"

namespace runner {

namespace {

// Ctrl-C and Ctrl-Break are the user's keys; there is no signal number, so
// the exit status is the one a shell gives for SIGINT.
const StopCause kByTheUser = {"the user", 130};

// Held by a Deferral; the handler waits for it.
SRWLOCK g_deferral = SRWLOCK_INIT;

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnControlEvent(DWORD event) {
  AcquireSRWLockExclusive(&g_deferral);
  ReleaseSRWLockExclusive(&g_deferral);
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && detail::OnStopRequest(&kByTheUser)) {
    return TRUE;
  }
  // The second request, or the console going away: end at once, without
  // leaving the temporary output behind (it is open with FILE_SHARE_DELETE,
  // and goes when the process's handles close).
  if (const wchar_t* leftover = detail::LeftoverFile()) DeleteFileW(leftover);
  TerminateProcess(GetCurrentProcess(), kByTheUser.exit_status);
  return TRUE;
}

}  // namespace

StopRequest::StopRequest() {
  detail::ResetStopRequest();  // a run starts without a request
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

struct StopRequest::Deferral::Saved {};

StopRequest::Deferral::Deferral() { AcquireSRWLockExclusive(&g_deferral); }

StopRequest::Deferral::~Deferral() { ReleaseSRWLockExclusive(&g_deferral); }

struct StopRequest::ThreadStart::Saved {};

StopRequest::ThreadStart::ThreadStart() = default;

StopRequest::ThreadStart::~ThreadStart() = default;

StopRequest::~StopRequest() { SetConsoleCtrlHandler(OnControlEvent, FALSE); }

}  // namespace runner
