// Progress on the terminal, and the answer to the module's progress calls:
// stop when the user asked (see stop_request.h) or at --stop-at.
#ifndef RUNNER_PROGRESS_H_
#define RUNNER_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace runner {

// What the running report asks at each progress call of the module.
class StopPolicy {
 public:
  virtual ~StopPolicy() = default;
  // Shows the progress; true when printing must stop.
  virtual bool Update(int current, int total) = 0;
};

class Progress : public StopPolicy {
 public:
  // `show`: draw on stderr (a terminal, and not --quiet). `stop_at`: answer
  // true at the call whose current value equals it.
  Progress(bool show, std::optional<int> stop_at);
  ~Progress() override;

  // Rows of query `name` read so far.
  void Loading(const std::string& name, std::int64_t rows);
  // The query is loaded; the module works before it reports progress.
  void Loaded(const std::string& name, std::int64_t rows);
  // Stops on Ctrl-C and at `stop_at`; draws now and then.
  bool Update(int current, int total) override;
  // Erases the display.
  void Clear();

  // Whether, and at which current value, the module was told to stop.
  bool Stopped() const { return stopped_at_.has_value(); }
  std::optional<int> StoppedAt() const { return stopped_at_; }
  // The total of the progress call that was told to stop.
  int StoppedTotal() const { return stopped_total_; }

 private:
  using Clock = std::chrono::steady_clock;
  // Clock reads happen only every this many calls, draws at most every
  // kRefresh.
  static constexpr int kCallsPerClockRead = 256;
  static constexpr std::chrono::milliseconds kRefresh{200};

  enum class Phase { kLoading, kPrinting };
  bool Due(Phase phase);
  void Draw(const std::string& line);

  bool show_;
  std::optional<int> stop_at_;
  std::optional<int> stopped_at_;
  int stopped_total_ = 0;
  int calls_ = 0;
  bool drawn_ = false;
  std::size_t drawn_width_ = 0;
  Clock::time_point started_;
  Clock::time_point last_draw_;
  bool timing_ = false;
  Phase phase_ = Phase::kLoading;
};

}  // namespace runner

#endif  // RUNNER_PROGRESS_H_
