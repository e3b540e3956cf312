/*
 * Runs drawing jobs on several threads while keeping the document's order. Each job gets a number
 * when queued; a worker draws it unlocked, files the result under that number, and whichever
 * worker finds the next number due adds it to the renderer. One mutex guards the queue, results
 * and counters, and one condition variable serves every wait, hence notify_all throughout.
 */
#include "runner/piece_workers.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "runner/stop_request.h"

namespace runner {

namespace {

// Jobs waiting per worker, at most.
constexpr std::size_t kJobsPerWorker = 2;

}  // namespace

PieceWorkers::PieceWorkers(PageRenderer& renderer, unsigned threads) : renderer_(renderer) {
  // A stop request is answered by the thread that runs the module.
  StopRequest::ThreadStart quiet;
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers, or none: Threads() tells
    }
  }
}

PieceWorkers::~PieceWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Queued jobs are dropped, but a job already running is finished before join returns.
    jobs_.clear();
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void PieceWorkers::Submit(Job job) {
  std::vector<Job> one;
  one.push_back(std::move(job));
  Submit(std::move(one));
}

void PieceWorkers::Submit(std::vector<Job> jobs) {
  if (jobs.empty()) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
      // With three workers, a call waits until fewer than six jobs are queued. With none the limit
      // is 0, so callers must check Threads() first.
      return jobs_.size() < kJobsPerWorker * workers_.size() || failure_ != nullptr;
    });
    if (failure_) std::rethrow_exception(failure_);
    for (Job& job : jobs) jobs_.emplace_back(submitted_++, std::move(job));
  }
  changed_.notify_all();
}

void PieceWorkers::RaiseFailure() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::rethrow_exception(failure_);
}

void PieceWorkers::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return failure_ != nullptr || added_ == submitted_; });
  if (failure_) std::rethrow_exception(failure_);
}

void PieceWorkers::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
    if (stopping_) return;
    std::uint64_t number = jobs_.front().first;
    Job job = std::move(jobs_.front().second);
    jobs_.pop_front();
    lock.unlock();
    changed_.notify_all();  // room for the next Submit
    Done done;
    try {
      done.piece = renderer_.NewPiece();
      job(*done.piece);
    } catch (...) {
      done.failure = std::current_exception();
    }
    // Frees what the job captured before the lock is taken again.
    job = nullptr;
    lock.lock();
    done_.emplace(number, std::move(done));
    AddInOrder(lock);
  }
}

// Adds the drawn pieces that are next in order, unless another worker is
// adding: it finds them when it takes the lock again.
void PieceWorkers::AddInOrder(std::unique_lock<std::mutex>& lock) {
  if (adding_) return;
  adding_ = true;
  while (failure_ == nullptr) {
    auto next = done_.find(added_);
    if (next == done_.end()) break;
    Done done = std::move(next->second);
    done_.erase(next);
    if (!done.failure) {
      // Adding runs unlocked so that others can go on drawing; adding_ keeps it to one thread at a
      // time.
      lock.unlock();
      try {
        renderer_.AddPiece(*done.piece);
      } catch (...) {
        done.failure = std::current_exception();
      }
      done.piece.reset();
      lock.lock();
    }
    if (done.failure) {
      // A drawing failure waits in done_ for its turn, so the one kept here is the first in
      // document order, not in time.
      failure_ = done.failure;
      failed_.store(true, std::memory_order_relaxed);
      jobs_.clear();
      done_.clear();
      break;
    }
    ++added_;
  }
  adding_ = false;
  changed_.notify_all();
}

}  // namespace runner
