// The user's request to stop a run.
//
// Ctrl-C (SIGINT) is the user's request to stop. While the module prints,
// the request is answered at its next progress call (Progress::Update), so
// that the report ends normally with what printed. Work that cannot wait for
// a progress call — a SQL statement running on a database — registers an
// Interruption, which the request triggers as it comes. A second Ctrl-C ends
// rwprint at once, in case the module never calls back.
//
// This header is the whole contract; each platform implements it in a file of
// its own (stop_request_posix.cc).
#ifndef RUNNER_STOP_REQUEST_H_
#define RUNNER_STOP_REQUEST_H_

namespace runner {

// Listens for the request for its lifetime and restores what was there
// before; a new listener starts with no request. One at a time.
class StopRequest {
 public:
  StopRequest();
  ~StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  // True once the user asked to stop. Safe from any thread and from the
  // interruption callbacks below.
  static bool Requested();

  // While alive, a stop request also calls `interrupt(context)`. The call
  // comes from a signal handler (or the platform's equivalent), so
  // `interrupt` may only do what is safe there (sqlite3_interrupt is). At
  // most one interruption is registered at a time; the caller keeps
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
};

namespace detail {
// Records the request and triggers the registered interruption; what each
// platform's handler calls.
void OnStopRequest() noexcept;
// Forgets an earlier request, as a new StopRequest starts.
void ResetStopRequest() noexcept;
}  // namespace detail

}  // namespace runner

#endif  // RUNNER_STOP_REQUEST_H_
