// Tests of the framework's worker threads: every task runs once, a failure
// gives the exception a loop over the tasks in order would have met, and
// RWHOST_THREADS sets the number of threads.
#include "host/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using host::detail::RunTasks;
using host::detail::WorkerCount;

TEST(HostWorkerThreads, EveryTaskRunsOnce) {
  for (unsigned threads : {1u, 2u, 7u}) {
    for (std::size_t tasks : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{300}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(tasks) + " tasks");
      std::vector<std::atomic<int>> runs(tasks);
      RunTasks(tasks, threads, [&](std::size_t t) { runs[t].fetch_add(1); });
      for (std::size_t t = 0; t < tasks; ++t) EXPECT_EQ(runs[t].load(), 1) << "task " << t;
    }
  }
}

TEST(HostWorkerThreads, TheLowestFailingTaskGivesTheException) {
  for (unsigned threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::atomic<int> ran{0};
    try {
      RunTasks(200, threads, [&](std::size_t t) {
        ran.fetch_add(1);
        if (t == 150 || t == 40 || t == 41) throw std::runtime_error("task " + std::to_string(t));
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "task 40");
    }
    EXPECT_GE(ran.load(), 41) << "every task before the failure ran";
    if (threads == 1) {
      EXPECT_EQ(ran.load(), 41) << "in order, nothing after it";
    }
  }
}

TEST(HostWorkerThreads, ThreadCountFromTheEnvironment) {
  const unsigned cores = WorkerCount();
  EXPECT_GE(cores, 1u);
  struct Case {
    const char* value;
    unsigned expected;  // 0: the cores
  };
  for (const Case& c : {Case{"3", 3}, Case{"1", 1}, Case{"1000", 256}, Case{"0", 0}, Case{"two", 0},
                        Case{"4x", 0}, Case{"", 0}}) {
    SCOPED_TRACE(std::string("RWHOST_THREADS=") + c.value);
    setenv("RWHOST_THREADS", c.value, 1);
    EXPECT_EQ(WorkerCount(), c.expected == 0 ? cores : c.expected);
  }
  unsetenv("RWHOST_THREADS");
}

}  // namespace
