/*
 * Splits the page model's work between two threads. The module's thread turns each sink call into
 * a Call in current_, which it alone touches; Hand queues the batch, and Consume takes batches in
 * order and has Replay make the calls on the model. Drained batches return through spare_, so
 * their buffers are used again. mutex_ guards the queue, the spares and the state flags, and
 * changed_ wakes whichever side waits.
 */
#include "runner/page_model_thread.h"

#include <utility>

#include "host/mem_dataset.h"
#include "runner/page_model.h"
#include "runner/stop_request.h"

namespace runner {

PageModelThread::PageModelThread(PageModel& model, const host::MemDataSet& dataset)
    : model_(model), dataset_(dataset), current_(std::make_unique<Batch>()) {
  current_->calls.reserve(kCallsPerBatch);
  // A stop request is answered by the thread that runs the module.
  StopRequest::ThreadStart quiet;
  consumer_ = std::thread([this] { Consume(); });
}

PageModelThread::~PageModelThread() { Abandon(); }

void PageModelThread::OnSetValues(std::string_view name, std::string_view text) {
  Check();
  RecordTexts(Call::kSetValues, name, text);
}

void PageModelThread::OnObjectCaption(std::string_view object, std::string_view caption) {
  Check();
  RecordTexts(Call::kCaption, object, caption);
}

void PageModelThread::OnPrintSection(int section) {
  Check();
  // Sections are few and small numbers: those known are remembered.
  const auto bit = static_cast<unsigned>(section);
  // The range test comes first because shifting a 64-bit value by 64 or more is undefined; a
  // negative section becomes a huge unsigned number and so is checked at each call. Section 3 sets
  // bit 3 (value 8) once it has passed.
  if (bit >= 64 || (known_sections_ >> bit & 1u) == 0) {
    model_.CheckSection(section);
    if (bit < 64) known_sections_ |= std::uint64_t{1} << bit;
  }
  Record({Call::kSection, false, section, dataset_.CurrentRecord(), 0, 0});
}

void PageModelThread::OnPageEnd(bool page_end) {
  Check();
  Record({Call::kPageEnd, page_end, 0, 0, 0, 0});
}

void PageModelThread::OnPageNo(int page) {
  Check();
  Record({Call::kPageNo, false, page, 0, 0, 0});
}

void PageModelThread::OnProgress(int, int, bool) {
  // The page model takes nothing from a progress report (one a record): a
  // failure is still raised as early.
  Check();
}

void PageModelThread::RecordTexts(Call::Kind kind, std::string_view first,
                                  std::string_view second) {
  std::string& texts = current_->texts;
  // Offsets, not views, since an append may move the buffer. In an empty batch "AB" and "xyz" give
  // at 0, b 2 and size 3.
  const auto at = static_cast<std::uint32_t>(texts.size());
  texts.append(first);
  texts.append(second);
  Record({kind, false, 0, static_cast<std::uint32_t>(first.size()), at,
          static_cast<std::uint32_t>(second.size())});
}

// Keep stores failure_ before failed_, so the pointer is set by the time Check leads here.
void PageModelThread::Raise() {
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failure = failure_;
  }
  std::rethrow_exception(failure);
}

void PageModelThread::Hand() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The batch being laid out has already left queued_, so it does not count against the limit.
    changed_.wait(lock, [&] { return queued_.size() < kBatchesInFlight || stopping_; });
    if (!stopping_) {
      queued_.push_back(std::move(current_));
      if (!spare_.empty()) {
        current_ = std::move(spare_.back());
        spare_.pop_back();
      }
    } else {
      current_->calls.clear();
      current_->texts.clear();
    }
  }
  changed_.notify_all();
  if (current_ == nullptr) {
    current_ = std::make_unique<Batch>();
    current_->calls.reserve(kCallsPerBatch);
  }
  // The wait may have ended because of a failure, which the call that filled the batch then
  // raises.
  Check();
}

void PageModelThread::Consume() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !queued_.empty() || stopping_; });
    if (stopping_) return;
    std::unique_ptr<Batch> batch = std::move(queued_.front());
    queued_.pop_front();
    // Set under the same lock that empties the queue, so Finish cannot mistake a batch in hand for
    // finished work.
    busy_ = true;
    lock.unlock();
    std::exception_ptr failure;
    try {
      Replay(*batch);
    } catch (...) {
      // An exception leaving the thread's function would end the program, so it is kept for the
      // module's thread.
      failure = std::current_exception();
    }
    batch->calls.clear();
    batch->texts.clear();
    lock.lock();
    busy_ = false;
    spare_.push_back(std::move(batch));
    if (failure) Keep(failure);
    changed_.notify_all();
  }
}

void PageModelThread::Keep(std::exception_ptr failure) {
  failure_ = std::move(failure);
  failed_.store(true, std::memory_order_release);
  // What came after the failure is not laid out.
  queued_.clear();
  stopping_ = true;
}

void PageModelThread::Replay(const Batch& batch) {
  const std::string_view texts(batch.texts);
  for (const Call& call : batch.calls) {
    switch (call.kind) {
      case Call::kSetValues:
        model_.OnSetValues(texts.substr(call.at, call.b),
                           texts.substr(call.at + call.b, call.size));
        break;
      case Call::kCaption:
        model_.OnObjectCaption(texts.substr(call.at, call.b),
                               texts.substr(call.at + call.b, call.size));
        break;
      case Call::kSection:
        model_.PrintSection(call.a, call.b);
        break;
      case Call::kPageEnd:
        model_.OnPageEnd(call.flag);
        break;
      case Call::kPageNo:
        model_.OnPageNo(call.a);
        break;
    }
  }
}

void PageModelThread::Finish() {
  Check();
  if (!current_->calls.empty()) Hand();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return (queued_.empty() && !busy_) || stopping_; });
    // Tested before stopping_, since Keep sets both and a failure would otherwise pass for an
    // abandoned run.
    if (failure_) std::rethrow_exception(failure_);
    if (stopping_) return;  // abandoned
  }
  try {
    model_.Finish();
  } catch (...) {
    // A piece that failed after the consumer's last call is the model's
    // Finish's to raise; the calls after it raise it too.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Keep(std::current_exception());
    }
    changed_.notify_all();
    throw;
  }
}

void PageModelThread::Abandon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queued_.clear();
  }
  changed_.notify_all();
  // Joined without the lock, which the consumer needs to end the batch in hand and see stopping_.
  // A second call, as from the destructor, finds nothing to join.
  if (consumer_.joinable()) consumer_.join();
}

}  // namespace runner
