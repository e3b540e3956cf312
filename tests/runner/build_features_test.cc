/*
 * Calls RequireFeature with a part marked as absent, which must throw a UsageError joining its
 * name, option and build switch, then with the same part marked as present, which must not throw.
 */
#include "runner/build_features.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(BuildFeatures, AMissingPartIsAUsageErrorThatNamesIt) {
  const BuildFeature missing = {"PDF renderer", "--format pdf", "MORVALDE_WITH_PDF", false};
  try {
    RequireFeature(missing);
    FAIL() << "no error";
  } catch (const UsageError& error) {
    EXPECT_EQ(error.Message(),
              "this build has no PDF renderer (--format pdf); it is built with MORVALDE_WITH_PDF");
  }
  const BuildFeature present = {"PDF renderer", "--format pdf", "MORVALDE_WITH_PDF", true};
  EXPECT_NO_THROW(RequireFeature(present));
}

}  // namespace
}  // namespace runner
