/*
 * Turns the arguments into an Options value, or raises UsageError at the first one that does not
 * fit. ParseCommandLine splits each argument into a name and a value, finds its row in kOptions
 * and calls that row's function, which checks the value and stores it. Checks that involve two
 * options wait until all arguments are read, so the order on the command line does not matter to
 * them.
 */
#include "runner/command_line.h"

#include <charconv>
#include <limits>
#include <optional>
#include <utility>

namespace runner {

namespace {

// The whole text must be a number: "12x", " 12", "+12" and a value too large for int all end in
// the same error. Only a number that was read in full is compared with the minimum.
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

// Splits at the first '=', so "A=b=c" sets A to "b=c" and "A=" sets it to an empty text. Without
// any '=' it is an error, which keeps a forgotten value apart from an empty one.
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
  if (text == "pdf") return OutputFormat::kPdf;
  throw UsageError("--format is text, pdf or trace, not '" + std::string(text) + "'");
}

// The comparison is exact, so "A4" is refused where "a4" is meant.
std::string OneOf(std::string_view option, std::string_view text, std::string_view a,
                  std::string_view b) {
  if (text != a && text != b) {
    throw UsageError(std::string(option) + " is " + std::string(a) + " or " + std::string(b) +
                     ", not '" + std::string(text) + "'");
  }
  return std::string(text);
}

bool EndsWithPdf(std::string_view path) {
  if (path.size() < 4) return false;
  std::string_view end = path.substr(path.size() - 4);
  // Setting bit 0x20 turns an ASCII capital into its small letter, so ".PDF" and ".Pdf" count as
  // well.
  return end[0] == '.' && (end[1] | 0x20) == 'p' && (end[2] | 0x20) == 'd' &&
         (end[3] | 0x20) == 'f';
}

std::string RequiredPath(std::string_view option, std::string_view value) {
  // An empty path would quietly fall back to the default.
  if (value.empty()) throw UsageError(std::string(option) + " needs a non-empty path");
  return std::string(value);
}

// "250ms", "30s", "2min", or a number of seconds ("1.5").
std::chrono::milliseconds ParseDuration(std::string_view option, std::string_view text) {
  std::string_view number = text;
  double scale = 1000;
  // "ms" must be tried before "s": "500ms" also ends in "s", and removing only that would leave
  // "500m", which is no number. Without a suffix the scale stays at seconds, so "1.5" gives 1500
  // ms.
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
  // Written as !(ms >= 1) so that NaN, for which every comparison is false, is refused along with
  // zero and negative values. The upper bound is the highest 32-bit signed int, about 24.8 days,
  // and also stops infinity. "0.5ms" is refused, as it would become 0.
  if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
      !(ms >= 1) || ms > 2147483647.0) {
    throw UsageError(std::string(option) + " needs a duration such as 30s, 500ms or 2min, not '" +
                     std::string(text) + "'");
  }
  // The cast drops a fraction of a millisecond: "1.5ms" becomes 1 ms.
  return std::chrono::milliseconds(static_cast<long long>(ms));
}

// One option: its long name, its short letter (0: none), whether it takes a
// value, and what it does to the options. A new option is one more row.
struct OptionSpec {
  // Includes the leading dashes, since it is compared with the argument as typed.
  std::string_view name;
  char letter;
  bool takes_value;
  // A plain function pointer, which is why the lambdas in the table capture nothing. For an option
  // without a value it receives an empty text.
  void (*apply)(Options& options, std::string_view value);
};

// Options are applied in the order given, so a repeated option overwrites its earlier value,
// except --param, which adds to a list. Checks belong in the row's function, where the option's
// name is at hand for the error.
constexpr OptionSpec kOptions[] = {
    {"--help", 'h', false, [](Options& o, std::string_view) { o.show_help = true; }},
    {"--version", 'V', false, [](Options& o, std::string_view) { o.show_version = true; }},
    {"--list-params", 0, false, [](Options& o, std::string_view) { o.list_params = true; }},
    {"--ask", 'i', false, [](Options& o, std::string_view) { o.ask = true; }},
    {"--no-dialog", 0, false, [](Options& o, std::string_view) { o.no_dialog = true; }},
    {"--quiet", 'q', false, [](Options& o, std::string_view) { o.quiet = true; }},
    {"--timings", 0, false, [](Options& o, std::string_view) { o.timings = true; }},
    {"--module", 0, true,
     [](Options& o, std::string_view v) { o.module_path = RequiredPath("--module", v); }},
    {"--db", 0, true,
     [](Options& o, std::string_view v) { o.database_path = RequiredPath("--db", v); }},
    {"--queries", 0, true,
     [](Options& o, std::string_view v) { o.queries_path = RequiredPath("--queries", v); }},
    {"--layout", 0, true,
     [](Options& o, std::string_view v) { o.layout_path = RequiredPath("--layout", v); }},
    {"--output", 'o', true,
     [](Options& o, std::string_view v) { o.output_path = RequiredPath("--output", v); }},
    {"--format", 'f', true,
     [](Options& o, std::string_view v) {
       o.format = ParseFormat(v);
       // Remembers that the format was chosen, so that an output name ending in .pdf does not
       // replace it later.
       o.format_given = true;
     }},
    {"--paper", 0, true,
     [](Options& o, std::string_view v) { o.paper = OneOf("--paper", v, "a4", "letter"); }},
    {"--orientation", 0, true,
     [](Options& o, std::string_view v) {
       o.orientation = OneOf("--orientation", v, "landscape", "portrait");
     }},
    {"--param", 'p', true,
     [](Options& o, std::string_view v) { o.params.push_back(ParseParam(v)); }},
    {"--date-format", 0, true, [](Options& o, std::string_view v) { o.date_format = v; }},
    {"--page-lines", 0, true,
     [](Options& o, std::string_view v) { o.page_lines = ParseInteger("--page-lines", v, 1); }},
    {"--statement-timeout", 0, true,
     [](Options& o, std::string_view v) {
       o.statement_timeout = ParseDuration("--statement-timeout", v);
     }},
    {"--stop-at", 0, true,
     [](Options& o, std::string_view v) {
       // Any int is accepted, negative ones included, so only a text that is no int fails here.
       o.stop_at = ParseInteger("--stop-at", v, std::numeric_limits<int>::min());
     }},
};

// Only the full name matches; an abbreviation such as "--out" is unknown.
const OptionSpec* FindLong(std::string_view name) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

const OptionSpec* FindShort(char letter) {
  for (const OptionSpec& spec : kOptions) {
    // Zero marks a row without a short letter, so such a row is never a match.
    if (spec.letter != 0 && spec.letter == letter) return &spec;
  }
  return nullptr;
}

}  // namespace

// Every element is read as an option, so the caller must leave out the program's name, which would
// be refused as an unexpected argument.
Options ParseCommandLine(std::span<const char* const> arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    // Takes the following argument and moves `i` past it, so the loop does not read it again as an
    // option. It is taken as it stands, even with a leading dash: "--output --quiet" names a file
    // "--quiet".
    auto next_value = [&](std::string_view shown) -> std::string_view {
      if (i + 1 >= arguments.size()) throw UsageError(std::string(shown) + " needs a value");
      return arguments[++i];
    };
    // A bare "--" is too short for this branch and is kept out of the next one by its second dash,
    // so it ends as an unexpected argument.
    if (argument.size() > 2 && argument.substr(0, 2) == "--") {
      std::string_view name = argument;
      std::optional<std::string_view> inline_value;
      // Only the first '=' separates name and value: "--param=A=b" gives "--param" and "A=b",
      // which ParseParam then splits again.
      if (std::size_t equals = argument.find('='); equals != std::string_view::npos) {
        name = argument.substr(0, equals);
        inline_value = argument.substr(equals + 1);
      }
      const OptionSpec* spec = FindLong(name);
      if (spec == nullptr) {
        throw UsageError("unknown option '" + std::string(name) + "' (see --help)");
      }
      // Tests whether a value was given, not whether it has text, so "--quiet=" is refused too.
      if (!spec->takes_value && inline_value) {
        throw UsageError(std::string(name) + " takes no value");
      }
      // next_value runs only when a value is needed and none came inline, so a flag never consumes
      // the argument after it. "--output=" passes an empty value on, which RequiredPath then
      // refuses.
      spec->apply(options, spec->takes_value && !inline_value ? next_value(name)
                                                              : inline_value.value_or(""));
    } else if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') {
      // Short options, flags grouped, a value after the letter or next.
      for (std::size_t at = 1; at < argument.size(); ++at) {
        const OptionSpec* spec = FindShort(argument[at]);
        const std::string shown = "-" + std::string(1, argument[at]);
        if (spec == nullptr) throw UsageError("unknown option '" + shown + "' (see --help)");
        if (!spec->takes_value) {
          spec->apply(options, "");
          continue;
        }
        // What follows the letter is the value, if there is any: "-qofile" sets quiet and then the
        // output "file", while "-qo file" takes the next argument. An '=' after the letter would
        // be part of the value.
        std::string_view rest = argument.substr(at + 1);
        spec->apply(options, rest.empty() ? next_value(shown) : rest);
        // The rest of the argument was the value, so its characters must not be read as more
        // letters.
        break;
      }
    } else {
      // Plain words, an empty argument, "-" and "--" all end here.
      throw UsageError("unexpected argument '" + std::string(argument) +
                       "' (rwprint takes options only; see --help)");
    }
  }
  if (options.ask && options.no_dialog) {
    throw UsageError("--ask and --no-dialog cannot be used together");
  }
  // Decided after the loop because --format may follow --output. With "--format text -o a.pdf" the
  // format stays text.
  if (!options.format_given && EndsWithPdf(options.output_path)) {
    options.format = OutputFormat::kPdf;
  }
  return options;
}

// This text is written by hand and does not come from kOptions: a new row there, or a changed
// default or limit, needs its change here as well.
std::string HelpText() {
  return R"(Usage: rwprint [OPTION]...
Prints the report of employees' dependents: loads the report module, runs the
report's main query on a SQLite database and renders what the module prints.

Report and data:
      --module FILE        report module library (default: libMorvalde.so
                           beside rwprint or in ../lib)
      --db FILE            SQLite database, opened read-only (default: the
                           bundled demo database); or a PostgreSQL connection
                           URI or keyword string ("postgresql:" alone: libpq's
                           PG* environment), read in read-only transactions
      --statement-timeout DURATION
                           ends a query that runs longer (30s, 500ms, 2min;
                           on SQLite, the main query)
      --queries DIR        stored query catalog, one NAME.sql per query
                           (default: the bundled catalog)
      --layout FILE        report definition: parameters and layout (default:
                           the bundled dependentes.layout)

Parameters:
  -p, --param NAME=VALUE   sets a report parameter; repeatable, VALUE may be
                           empty; every value is checked against what the
                           parameter accepts before anything runs
  -i, --ask                asks every parameter on the terminal, as the
                           report's dialog, with the module's checks
      --no-dialog          prints with the values as given, without the
                           module's parameter checks
      --date-format FMT    short date format of the run (default: dd/mm/yyyy)
      --list-params        lists the report's parameters: the value this run
                           would use, the caption and what each accepts

Output:
  -f, --format FORMAT      text (default): the report as pages of text;
                           pdf: the same pages as a PDF document (the default
                           when the --output FILE ends in .pdf);
                           trace: one JSON line per call the module makes
  -o, --output FILE        writes there instead of standard output; the file
                           appears only when the run ends without failing
      --page-lines N       lines per page of the text and PDF formats
                           (default: 66)
      --paper SIZE         PDF paper: a4 or letter (default: the layout's)
      --orientation O      PDF orientation: landscape or portrait (default:
                           the layout's)

Progress:
  -q, --quiet              hides the progress display (shown on stderr when it
                           is a terminal and the report does not go there)
      --timings            prints the time of each phase of the run on stderr

  -V, --version            prints rwprint's version and the report module's
                           (status 1 when the module cannot load)
  -h, --help               prints this help

Exit status: 0 printed, stopped by the user or nothing matched the selection;
1 the report failed; 2 a usage error, a parameter value that does not fit, or
a parameter dialog error or cancellation (Ctrl-D); 130 the --ask dialog
stopped with Ctrl-C.

Testing option: --stop-at N asks the module to stop at the progress call whose
current value is N, as Ctrl-C would.

More: runner/README.md in the sources, installed as
share/doc/morvalde/rwprint.md (the bundled report's files, the queries, the
layout language and the trace format).
)";
}

}  // namespace runner
