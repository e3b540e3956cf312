// Tests of iinc, the post-increment of counters.
#include "host/counter.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The 1LL << 40 counter would lose its value in 32 bits. The static_assert runs iinc at compile
// time, so this stops compiling if iinc is no longer constexpr.
TEST(HostCounter, IincReturnsTheOldValueThenAdds) {
  int counter = 5;
  EXPECT_EQ(host::iinc(counter, 1), 5);
  EXPECT_EQ(counter, 6);
  EXPECT_EQ(host::iinc(counter, -3), 6);
  EXPECT_EQ(counter, 3);
  std::int64_t wide = 1LL << 40;
  EXPECT_EQ(host::iinc(wide, std::int64_t{2}), 1LL << 40);
  EXPECT_EQ(wide, (1LL << 40) + 2);
  static_assert([] {
    int c = 0;
    int first = host::iinc(c, 1);
    int second = host::iinc(c, 1);
    return first == 0 && second == 1 && c == 2;
  }());
}

}  // namespace
