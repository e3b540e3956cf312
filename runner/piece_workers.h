// PieceWorkers: draws pieces of a document on worker threads and adds them
// to the document in the order they were submitted (page_renderer.h's
// pieces).
//
// The caller submits each piece as a job that draws into the piece it is
// handed; the jobs run on the workers in any order, and as the piece next in
// the document's order is drawn, the worker that drew it (or the one that
// drew the piece before it) adds it and every drawn piece that follows. A
// few jobs per worker wait before a Submit, which blocks until they are
// fewer; a batch of pieces submitted together is queued whole.
//
// A job or an addition that raises ends the work: later pieces are neither
// drawn nor added, and Submit, Check and Finish raise the failure of the
// piece first in the document's order that failed. The workers start with
// the stop request's signals kept off them, so that a stop still comes to
// the thread that runs the module.
//
// What a job reads must not change until Finish has returned (or the
// workers are destroyed): the page model hands each job its own copy of
// what it renders and the main dataset, whose stored records no one writes
// while the module prints.
#ifndef RUNNER_PIECE_WORKERS_H_
#define RUNNER_PIECE_WORKERS_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runner/page_renderer.h"

namespace runner {

class PieceWorkers {
 public:
  using Job = std::function<void(PageRenderer& piece)>;

  // Borrows `renderer`, which must give pieces (NewPiece) and outlive the
  // workers; `threads` workers, at least one.
  PieceWorkers(PageRenderer& renderer, unsigned threads);
  // Drops the jobs not yet drawn and joins the workers.
  ~PieceWorkers();
  PieceWorkers(const PieceWorkers&) = delete;
  PieceWorkers& operator=(const PieceWorkers&) = delete;

  // The workers started (fewer than asked when the system refused some;
  // none: the caller draws in order itself).
  unsigned Threads() const { return static_cast<unsigned>(workers_.size()); }

  // Queues the next piece. Raises an earlier piece's failure.
  void Submit(Job job);
  // Queues the next pieces together, in order: waits, as Submit does, only
  // for the jobs queued before them. A page model has a numbering run's
  // pieces all at once at the run's end, and waiting for all but a few of
  // them to be taken left the workers idle while it made the next run.
  void Submit(std::vector<Job> jobs);
  // Raises an earlier piece's failure, if there is one; cheap enough for
  // every call of the module.
  void Check() {
    if (failed_.load(std::memory_order_relaxed)) RaiseFailure();
  }
  // Returns once every piece is drawn and added; raises the first failure.
  void Finish();

 private:
  struct Done {
    std::unique_ptr<PageRenderer> piece;
    std::exception_ptr failure;
  };

  void Work();
  void AddInOrder(std::unique_lock<std::mutex>& lock);
  [[noreturn]] void RaiseFailure();

  PageRenderer& renderer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::uint64_t, Job>> jobs_;
  std::map<std::uint64_t, Done> done_;  // drawn, waiting for their turn
  std::uint64_t submitted_ = 0;
  std::uint64_t added_ = 0;  // pieces added (or failed) so far, in order
  bool adding_ = false;      // a worker adds pieces now
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::atomic<bool> failed_{false};
  std::vector<std::thread> workers_;
};

}  // namespace runner

#endif  // RUNNER_PIECE_WORKERS_H_
