// Progress on the terminal and the user's request to stop.
//
// Ctrl-C (SIGINT) is the user's stop request. While the report prints it is
// answered at the module's next progress call, so that the report ends
// normally with what printed; while a query loads it interrupts the running
// SQL statement (sqlite3_interrupt, which may be called from a signal
// handler), which ends the run with an error. A second Ctrl-C ends rwprint at
// once, in case the module never calls back.
#ifndef RUNNER_PROGRESS_H_
#define RUNNER_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

namespace runner {

// Installs the SIGINT handler for its lifetime and restores the previous one;
// a new handler starts with no request. One at a time.
class InterruptHandler {
 public:
  InterruptHandler();
  ~InterruptHandler();
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;

  // True once Ctrl-C was pressed.
  static bool Requested();

  // While alive, Ctrl-C also interrupts the statements running on
  // `connection`, and a Ctrl-C that came earlier stops the next statement
  // as it starts.
  class InterruptibleQueries {
   public:
    explicit InterruptibleQueries(sqlite3* connection);
    ~InterruptibleQueries();
    InterruptibleQueries(const InterruptibleQueries&) = delete;
    InterruptibleQueries& operator=(const InterruptibleQueries&) = delete;

   private:
    sqlite3* connection_;
  };
};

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
