// A GNU-style reader of command-line arguments, for the runner's tools.
//
// Options are "--name VALUE" or "--name=VALUE" and flags "--name"; "-h"
// stands for "--help"; "--" ends the options, and every argument after it
// (or not starting with "-") is positional. Every fault raises UsageError
// naming the argument.
//
//   OptionReader reader(arguments);
//   while (reader.Next()) {
//     if (!reader.IsOption()) { output = reader.Positional(); continue; }
//     if (reader.Name() == "--seed") seed = reader.Value();
//     else if (reader.Name() == "--force") { reader.Flag(); force = true; }
//     else reader.Unknown();
//   }
#ifndef RUNNER_OPTION_READER_H_
#define RUNNER_OPTION_READER_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runner/command_line.h"

namespace runner {

class OptionReader {
 public:
  explicit OptionReader(std::span<const char* const> arguments) : arguments_(arguments) {}

  // Moves to the next argument; false after the last.
  bool Next();

  // The current argument is an option (then Name), else positional.
  bool IsOption() const { return option_; }
  // "--name" without its inline value ("-h" reads as "--help").
  std::string_view Name() const { return name_; }
  std::string_view Positional() const { return argument_; }

  // The option's value: inline, or the next argument. UsageError when
  // there is none.
  std::string Value();
  // The current option takes no value: UsageError when it has one inline.
  void Flag() const;
  // UsageError for the current option, as an unknown one.
  [[noreturn]] void Unknown() const;

 private:
  std::span<const char* const> arguments_;
  std::size_t next_ = 0;
  bool options_ended_ = false;
  bool option_ = false;
  std::string_view argument_;
  std::string_view name_;
  std::optional<std::string_view> inline_value_;
};

}  // namespace runner

#endif  // RUNNER_OPTION_READER_H_
