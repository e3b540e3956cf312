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

#include "tests/support/environment.h"

namespace {

using host::detail::RunTasks;
using host::detail::WorkerCount;

// The counts cover no task at all, fewer tasks than threads (5 on 7) and far more tasks than
// threads.
TEST(HostWorkerThreads, EveryTaskRunsOnce) {
  for (unsigned threads : {1u, 2u, 7u}) {
    for (std::size_t tasks : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{300}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(tasks) + " tasks");
      // Sized once at construction, because atomics can be neither copied nor moved; the counters
      // start at zero.
      std::vector<std::atomic<int>> runs(tasks);
      RunTasks(tasks, threads, [&](std::size_t t) { runs[t].fetch_add(1); });
      for (std::size_t t = 0; t < tasks; ++t) EXPECT_EQ(runs[t].load(), 1) << "task " << t;
    }
  }
}

// With several threads, task 41 or 150 may throw before task 40 does, yet the caller must still
// receive the exception of task 40.
TEST(HostWorkerThreads, TheLowestFailingTaskGivesTheException) {
  for (unsigned threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::atomic<int> ran{0};
    try {
      RunTasks(200, threads, [&](std::size_t t) {
        // Counted before the throw, so the failing task is included: tasks 0 to 40 make 41. Other
        // threads may already have started later tasks, hence only a lower bound when there is
        // more than one.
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

// One pool runs round after round, a failing round included, with the
// same threads.
TEST(HostWorkerThreads, APoolRunsManyRounds) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    host::detail::WorkerPool pool(threads);
    EXPECT_GE(pool.Threads(), 1u);
    // The pool may hold fewer threads than requested, but at least one.
    EXPECT_LE(pool.Threads(), threads);
    std::vector<int> sums(50, 0);
    for (int round = 0; round < 50; ++round) {
      std::vector<std::atomic<int>> parts(static_cast<std::size_t>(round % 7 + 1));
      // Tasks 3 to 9 all throw. The round leaves its sum at zero and is skipped in the check
      // below; rounds 21 to 49 then show that the pool still works after a failure.
      if (round == 20) {
        EXPECT_THROW(pool.Run(10,
                              [](std::size_t t) {
                                if (t >= 3) throw std::runtime_error("part " + std::to_string(t));
                              }),
                     std::runtime_error);
        continue;
      }
      // Task t adds t + 1, so n tasks sum to n(n + 1)/2. Round 9 has 9 % 7 + 1 = 3 parts, giving 1
      // + 2 + 3 = 6; a lost or repeated task would change the sum.
      pool.Run(parts.size(), [&](std::size_t t) { parts[t].fetch_add(static_cast<int>(t) + 1); });
      for (const auto& part : parts) sums[static_cast<std::size_t>(round)] += part.load();
    }
    for (int round = 0; round < 50; ++round) {
      if (round == 20) continue;
      const int n = round % 7 + 1;
      EXPECT_EQ(sums[static_cast<std::size_t>(round)], n * (n + 1) / 2) << "round " << round;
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
  // Large values are capped at 256. Zero, an empty value and text that is not entirely a number,
  // such as "4x", fall back to the default count.
  for (const Case& c : {Case{"3", 3}, Case{"1", 1}, Case{"1000", 256}, Case{"0", 0}, Case{"two", 0},
                        Case{"4x", 0}, Case{"", 0}}) {
    SCOPED_TRACE(std::string("RWHOST_THREADS=") + c.value);
    testing_support::ScopedEnvironment threads("RWHOST_THREADS", c.value);
    EXPECT_EQ(WorkerCount(), c.expected == 0 ? cores : c.expected);
  }
}

}  // namespace
