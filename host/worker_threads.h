// Worker threads for framework work over many independent items (a
// dataset's records, a table's rows). Internal to the framework library.
//
// A job splits its items into tasks and runs them here; threads are started
// for the job and joined before it returns, so nothing outlives the call and
// no thread is left idle between jobs. Small jobs should not come here:
// starting a thread costs tens of microseconds.
#ifndef HOST_WORKER_THREADS_H_
#define HOST_WORKER_THREADS_H_

#include <cstddef>
#include <functional>

namespace host::detail {

// The threads a job may use: RWHOST_THREADS when it holds a positive
// integer (at most 256), otherwise the cores this process may run on (its
// CPU affinity, so `taskset -c 0,1` gives 2). At least 1.
unsigned WorkerCount();

// Runs task(t) for every t in [0, tasks) on up to `threads` threads, the
// caller's among them, and returns once all have run. Tasks start in
// increasing order. When a task raises, the tasks after it that have not
// started are skipped, those running finish, and the exception of the
// lowest task that raised is rethrown: the one a loop over the tasks in
// order would have raised first, provided each task depends only on its
// own items. With one thread (or one task) the tasks run in order on the
// caller's thread. A thread that cannot be started leaves its share to the
// others.
void RunTasks(std::size_t tasks, unsigned threads, const std::function<void(std::size_t)>& task);

}  // namespace host::detail

#endif  // HOST_WORKER_THREADS_H_
