#include "host/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace host::detail {

namespace {

constexpr unsigned kMaxThreads = 256;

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

void RunTasks(std::size_t tasks, unsigned threads, const std::function<void(std::size_t)>& task) {
  if (tasks == 0) return;
  if (threads <= 1 || tasks == 1) {
    for (std::size_t t = 0; t < tasks; ++t) task(t);
    return;
  }
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first_failed{kNone};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  auto work = [&] {
    while (true) {
      const std::size_t t = next.fetch_add(1, std::memory_order_relaxed);
      if (t >= tasks || t > first_failed.load(std::memory_order_relaxed)) return;
      try {
        task(t);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failure_mutex);
        if (t < first_failed.load(std::memory_order_relaxed)) {
          first_failed.store(t, std::memory_order_relaxed);
          failure = std::current_exception();
        }
      }
    }
  };
  const std::size_t helpers = std::min<std::size_t>(threads, tasks) - 1;
  {
    std::vector<std::jthread> pool;
    pool.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // the threads started, and this one, share the tasks
      }
    }
    work();
  }  // joins every helper
  if (failure) std::rethrow_exception(failure);
}

}  // namespace host::detail
