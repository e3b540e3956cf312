#include "runner/row_appender.h"

#include <utility>

#include "host/threads.h"
#include "runner/stop_request.h"

namespace runner {

namespace {

// Rows a batch holds, and the bytes of text after which it goes before
// being full: a few hundred KiB a batch, so that the batches stay in the
// processors' caches between the two threads.
constexpr std::size_t kBatchRows = 2048;
constexpr std::size_t kBatchTexts = 1 << 18;
// Batches filled and not yet appended, at most.
constexpr std::size_t kBatchesWaiting = 4;

}  // namespace

RowAppender::RowAppender(host::MemDataSet& dataset, bool concurrent)
    : dataset_(dataset), fields_(dataset.FieldCount()) {
  if (!concurrent || fields_ == 0 || host::WorkerThreads() < 2) return;
  batch_ = std::make_unique<Batch>();
  batch_->cells.resize(kBatchRows * static_cast<std::size_t>(fields_));
  try {
    // A stop request is answered by the reader's thread.
    StopRequest::ThreadStart quiet;
    filling_ = std::thread(&RowAppender::Fill, this);
  } catch (const std::system_error&) {
    batch_.reset();  // no thread: every row goes straight to the dataset
  }
}

RowAppender::~RowAppender() {
  if (!filling_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    no_more_rows_ = true;
  }
  changed_.notify_all();
  filling_.join();
}

void RowAppender::BeginRow() {
  if (!batch_) {
    dataset_.Append();
    return;
  }
  if (batch_->rows == kBatchRows || batch_->texts.size() >= kBatchTexts) Send();
  current_row_ = batch_->cells.data() + batch_->rows * static_cast<std::size_t>(fields_);
  ++batch_->rows;
  for (int f = 0; f < fields_; ++f) current_row_[f].set = false;
}

void RowAppender::Integer(int field, std::int64_t value) {
  if (!batch_) return dataset_.SetInteger(field, value);
  Cell& cell = At(field);
  cell.integer = value;
  cell.set = true;
}

void RowAppender::Number(int field, double value) {
  if (!batch_) return dataset_.SetNumber(field, value);
  Cell& cell = At(field);
  cell.number = value;
  cell.set = true;
}

void RowAppender::Text(int field, std::string_view value) {
  if (!batch_) return dataset_.SetText(field, value);
  Cell& cell = At(field);
  cell.text_offset = batch_->texts.size();
  cell.text_size = static_cast<std::uint32_t>(value.size());
  cell.set = true;
  batch_->texts.append(value);
}

// Hands the batch to the filling thread and takes an empty one.
void RowAppender::Send() {
  std::unique_ptr<Batch> next;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < kBatchesWaiting || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    waiting_.push_back(std::move(batch_));
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  changed_.notify_all();
  if (!next) {
    next = std::make_unique<Batch>();
    next->cells.resize(kBatchRows * static_cast<std::size_t>(fields_));
  }
  next->rows = 0;
  next->texts.clear();
  batch_ = std::move(next);
}

void RowAppender::Finish() {
  if (!filling_.joinable()) return;
  if (batch_->rows > 0) Send();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    no_more_rows_ = true;
  }
  changed_.notify_all();
  filling_.join();
  if (failure_) std::rethrow_exception(failure_);
}

// The filling thread.
void RowAppender::Fill() {
  for (;;) {
    std::unique_ptr<Batch> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !waiting_.empty() || no_more_rows_; });
      if (abandoned_ || waiting_.empty()) return;
      batch = std::move(waiting_.front());
      waiting_.pop_front();
    }
    changed_.notify_all();
    try {
      dataset_.AppendRecords(batch->cells.data(), batch->rows, batch->texts);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::current_exception();
      waiting_.clear();
      changed_.notify_all();
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(batch));
  }
}

}  // namespace runner
