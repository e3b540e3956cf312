/*
 * Draws one status line on stderr, rewritten in place, and decides when the module must stop.
 * Loading and printing calls pass through Due, which limits how often the clock is read and the
 * line redrawn; Draw remembers the width so that the next line or Clear can cover it. Stopping
 * does not depend on whether anything is shown.
 */
#include "runner/progress.h"

#include <fmt/format.h>

#include <cstdio>

#include "runner/stop_request.h"
#include "runner/system/console.h"

namespace runner {

namespace {

void WriteError(const std::string& text) {
  // The display is best effort: a failed write to stderr changes nothing.
  system::WriteToStandardError(text);
}

double Seconds(std::chrono::steady_clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

}  // namespace

Progress::Progress(bool show, std::optional<int> stop_at) : show_(show), stop_at_(stop_at) {}

Progress::~Progress() { Clear(); }

// The first call of a phase only starts the timing and draws nothing. While printing, the calls
// between two clock reads return at the counter. On true, last_draw_ holds the current time, which
// the callers use to compute their rates.
bool Progress::Due(Phase phase) {
  if (!show_) return false;
  if (phase != phase_) {
    // Rates count from the start of each phase.
    phase_ = phase;
    timing_ = false;
  }
  // Loading reports come every few thousand rows: each may read the clock.
  if (phase == Phase::kPrinting && ++calls_ < kCallsPerClockRead && timing_) return false;
  calls_ = 0;
  Clock::time_point now = Clock::now();
  if (!timing_) {
    timing_ = true;
    started_ = now;
    last_draw_ = now;
    return false;
  }
  if (now - last_draw_ < kRefresh) return false;
  last_draw_ = now;
  return true;
}

void Progress::Draw(const std::string& line) {
  std::string text = "\r" + line;
  // Blanks cover the rest of a longer previous line: 34 characters after 40 get 6 blanks.
  if (line.size() < drawn_width_) text.append(drawn_width_ - line.size(), ' ');
  drawn_width_ = line.size();
  drawn_ = true;
  WriteError(text);
}

void Progress::Loading(const std::string& name, std::int64_t rows) {
  if (!Due(Phase::kLoading)) return;
  double seconds = Seconds(last_draw_ - started_);
  Draw(fmt::format("Loading {}: {} rows read ({:.0f} rows/s)", name, rows,
                   seconds > 0 ? static_cast<double>(rows) / seconds : 0.0));
}

void Progress::Loaded(const std::string& name, std::int64_t rows) {
  if (!show_) return;
  Draw(fmt::format("Loaded {}: {} rows; the module is ordering them", name, rows));
}

bool Progress::Update(int current, int total) {
  bool stop = StopRequest::Requested() || (stop_at_ && *stop_at_ == current);
  if (stop) {
    // Only the first stop is recorded, even if the module calls again.
    if (!stopped_at_) {
      stopped_at_ = current;
      stopped_total_ = total;
    }
    return true;
  }
  if (Due(Phase::kPrinting)) {
    constexpr int kWidth = 30;
    double fraction = total > 0 ? static_cast<double>(current) / total : 1.0;
    // The clamp keeps both bar widths from 0 to 30. For 50 of 200 the fraction 0.25 gives 7 marks,
    // 23 dots and 25%.
    if (fraction > 1) fraction = 1;
    if (fraction < 0) fraction = 0;
    int filled = static_cast<int>(fraction * kWidth);
    double seconds = Seconds(last_draw_ - started_);
    Draw(fmt::format("[{:#<{}}{:.<{}}] {:3.0f}%  {}/{}  {:.0f} rows/s", "", filled, "",
                     kWidth - filled, fraction * 100, current, total,
                     seconds > 0 ? current / seconds : 0.0));
  }
  return false;
}

void Progress::Clear() {
  if (!drawn_) return;
  WriteError("\r" + std::string(drawn_width_, ' ') + "\r");
  drawn_ = false;
  drawn_width_ = 0;
}

}  // namespace runner
