// The request to stop a run: the user's Ctrl-C, or the system's request to
// end (SIGTERM, SIGHUP; a console's Ctrl-Break on Windows).
//
// While the module prints, the request is answered at its next progress call
// (Progress::Update): the report ends through the module's own clean-up, and
// rwprint discards the output it had not yet committed. Work that cannot
// wait for a progress call — a SQL statement running on a database —
// registers an Interruption, which the request triggers as it comes. A
// second request ends rwprint at once, in case the module never calls back,
// after removing the registered Leftover (an uncommitted temporary output).
//
// This header is the whole contract; each platform implements it in a file of
// its own (stop_request_posix.cc, stop_request_windows.cc).
#ifndef RUNNER_STOP_REQUEST_H_
#define RUNNER_STOP_REQUEST_H_

#include <filesystem>
#include <memory>

namespace runner {

// Where a request came from: the words of the message ("stopped by the
// user") and the exit status of a stopped run (128 + the signal's number).
struct StopCause {
  const char* by;
  int exit_status;
};

// Listens for the request for its lifetime and restores what was there
// before; a new listener starts with no request. One at a time.
class StopRequest {
 public:
  StopRequest();
  ~StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  // True once a stop was asked. Safe from any thread and from the
  // interruption callbacks below.
  static bool Requested();
  // The first request's cause; meaningful once Requested().
  static StopCause Cause();

  // While alive, a stop request also calls `interrupt(context)`. The call
  // comes from a signal handler (or, on Windows, the console's handler
  // thread), so `interrupt` may only do what is safe there (sqlite3_interrupt
  // is). At most one interruption is registered at a time; the caller keeps
  // `context` alive as long as the Interruption.
  class Interruption {
   public:
    using Callback = void (*)(void* context) noexcept;
    Interruption(Callback interrupt, void* context);
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    void Trigger() const noexcept { interrupt_(context_); }

   private:
    Callback interrupt_;
    void* context_;
  };

  // While alive, a request waits until it ends: a file made in its scope and
  // its Leftover are known together to a forced end. Not nested.
  class Deferral {
   public:
    Deferral();
    ~Deferral();
    Deferral(const Deferral&) = delete;
    Deferral& operator=(const Deferral&) = delete;

   private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
  };

  // While alive, the threads the caller starts never take the request: on
  // POSIX they start with its signals blocked, so that a signal always comes
  // to a thread that answers it in time (the main thread, whose Deferral and
  // waits for a line count on that). Nothing is needed on Windows, where the
  // console's handler runs on a thread of its own. Not nested.
  class ThreadStart {
   public:
    ThreadStart();
    ~ThreadStart();
    ThreadStart(const ThreadStart&) = delete;
    ThreadStart& operator=(const ThreadStart&) = delete;

   private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
  };

  // While alive, a second request, which ends rwprint at once, first removes
  // `file`. At most one at a time; made and ended within a Deferral, so that
  // the file never exists unknown to a forced end.
  class Leftover {
   public:
    explicit Leftover(std::filesystem::path file);
    ~Leftover();
    Leftover(const Leftover&) = delete;
    Leftover& operator=(const Leftover&) = delete;

   private:
    std::filesystem::path file_;
  };
};

namespace detail {
// Records the request (the first cause counts) and triggers the registered
// interruption; what each platform's handler calls. False when a request had
// come before: the handler then ends the process.
bool OnStopRequest(const StopCause* cause) noexcept;
// The registered leftover's native path, or null.
const std::filesystem::path::value_type* LeftoverFile() noexcept;
// Forgets an earlier request, as a new StopRequest starts.
void ResetStopRequest() noexcept;
}  // namespace detail

}  // namespace runner

#endif  // RUNNER_STOP_REQUEST_H_
