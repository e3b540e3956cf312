/*
 * Runs numbered tasks on a pool of threads, the calling thread among them. Run publishes a Round
 * from its own stack under the mutex and raises the generation; the helpers wake, and they and the
 * caller draw task numbers from one shared counter. Run returns only once every helper has left
 * the round, which keeps the Round and the task function alive while in use. A pool takes one Run
 * at a time, since the round, busy count and generation are single fields.
 */
#include "host/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

namespace host::detail {

namespace {

constexpr unsigned kMaxThreads = 256;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

unsigned UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

}  // namespace

// The variable counts only when its whole text is a positive decimal number: "8" gives 8 and
// "1000" gives 256, while "0" or "8x" falls back to the usable cores.
unsigned WorkerCount() {
  if (const char* text = std::getenv("RWHOST_THREADS"); text != nullptr) {
    const std::string_view value(text);
    unsigned count = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (error == std::errc() && end == value.data() + value.size() && count > 0) {
      return std::min(count, kMaxThreads);
    }
  }
  return std::min(UsableCores(), kMaxThreads);
}

struct WorkerPool::Round {
  const std::function<void(std::size_t)>* task;
  std::size_t tasks;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first_failed{kNone};
  std::mutex failure_mutex;
  std::exception_ptr failure;
};

WorkerPool::WorkerPool(unsigned threads) {
  // The caller works too: 4 threads mean 3 helpers, and 0 or 1 means none.
  const unsigned helpers = std::clamp(threads, 1u, kMaxThreads) - 1;
  helpers_.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) {
    try {
      helpers_.emplace_back([this] { Help(); });
    } catch (const std::system_error&) {
      break;  // the threads started, and the caller's, run the rounds
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void WorkerPool::Work(Round& round) {
  while (true) {
    const std::size_t t = round.next.fetch_add(1, std::memory_order_relaxed);
    // Numbers are drawn in ascending order, so when task 5 fails, 0 to 4 are already drawn and
    // still run. One of them may fail and replace the exception: the lowest failing task's is
    // kept.
    if (t >= round.tasks || t > round.first_failed.load(std::memory_order_relaxed)) return;
    try {
      (*round.task)(t);
    } catch (...) {
      std::lock_guard<std::mutex> lock(round.failure_mutex);
      if (t < round.first_failed.load(std::memory_order_relaxed)) {
        round.first_failed.store(t, std::memory_order_relaxed);
        round.failure = std::current_exception();
      }
    }
  }
}

void WorkerPool::Help() {
  unsigned long long seen = 0;
  while (true) {
    Round* round = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      // Keeps this helper from entering the same round twice.
      seen = generation_;
      round = round_;
    }
    Work(*round);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
    }
    done_.notify_one();
  }
}

void WorkerPool::Run(std::size_t tasks, const std::function<void(std::size_t)>& task) {
  if (tasks == 0) return;
  if (helpers_.empty() || tasks == 1) {
    for (std::size_t t = 0; t < tasks; ++t) task(t);
    return;
  }
  Round round;
  round.task = &task;
  round.tasks = tasks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    round_ = &round;
    // Counts even a helper that wakes too late to get a task, because it still reads the round.
    busy_ = static_cast<unsigned>(helpers_.size());
    ++generation_;
  }
  wake_.notify_all();
  Work(round);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
    round_ = nullptr;
  }
  if (round.failure) std::rethrow_exception(round.failure);
}

void RunTasks(std::size_t tasks, unsigned threads, const std::function<void(std::size_t)>& task) {
  if (tasks == 0) return;
  if (threads <= 1 || tasks == 1) {
    for (std::size_t t = 0; t < tasks; ++t) task(t);
    return;
  }
  WorkerPool pool(static_cast<unsigned>(std::min<std::size_t>(threads, tasks)));
  pool.Run(tasks, task);
}

}  // namespace host::detail
