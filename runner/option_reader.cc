/*
 * Steps through the arguments, splitting an option into name and inline value; Value may consume
 * one argument more, so it is called once per option.
 */
#include "runner/option_reader.h"

namespace runner {

bool OptionReader::Next() {
  while (next_ < arguments_.size()) {
    argument_ = arguments_[next_++];
    inline_value_.reset();
    option_ = false;
    if (!options_ended_ && argument_ == "--") {
      options_ended_ = true;
      continue;
    }
    if (!options_ended_ && argument_.starts_with("-") && argument_.size() > 1) {
      option_ = true;
      name_ = argument_;
      if (argument_ == "-h") {
        name_ = "--help";
      } else if (std::size_t equals = argument_.find('=');
                 argument_.starts_with("--") && equals != std::string_view::npos) {
        // The first '=' splits: "--name=a=b" has the value "a=b", and "--name=" an empty one.
        name_ = argument_.substr(0, equals);
        inline_value_ = argument_.substr(equals + 1);
      }
    }
    return true;
  }
  return false;
}

std::string OptionReader::Value() {
  if (inline_value_) return std::string(*inline_value_);
  if (next_ >= arguments_.size()) throw UsageError(std::string(name_) + " needs a value");
  // Taken whatever it looks like, even with a leading "-".
  return arguments_[next_++];
}

void OptionReader::Flag() const {
  if (inline_value_) throw UsageError(std::string(name_) + " takes no value");
}

void OptionReader::Unknown() const {
  throw UsageError("unknown option '" + std::string(argument_) + "'");
}

}  // namespace runner
