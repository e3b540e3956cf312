// This process's environment, for tests that steer what they run through it
// (RWHOST_THREADS, SOURCE_DATE_EPOCH, PG*). Each platform implements it in a
// file of its own (environment_posix.cc, environment_windows.cc).
#ifndef TESTS_SUPPORT_ENVIRONMENT_H_
#define TESTS_SUPPORT_ENVIRONMENT_H_

#include <optional>
#include <string>

namespace testing_support {

// Sets variable `name` to `value`, or removes it when there is no value,
// both for getenv in this process and for the programs it starts. Raises
// std::runtime_error when the platform refuses.
void SetEnvironment(const std::string& name, const std::optional<std::string>& value);

// The variable's value, if it is set.
std::optional<std::string> GetEnvironment(const std::string& name);

// Sets a variable for its lifetime and puts back what was there before.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), old_(GetEnvironment(name_)) {
    SetEnvironment(name_, value);
  }
  ~ScopedEnvironment() { SetEnvironment(name_, old_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_ENVIRONMENT_H_
