// Worker threads for framework work over many independent items (a
// dataset's records, a table's rows). Internal to the framework library.
//
// A job splits its items into tasks and runs them on a pool of threads
// started for the job and joined before the pool goes, so nothing outlives
// the job and no thread is left idle between jobs. Small jobs should not
// come here: starting a thread costs tens of microseconds.
#ifndef HOST_WORKER_THREADS_H_
#define HOST_WORKER_THREADS_H_

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host::detail {

// The threads a job may use: RWHOST_THREADS when it holds a positive
// integer (at most 256), otherwise the cores this process may run on (its
// CPU affinity, so `taskset -c 0,1` gives 2). At least 1.
unsigned WorkerCount();

// `threads` threads, the caller's among them, that run rounds of tasks.
// One thread (or a failure to start the others) runs every round on the
// caller's thread. A pool is used from one thread, the one that made it.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The threads that run a round, the caller's included.
  unsigned Threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  // Runs task(t) for every t in [0, tasks) and returns once all have run.
  // Tasks start in increasing order. When a task raises, the tasks after
  // it that have not started are skipped, those running finish, and the
  // exception of the lowest task that raised is rethrown: the one a loop
  // over the tasks in order would have raised first, provided each task
  // depends only on its own items. With one thread the tasks run in order
  // on the caller's thread.
  void Run(std::size_t tasks, const std::function<void(std::size_t)>& task);

 private:
  struct Round;
  void Help();
  static void Work(Round& round);

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a round began, or the pool ends
  std::condition_variable done_;  // a helper finished its part of a round
  Round* round_ = nullptr;
  unsigned long long generation_ = 0;
  unsigned busy_ = 0;  // helpers still in the current round
  bool stopping_ = false;
};

// A pool of up to `threads` threads (no more than there are tasks) for one
// round.
void RunTasks(std::size_t tasks, unsigned threads, const std::function<void(std::size_t)>& task);

}  // namespace host::detail

#endif  // HOST_WORKER_THREADS_H_
