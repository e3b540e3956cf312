// Error paths checked by type and message, in GoogleTest suites.
#ifndef TESTS_SUPPORT_EXPECT_ERROR_H_
#define TESTS_SUPPORT_EXPECT_ERROR_H_

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <typeinfo>

namespace testing_support {

// The Message() of the exception of type E (or derived from it) that
// `action` raises. Raising nothing, or an exception of another type, fails
// the test and gives "".
template <typename E, typename F>
std::string MessageOf(F&& action) {
  try {
    action();
  } catch (const E& e) {
    return e.Message();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "raised " << typeid(e).name() << " \"" << e.what() << "\", not "
                  << typeid(E).name();
    return {};
  }
  ADD_FAILURE() << "no exception; expected " << typeid(E).name();
  return {};
}

}  // namespace testing_support

#endif  // TESTS_SUPPORT_EXPECT_ERROR_H_
