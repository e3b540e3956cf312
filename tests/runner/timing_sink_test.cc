#include "runner/timing_sink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace runner {
namespace {

// Records the calls it gets; section 1 takes a while, the others nothing.
class SlowSink : public ReportSink {
 public:
  void OnSetValues(std::string_view name, std::string_view text) override {
    calls.push_back("value " + std::string(name) + "=" + std::string(text));
  }
  void OnObjectCaption(std::string_view object, std::string_view caption) override {
    calls.push_back("caption " + std::string(object) + "=" + std::string(caption));
  }
  void OnPrintSection(int section) override {
    calls.push_back("section " + std::to_string(section));
    if (section == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  void OnPageEnd(bool page_end) override { calls.push_back("end " + std::to_string(page_end)); }
  void OnPageNo(int page) override { calls.push_back("page " + std::to_string(page)); }
  void OnProgress(int current, int total, bool stop) override {
    calls.push_back("progress " + std::to_string(current) + "/" + std::to_string(total) +
                    (stop ? " stop" : ""));
  }

  std::vector<std::string> calls;
};

TEST(TimingSinkTest, PassesEveryCallOnInOrder) {
  SlowSink inner;
  TimingSink sink(inner);
  sink.OnSetValues("pCabecalho", "Empresa");
  sink.OnObjectCaption("Etiqueta28", "___");
  sink.OnPrintSection(7);
  sink.OnPageEnd(true);
  sink.OnPageNo(0);
  sink.OnProgress(3, 9, false);
  EXPECT_EQ(inner.calls,
            (std::vector<std::string>{"value pCabecalho=Empresa", "caption Etiqueta28=___",
                                      "section 7", "end 1", "page 0", "progress 3/9"}));
}

TEST(TimingSinkTest, CountsTheTimeInTheInnerSinkAlone) {
  using Clock = std::chrono::steady_clock;
  SlowSink inner;
  Clock::time_point started = Clock::now();
  TimingSink sink(inner);
  EXPECT_EQ(sink.Spent(), Clock::duration::zero());
  for (int i = 0; i < 3; ++i) {
    sink.OnPrintSection(1);
    // Time outside the sink is the module's, not the sink's.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Clock::duration spent = sink.Spent();
  Clock::duration elapsed = Clock::now() - started;
  // Three sleeps of 20 ms in the sink, as many outside it.
  EXPECT_GE(spent, std::chrono::milliseconds(54));
  EXPECT_LT(spent, elapsed - std::chrono::milliseconds(54));
}

// Past its first few thousand calls the sink times a sample of them: the
// estimate still comes near the time the calls took.
TEST(TimingSinkTest, ManyCallsAreTimedBySample) {
  using Clock = std::chrono::steady_clock;
  // Section 2 spins for 5 µs; every call is one of those.
  class SpinningSink : public SlowSink {
   public:
    void OnPrintSection(int) override {
      const Clock::time_point until = Clock::now() + std::chrono::microseconds(5);
      while (Clock::now() < until) {
      }
    }
  } inner;
  TimingSink sink(inner);
  const Clock::time_point started = Clock::now();
  for (int i = 0; i < 60000; ++i) sink.OnPrintSection(2);
  const Clock::duration elapsed = Clock::now() - started;
  // Nearly all of the loop is in the sink; the estimate has some 3 700
  // samples behind it.
  EXPECT_GT(sink.Spent(), elapsed / 2);
  EXPECT_LT(sink.Spent(), elapsed * 3 / 2);
}

}  // namespace
}  // namespace runner
