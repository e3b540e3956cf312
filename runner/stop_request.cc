/*
 * Holds the state that a platform's stop handler shares with the running program: atomic pointers
 * that are null while nothing is registered. The handler enters through OnStopRequest, which
 * records the cause and then triggers the registered interruption, while ordinary code polls
 * Requested and Cause. The pointers own nothing, so whatever they point to must outlive its
 * registration.
 */
#include "runner/stop_request.h"

#include <atomic>

namespace runner {

namespace {

std::atomic<const StopCause*> g_cause{nullptr};
std::atomic<const StopRequest::Interruption*> g_interruption{nullptr};
std::atomic<const std::filesystem::path::value_type*> g_leftover{nullptr};

// A signal handler could deadlock on an atomic that hides a lock, if the thread it interrupted
// held that lock.
static_assert(std::atomic<const StopCause*>::is_always_lock_free);
static_assert(std::atomic<const StopRequest::Interruption*>::is_always_lock_free);
static_assert(std::atomic<const std::filesystem::path::value_type*>::is_always_lock_free);

}  // namespace

namespace detail {

bool OnStopRequest(const StopCause* cause) noexcept {
  const StopCause* none = nullptr;
  // Succeeds only from null, so a later request leaves the first cause in place and returns false.
  if (!g_cause.compare_exchange_strong(none, cause)) return false;
  if (const StopRequest::Interruption* interruption = g_interruption.load()) {
    interruption->Trigger();
  }
  return true;
}

const std::filesystem::path::value_type* LeftoverFile() noexcept { return g_leftover.load(); }

void ResetStopRequest() noexcept { g_cause.store(nullptr); }

}  // namespace detail

bool StopRequest::Requested() { return g_cause.load() != nullptr; }

StopCause StopRequest::Cause() {
  const StopCause* cause = g_cause.load();
  return cause != nullptr ? *cause : StopCause{"the user", 130};
}

StopRequest::Interruption::Interruption(Callback interrupt, void* context)
    : interrupt_(interrupt), context_(context) {
  g_interruption.store(this);
}

StopRequest::Interruption::~Interruption() { g_interruption.store(nullptr); }

StopRequest::Leftover::Leftover(std::filesystem::path file) : file_(std::move(file)) {
  g_leftover.store(file_.c_str());
}

StopRequest::Leftover::~Leftover() { g_leftover.store(nullptr); }

}  // namespace runner
