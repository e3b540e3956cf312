// A ReportSink that times another: the time spent rendering or tracing,
// apart from the module's own work, for --timings.
#ifndef RUNNER_TIMING_SINK_H_
#define RUNNER_TIMING_SINK_H_

#include <chrono>

#include "runner/report_sink.h"

namespace runner {

class TimingSink : public ReportSink {
 public:
  // Borrows `inner`.
  explicit TimingSink(ReportSink& inner) : inner_(inner) {}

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
  std::chrono::steady_clock::duration Spent() const { return spent_; }

 private:
  template <typename Call>
  void Timed(Call call) {
    auto start = std::chrono::steady_clock::now();
    call();
    spent_ += std::chrono::steady_clock::now() - start;
  }

  ReportSink& inner_;
  std::chrono::steady_clock::duration spent_{};
};

}  // namespace runner

#endif  // RUNNER_TIMING_SINK_H_
