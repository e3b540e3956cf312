/*
 * Syncs a file on a worker thread, started by the first request, so that the writer need not wait.
 * The flags and the first failure are shared under mutex_, and Stop joins the worker before
 * handing that failure back.
 */
#include "runner/background_sync.h"

#include <system_error>

#include "runner/stop_request.h"

namespace runner {

BackgroundSync::~BackgroundSync() {
  {
    std::lock_guard lock(mutex_);
    // Drops a sync not yet begun, so destruction waits only for one already running.
    requested_ = false;
  }
  Stop();
}

void BackgroundSync::Request() {
  if (!thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = false;
    }
    try {
      // A stop request's signal must find the thread that answers it.
      StopRequest::ThreadStart signals_kept_off;
      thread_ = std::thread(&BackgroundSync::Run, this);
    } catch (const std::system_error&) {
      // Without a thread, the sync is made here and the caller waits for it.
      const std::error_code error = file_.Sync();
      std::lock_guard lock(mutex_);
      if (error && !failure_) failure_ = error;
      return;
    }
  }
  {
    std::lock_guard lock(mutex_);
    requested_ = true;
  }
  wake_.notify_one();
}

std::error_code BackgroundSync::Stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  std::lock_guard lock(mutex_);
  return failure_;
}

void BackgroundSync::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return requested_ || stopping_; });
    // Testing requested_ rather than stopping_ lets a sync asked for before Stop still be made.
    if (!requested_) return;  // stopping, with no sync left to make
    requested_ = false;
    // Unlocked during the sync so that Request does not block; requests arriving meanwhile merge
    // into one.
    lock.unlock();
    const std::error_code error = file_.Sync();
    lock.lock();
    if (error && !failure_) failure_ = error;
  }
}

}  // namespace runner
