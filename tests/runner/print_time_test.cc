/*
 * Checks that SOURCE_DATE_EPOCH fixes the print time, how that time is written as report text and
 * in ISO form, and that a bad value is refused.
 */
#include "runner/print_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/exceptions.h"
#include "tests/support/environment.h"

namespace runner {
namespace {

// SOURCE_DATE_EPOCH set for the life of the object.
class SourceDateEpoch : public testing_support::ScopedEnvironment {
 public:
  explicit SourceDateEpoch(const char* value) : ScopedEnvironment("SOURCE_DATE_EPOCH", value) {}
};

TEST(PrintTime, SourceDateEpochFixesTheMomentInUtc) {
  SourceDateEpoch fixed("1718460309");  // 2024-06-15 14:05:09 UTC
  PrintTime time = PrintTimeNow();
  EXPECT_EQ(PrintTimeText(time), "15/06/2024 14:05");
  EXPECT_EQ(PrintTimeIso(time), "2024-06-15T14:05:09Z");
}

TEST(PrintTime, ALocalTimeCarriesItsOffset) {
  // Only the offset is changed, not the clock fields: the time stays 00:00:00 and -180 minutes is
  // written as -03:00.
  PrintTime time = PrintTimeAt(0, true);
  time.utc_offset_minutes = -180;
  EXPECT_EQ(PrintTimeIso(time), "1970-01-01T00:00:00-03:00");
}

TEST(PrintTime, ASourceDateEpochThatIsNoCountOfSecondsIsAnError) {
  // A word, a negative number, digits with a trailing letter, and a number refused for its size
  // alone.
  for (const char* bad : {"yesterday", "-1", "12x", "999999999999999"}) {
    SourceDateEpoch fixed(bad);
    try {
      PrintTimeNow();
      // Reached only when PrintTimeNow accepts the value without throwing.
      ADD_FAILURE() << bad;
    } catch (const host::Exception& error) {
      EXPECT_EQ(error.Message(), std::string("SOURCE_DATE_EPOCH must be a count of seconds since "
                                             "1970, not '") +
                                     bad + "'");
    }
  }
}

}  // namespace
}  // namespace runner
