// PageModelThread: the page model laid out on a thread of its own, so that
// the thread that runs the module only notes its calls.
//
// Each call of the module (but progress reports, from which the page model
// takes nothing) is recorded as it comes, with what depends on the
// module's thread: the main dataset's current record for a printed section,
// copies of the texts it passes. Full batches of calls go to a consumer
// thread, which makes the same calls on the page model in the same order
// (PageModel::PrintSection with the recorded record). The page model reads
// only its own state, the layout and the dataset's stored records by number,
// which no one writes while the module prints; the renderer it draws with is
// then used by the consumer thread (and the model's piece workers) only, until
// Finish or Abandon returns.
//
// A few batches are in flight at most: a call that fills one waits while
// the consumer is that far behind. A section the layout does not have raises
// at once, as the page model would. Any other failure of the page model or
// its renderer ends the consumer's work; the module's next call, or Finish,
// raises it (the same exception), and so does every call after it.
//
// The consumer starts with the stop request's signals kept off it.
#ifndef RUNNER_PAGE_MODEL_THREAD_H_
#define RUNNER_PAGE_MODEL_THREAD_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runner/report_sink.h"

namespace host {
class MemDataSet;
}  // namespace host

namespace runner {

class PageModel;

class PageModelThread : public ReportSink {
 public:
  // Borrows `model` and `dataset` (the one the model lays out), which must
  // outlive this. Raises std::system_error when the thread does not start.
  PageModelThread(PageModel& model, const host::MemDataSet& dataset);
  // Abandon.
  ~PageModelThread() override;
  PageModelThread(const PageModelThread&) = delete;
  PageModelThread& operator=(const PageModelThread&) = delete;

  void OnSetValues(std::string_view name, std::string_view text) override;
  void OnObjectCaption(std::string_view object, std::string_view caption) override;
  void OnPrintSection(int section) override;
  void OnPageEnd(bool page_end) override;
  void OnPageNo(int page) override;
  void OnProgress(int current, int total, bool stop) override;

  // Waits until every call is laid out, raises a failure, then finishes the
  // model (PageModel::Finish). Call once, as the model's Finish.
  void Finish();
  // Drops the calls not yet laid out and stops the consumer; the model and
  // its renderer are no longer used here once it returns. For a run that
  // failed or was stopped: its output is discarded.
  void Abandon();

 private:
  struct Call {
    enum Kind : std::uint8_t { kSetValues, kCaption, kSection, kPageEnd, kPageNo };
    Kind kind;
    bool flag;           // kPageEnd: the request
    std::int32_t a;      // kSection: section; kPageNo: page
    std::uint32_t b;     // kSection: record; texts: the first's size
    std::uint32_t at;    // texts: where the first starts in the batch's texts
    std::uint32_t size;  // texts: the second's size (it follows the first)
  };
  struct Batch {
    std::vector<Call> calls;
    std::string texts;
  };

  void Record(Call call) {
    current_->calls.push_back(call);
    if (current_->calls.size() >= kCallsPerBatch) Hand();
  }
  void RecordTexts(Call::Kind kind, std::string_view first, std::string_view second);
  void Check() {
    if (failed_.load(std::memory_order_acquire)) Raise();
  }
  [[noreturn]] void Raise();
  // Queues the batch being recorded and takes an empty one.
  void Hand();
  void Consume();
  // Ends the work with `failure`, which every call then raises; under mutex_.
  void Keep(std::exception_ptr failure);
  void Replay(const Batch& batch);

  static constexpr std::size_t kCallsPerBatch = 4096;
  static constexpr std::size_t kBatchesInFlight = 4;

  PageModel& model_;
  const host::MemDataSet& dataset_;
  std::unique_ptr<Batch> current_;    // the module's thread's
  std::uint64_t known_sections_ = 0;  // bits: sections 0 to 63 the layout has

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> queued_;
  std::vector<std::unique_ptr<Batch>> spare_;
  bool busy_ = false;  // the consumer lays a batch out
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::atomic<bool> failed_{false};
  std::thread consumer_;
};

}  // namespace runner

#endif  // RUNNER_PAGE_MODEL_THREAD_H_
