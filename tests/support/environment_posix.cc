/*
 * Reads and changes the environment through the C library; setenv's last argument makes it
 * overwrite a value already there.
 */
#include <stdlib.h>

#include <stdexcept>

#include "tests/support/environment.h"

namespace testing_support {

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  const int status = value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  if (status != 0) throw std::runtime_error("cannot set the environment variable " + name);
}

std::optional<std::string> GetEnvironment(const std::string& name) {
  const char* value = ::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // Copied, since a later change may invalidate getenv's pointer.
  return std::string(value);
}

}  // namespace testing_support
