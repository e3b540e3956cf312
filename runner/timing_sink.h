// A ReportSink that times another: the time spent rendering or tracing,
// apart from the module's own work, for --timings.
#ifndef RUNNER_TIMING_SINK_H_
#define RUNNER_TIMING_SINK_H_

#include <chrono>
#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <x86intrin.h>
#define RUNNER_TIMING_SINK_HAS_TSC 1
#endif

#include "runner/report_sink.h"

namespace runner {

class TimingSink : public ReportSink {
 public:
  // Borrows `inner`.
  explicit TimingSink(ReportSink& inner)
      : inner_(inner), clock_started_(std::chrono::steady_clock::now()), ticks_started_(Ticks()) {}

  void OnSetValues(std::string_view name, std::string_view text) override {
    Timed([&] { inner_.OnSetValues(name, text); });
  }
  void OnObjectCaption(std::string_view object, std::string_view caption) override {
    Timed([&] { inner_.OnObjectCaption(object, caption); });
  }
  void OnPrintSection(int section) override {
    Timed([&] { inner_.OnPrintSection(section); });
  }
  void OnPageEnd(bool page_end) override {
    Timed([&] { inner_.OnPageEnd(page_end); });
  }
  void OnPageNo(int page) override {
    Timed([&] { inner_.OnPageNo(page); });
  }
  void OnProgress(int current, int total, bool stop) override {
    Timed([&] { inner_.OnProgress(current, total, stop); });
  }

  // Time spent in the inner sink so far.
  std::chrono::steady_clock::duration Spent() const {
#ifdef RUNNER_TIMING_SINK_HAS_TSC
    // The time stamp counter's rate, from the clock over the sink's life.
    const auto clock = std::chrono::steady_clock::now() - clock_started_;
    const std::uint64_t ticks = Ticks() - ticks_started_;
    if (ticks == 0) return {};
    const double per_tick = static_cast<double>(clock.count()) / static_cast<double>(ticks);
    return std::chrono::steady_clock::duration(
        static_cast<std::chrono::steady_clock::rep>(static_cast<double>(spent_) * per_tick));
#else
    return std::chrono::steady_clock::duration(static_cast<std::chrono::steady_clock::rep>(spent_));
#endif
  }

 private:
  // The module calls the sink some million times in a large run, and
  // reading the clock twice a call added a sizeable part of what it timed:
  // the time stamp counter reads in about a third of the clock's time.
  static std::uint64_t Ticks() {
#ifdef RUNNER_TIMING_SINK_HAS_TSC
    return __rdtsc();
#else
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
  }

  // Even so, two reads a call came to some 0.06 s over the 2.5 million
  // calls of a million-dependent listing, a good part of what the calls
  // cost: past the first kExactCalls calls, one call in kSampleEvery is
  // timed and counts for kSampleEvery. It is picked at random, so that no
  // pattern in the module's calls (an employee's line, then each of its
  // dependents') can line up with it.
  static constexpr std::uint64_t kExactCalls = 4096;
  static constexpr std::uint64_t kSampleEvery = 16;

  template <typename Call>
  void Timed(Call call) {
    std::uint64_t weight = 1;
    if (calls_ < kExactCalls) {
      ++calls_;
    } else {
      random_ = random_ * 6364136223846793005u + 1442695040888963407u;
      if ((random_ >> 60) != 0) {  // 15 calls in 16
        call();
        return;
      }
      weight = kSampleEvery;
    }
    const std::uint64_t start = Ticks();
    call();
    spent_ += (Ticks() - start) * weight;
  }

  ReportSink& inner_;
  std::chrono::steady_clock::time_point clock_started_;
  std::uint64_t ticks_started_;
  std::uint64_t spent_ = 0;  // in Ticks()
  std::uint64_t calls_ = 0;  // timed one by one, up to kExactCalls
  std::uint64_t random_ = 0x9E3779B97F4A7C15u;
};

}  // namespace runner

#endif  // RUNNER_TIMING_SINK_H_
