#include "runner/stop_request.h"

#include <atomic>

namespace runner {

namespace {

std::atomic<bool> g_requested{false};
std::atomic<const StopRequest::Interruption*> g_interruption{nullptr};

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<const StopRequest::Interruption*>::is_always_lock_free);

}  // namespace

namespace detail {

void OnStopRequest() noexcept {
  g_requested.store(true);
  if (const StopRequest::Interruption* interruption = g_interruption.load()) {
    interruption->Trigger();
  }
}

void ResetStopRequest() noexcept { g_requested.store(false); }

}  // namespace detail

bool StopRequest::Requested() { return g_requested.load(); }

StopRequest::Interruption::Interruption(Callback interrupt, void* context)
    : interrupt_(interrupt), context_(context) {
  g_interruption.store(this);
}

StopRequest::Interruption::~Interruption() { g_interruption.store(nullptr); }

}  // namespace runner
