/*
 * Progress is driven here through its Update calls alone, with a current value and a total, and
 * then asked whether, where and out of what total it stopped. One stop comes from the value given
 * at construction, the other from a Ctrl-C seen through StopRequest.
 */
#include "runner/progress.h"

#include <gtest/gtest.h>

#include "runner/stop_request.h"
#include "tests/runner/runner_test_support.h"

namespace runner {
namespace {

TEST(Progress, StopsAtTheCallWhoseCurrentValueIsAsked) {
  Progress progress(false, 3);
  EXPECT_FALSE(progress.Update(2, 5));
  EXPECT_FALSE(progress.Stopped());
  EXPECT_TRUE(progress.Update(3, 5));
  EXPECT_TRUE(progress.Stopped());
  EXPECT_EQ(progress.StoppedAt(), 3);
  EXPECT_EQ(progress.StoppedTotal(), 5);
  EXPECT_FALSE(progress.Update(4, 5)) << "only that call";
  EXPECT_EQ(progress.StoppedAt(), 3) << "the first stop is the one reported";
}

TEST(Progress, NeverStopsUnasked) {
  Progress progress(false, std::nullopt);
  // ASSERT leaves the loop at the first wrong answer instead of reporting up to 1000.
  for (int current = 1; current <= 1000; ++current) ASSERT_FALSE(progress.Update(current, 1000));
  EXPECT_FALSE(progress.Stopped());
}

TEST(Progress, CtrlCStopsTheNextCallAndEveryLaterOne) {
  StopRequest listening;
  Progress progress(false, std::nullopt);
  EXPECT_FALSE(progress.Update(1, 10));
  runner_testing::PressCtrlC();
  EXPECT_TRUE(StopRequest::Requested());
  EXPECT_TRUE(progress.Update(2, 10));
  EXPECT_TRUE(progress.Update(3, 10));
  // Update(3, 10) returned true as well, but the place kept is that of the first stop.
  EXPECT_EQ(progress.StoppedAt(), 2);
}

}  // namespace
}  // namespace runner
