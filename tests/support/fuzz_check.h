// Checks of the fuzz targets. A failed check is a finding: it prints what
// failed on stderr and aborts, which libFuzzer reports with the input that
// did it.
#ifndef TESTS_SUPPORT_FUZZ_CHECK_H_
#define TESTS_SUPPORT_FUZZ_CHECK_H_

#include <errno.h>  // program_invocation_short_name

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace testing_support {

// Prints "<program>: <what> [<detail>]" (the brackets only with a detail)
// and aborts.
[[noreturn]] inline void Fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "%s: %.*s", program_invocation_short_name, static_cast<int>(what.size()),
               what.data());
  if (!detail.empty()) {
    std::fprintf(stderr, " [%.*s]", static_cast<int>(detail.size()), detail.data());
  }
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace testing_support

// Fails with the condition's text and `detail` (a text that shows the
// input) unless `condition` holds.
#define FUZZ_CHECK(condition, detail)                                \
  do {                                                               \
    if (!(condition)) ::testing_support::Fail(#condition, (detail)); \
  } while (false)

#endif  // TESTS_SUPPORT_FUZZ_CHECK_H_
