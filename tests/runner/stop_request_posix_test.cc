// The stop request's POSIX side: which thread a signal comes to.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "runner/stop_request.h"

namespace runner {
namespace {

// A thread started under ThreadStart (the PDF renderer's drawing thread)
// never takes the request: while the main thread holds it off, a Ctrl-C
// waits for the main thread, however long the other thread runs.
TEST(StopRequest, AThreadStartedUnderThreadStartNeverTakesTheRequest) {
  StopRequest listening;
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  std::thread helper;
  {
    StopRequest::ThreadStart quiet;
    helper = std::thread([&] {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return done; });
    });
  }
  sigset_t interrupt, saved;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &interrupt, &saved), 0);
  ASSERT_EQ(::kill(::getpid(), SIGINT), 0);  // to the process, not a thread
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(StopRequest::Requested()) << "the helper thread took it";
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &saved, nullptr), 0);
  EXPECT_TRUE(StopRequest::Requested()) << "the main thread takes it once it may";
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  changed.notify_all();
  helper.join();
}

}  // namespace
}  // namespace runner
