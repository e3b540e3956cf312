// The options of rwprint and their parsing.
//
// Options are GNU style: "--name VALUE" or "--name=VALUE", and for the common
// ones a short form, "-o FILE" or "-oFILE"; short flags may share one dash
// ("-qi"). A later option of the same name replaces an earlier one, except
// --param, which accumulates. rwprint takes no positional arguments.
// Anything the parser cannot accept raises UsageError, which rwprint turns
// into exit status 2.
#ifndef RUNNER_COMMAND_LINE_H_
#define RUNNER_COMMAND_LINE_H_

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/exceptions.h"

namespace runner {

// A command line, or a report parameter named on it, that rwprint cannot
// use. A framework exception so that it travels like every other failure; main
// tells it apart by type and exits with status 2.
class UsageError : public host::Exception {
 public:
  using host::Exception::Exception;
};

enum class OutputFormat { kText, kTrace, kPdf };

struct ParamAssignment {
  std::string name;
  std::string value;  // may be empty
};

struct Options {
  // Empty paths select the bundled files (see bundled_files.h).
  std::string module_path;
  std::string database_path;
  std::string queries_path;
  std::string layout_path;
  std::string output_path;  // empty: standard output

  // Without --format, an --output ending in ".pdf" selects PDF.
  OutputFormat format = OutputFormat::kText;
  bool format_given = false;
  std::string paper;                    // a4 or letter; empty: the layout's
  std::string orientation;              // landscape or portrait; empty: the layout's
  std::vector<ParamAssignment> params;  // in command-line order
  bool no_dialog = false;
  bool ask = false;  // the parameter dialog on the terminal
  std::string date_format = "dd/mm/yyyy";
  int page_lines = 66;
  bool quiet = false;
  bool timings = false;
  std::optional<int> stop_at;
  std::optional<std::chrono::milliseconds> statement_timeout;

  bool show_help = false;
  bool show_version = false;
  bool list_params = false;
};

// Parses the arguments that follow the program name. Raises UsageError naming
// the offending argument: an unknown option, a missing or malformed value
// (--page-lines below 1, --stop-at not an integer, --param without "=" or
// with an empty name, --format other than text, pdf or trace, --paper
// other than a4 or letter, --orientation other than landscape or portrait),
// a positional argument, or --ask with --no-dialog.
Options ParseCommandLine(std::span<const char* const> arguments);

// The --help text: every option with its value and default.
std::string HelpText();

}  // namespace runner

#endif  // RUNNER_COMMAND_LINE_H_
