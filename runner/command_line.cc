#include "runner/command_line.h"

#include <charconv>
#include <limits>
#include <utility>

namespace runner {

namespace {

int ParseInteger(std::string_view option, std::string_view text, int minimum) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw UsageError(std::string(option) + " needs an integer, not '" + std::string(text) + "'");
  }
  if (value < minimum) {
    throw UsageError(std::string(option) + " must be at least " + std::to_string(minimum) +
                     ", not " + std::string(text));
  }
  return value;
}

ParamAssignment ParseParam(std::string_view text) {
  std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    throw UsageError("--param needs NAME=VALUE, not '" + std::string(text) + "'");
  }
  if (equals == 0) throw UsageError("--param needs a parameter name before '='");
  return {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

OutputFormat ParseFormat(std::string_view text) {
  if (text == "text") return OutputFormat::kText;
  if (text == "trace") return OutputFormat::kTrace;
  throw UsageError("--format is text or trace, not '" + std::string(text) + "'");
}

// "250ms", "30s", "2min", or a number of seconds ("1.5").
std::chrono::milliseconds ParseDuration(std::string_view option, std::string_view text) {
  std::string_view number = text;
  double scale = 1000;
  for (auto [suffix, factor] :
       {std::pair<std::string_view, double>{"ms", 1}, {"min", 60000}, {"s", 1000}}) {
    if (number.ends_with(suffix)) {
      number.remove_suffix(suffix.size());
      scale = factor;
      break;
    }
  }
  double value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  const double ms = value * scale;
  if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
      !(ms >= 1) || ms > 2147483647.0) {
    throw UsageError(std::string(option) + " needs a duration such as 30s, 500ms or 2min, not '" +
                     std::string(text) + "'");
  }
  return std::chrono::milliseconds(static_cast<long long>(ms));
}

}  // namespace

Options ParseCommandLine(std::span<const char* const> arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (argument.size() < 3 || argument.substr(0, 2) != "--") {
      throw UsageError("unexpected argument '" + std::string(argument) +
                       "' (rwprint takes options only; see --help)");
    }
    std::string_view name = argument;
    std::optional<std::string_view> inline_value;
    if (std::size_t equals = argument.find('='); equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      inline_value = argument.substr(equals + 1);
    }
    auto flag = [&](bool& target) {
      if (inline_value) throw UsageError(std::string(name) + " takes no value");
      target = true;
    };
    auto value = [&]() -> std::string {
      if (inline_value) return std::string(*inline_value);
      if (i + 1 >= arguments.size()) throw UsageError(std::string(name) + " needs a value");
      return arguments[++i];
    };

    if (name == "--help") {
      flag(options.show_help);
    } else if (name == "--version") {
      flag(options.show_version);
    } else if (name == "--list-params") {
      flag(options.list_params);
    } else if (name == "--no-dialog") {
      flag(options.no_dialog);
    } else if (name == "--quiet") {
      flag(options.quiet);
    } else if (name == "--timings") {
      flag(options.timings);
    } else if (name == "--module") {
      options.module_path = value();
    } else if (name == "--db") {
      options.database_path = value();
    } else if (name == "--queries") {
      options.queries_path = value();
    } else if (name == "--layout") {
      options.layout_path = value();
    } else if (name == "--output") {
      options.output_path = value();
    } else if (name == "--format") {
      options.format = ParseFormat(value());
    } else if (name == "--param") {
      options.params.push_back(ParseParam(value()));
    } else if (name == "--date-format") {
      options.date_format = value();
    } else if (name == "--page-lines") {
      options.page_lines = ParseInteger(name, value(), 1);
    } else if (name == "--statement-timeout") {
      options.statement_timeout = ParseDuration(name, value());
    } else if (name == "--stop-at") {
      options.stop_at = ParseInteger(name, value(), std::numeric_limits<int>::min());
    } else {
      throw UsageError("unknown option '" + std::string(name) + "' (see --help)");
    }
    if ((name == "--module" && options.module_path.empty()) ||
        (name == "--db" && options.database_path.empty()) ||
        (name == "--queries" && options.queries_path.empty()) ||
        (name == "--layout" && options.layout_path.empty()) ||
        (name == "--output" && options.output_path.empty())) {
      // An empty path would quietly fall back to the default.
      throw UsageError(std::string(name) + " needs a non-empty path");
    }
  }
  return options;
}

std::string HelpText() {
  return R"(Usage: rwprint [OPTION]...
Prints the report of employees' dependents: loads the report module, runs the
report's main query on a SQLite database and renders what the module prints.

Report and data:
  --module FILE        report module library (default: libMorvalde.so beside
                       rwprint, in ../lib, or in the build's lib folder)
  --db FILE            SQLite database, opened read-only (default: the bundled
                       demo database); or a PostgreSQL connection URI or
                       keyword string ("postgresql:" alone: libpq's PG*
                       environment), read in read-only transactions
  --statement-timeout DURATION
                       ends a query that runs longer (30s, 500ms, 2min;
                       on SQLite, the main query)
  --queries DIR        stored query catalog, one NAME.sql per query (default:
                       the bundled catalog)
  --layout FILE        report definition: parameters and layout (default: the
                       bundled dependentes.layout)

Parameters:
  --param NAME=VALUE   sets a report parameter; repeatable, VALUE may be empty
  --no-dialog          prints with the stored values, without the module's
                       parameter checks
  --date-format FMT    short date format of the run (default: dd/mm/yyyy)
  --list-params        lists the report's parameters with their defaults

Output:
  --format FORMAT      text (default): the report as pages of text;
                       trace: one JSON line per call the module makes
  --output FILE        writes there instead of standard output; the file
                       appears only when the run ends without failing
  --page-lines N       lines per page of the text format (default: 66)

Progress:
  --quiet              hides the progress display (shown on stderr when it is
                       a terminal and the report does not go to that terminal)
  --stop-at N          asks the module to stop at the progress call whose
                       current value is N, as Ctrl-C would
  --timings            prints the time of each phase of the run on stderr

  --version            prints the report module's version
  --help               prints this help

Exit status: 0 printed, stopped by the user or nothing matched the selection;
1 the report failed; 2 a usage or parameter dialog error.
)";
}

}  // namespace runner
