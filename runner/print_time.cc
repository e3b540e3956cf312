/*
 * Turns a moment into calendar fields and formats them as text. PrintTimeNow picks the moment and
 * PrintTimeAt splits it into fields once, so both text functions read the same stored fields and
 * consult no clock.
 */
#include "runner/print_time.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "host/date_time.h"
#include "host/exceptions.h"

namespace runner {

PrintTime PrintTimeAt(std::int64_t epoch_seconds, bool utc) {
  std::time_t seconds = static_cast<std::time_t>(epoch_seconds);
  std::tm parts{};
  if (utc) {
    gmtime_r(&seconds, &parts);
  } else {
    localtime_r(&seconds, &parts);
  }
  PrintTime time;
  time.epoch_seconds = epoch_seconds;
  // tm_gmtoff counts seconds east of UTC: -10800 becomes -180 minutes.
  time.utc_offset_minutes = utc ? 0 : static_cast<int>(parts.tm_gmtoff / 60);
  // tm counts years from 1900 and months from 0: June 2024 arrives as 124 and 5.
  time.year = parts.tm_year + 1900;
  time.month = parts.tm_mon + 1;
  time.day = parts.tm_mday;
  time.hour = parts.tm_hour;
  time.minute = parts.tm_min;
  time.second = parts.tm_sec;
  return time;
}

PrintTime PrintTimeNow() {
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  // An empty variable counts as unset.
  if (fixed == nullptr || *fixed == '\0') return PrintTimeAt(std::time(nullptr), false);
  std::string_view text(fixed);
  std::int64_t seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars stops at the first character it cannot use, so the end is compared too: "12x"
  // yields 12 and is still refused.
  if (error != std::errc() || end != text.data() + text.size() || seconds < 0 ||
      seconds > 253402300799) {
    throw host::Exception("SOURCE_DATE_EPOCH must be a count of seconds since 1970, not '" +
                          std::string(text) + "'");
  }
  return PrintTimeAt(seconds, true);
}

std::string PrintTimeText(const PrintTime& time) {
  return host::DateToStr(host::EncodeDate(time.year, time.month, time.day)) +
         fmt::format(" {:02}:{:02}", time.hour, time.minute);
}

std::string PrintTimeIso(const PrintTime& time) {
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", time.year, time.month,
                                 time.day, time.hour, time.minute, time.second);
  if (time.utc_offset_minutes == 0) return text + "Z";
  int offset = time.utc_offset_minutes;
  char sign = offset < 0 ? '-' : '+';
  // The sign is split off first, or quotient and remainder would both carry a minus: -210 gives
  // "-03:30".
  if (offset < 0) offset = -offset;
  return text + fmt::format("{}{:02}:{:02}", sign, offset / 60, offset % 60);
}

}  // namespace runner
