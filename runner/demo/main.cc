// rwdemo: writes the demo database the dependents report runs over.
//
//   rwdemo OUTPUT.db [--dependents N] [--seed S] [--denormalized] [--force]
//   rwdemo --db CONNECTION [--dependents N] [--seed S] [--force]
//
// OUTPUT.db is a SQLite file (sqlite_demo_writer.h); --db a PostgreSQL
// database, named as rwprint's --db names one (postgres_demo_writer.h). An
// existing file, or the demo tables of an earlier run, are replaced only
// with --force.
//
// Exit status: 0 written; 1 failure, one line on stderr; 2 bad arguments,
// the usage on stderr.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/exceptions.h"
#include "runner/data_source.h"
#include "runner/demo/demo_generator.h"
#include "runner/demo/postgres_demo_writer.h"
#include "runner/demo/sqlite_demo_writer.h"
#include "runner/option_reader.h"

namespace demo {
namespace {

using runner::UsageError;

constexpr const char* kUsage =
    "usage: rwdemo OUTPUT.db [--dependents N] [--seed S] [--denormalized] [--force]\n"
    "       rwdemo --db POSTGRESQL [--dependents N] [--seed S] [--force]\n"
    "  --dependents N  number of dependents (default 600, at most 100000000)\n"
    "  --seed S        seed of the generated data (default 20261231)\n"
    "  --denormalized  write one table with the report's columns instead of\n"
    "                  the normalized tables (SQLite only)\n"
    "  --db POSTGRESQL a PostgreSQL connection URI or keyword string, as\n"
    "                  rwprint's --db takes it\n"
    "  --force         replace an existing file, or the tables of an earlier demo\n";

// Once ParseArguments returns, exactly one of output and database is non-empty, and Main picks the
// writer by looking at database alone.
struct Options {
  std::string output;    // a SQLite file
  std::string database;  // a PostgreSQL connection
  GeneratorOptions generator;
  bool denormalized = false;
  bool force = false;
};

// Accepts plain decimal digits only. from_chars takes no sign for an unsigned type and skips no
// spaces, so "-1" and " 5" are both refused.
std::uint64_t ParseNumber(std::string_view option, std::string_view text, std::uint64_t max) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Each test catches a different input: "12x" parses as 12 but stops before the end of the text,
  // a number beyond 64 bits sets the error, and 100000001 dependents parses cleanly but exceeds
  // max.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max) {
    throw UsageError(std::string(option) + " expects a whole number from 0 to " +
                     std::to_string(max) + ", not '" + std::string(text) + "'");
  }
  return value;
}

// Returns nothing when help was asked for.
std::optional<Options> ParseArguments(std::span<const char* const> arguments) {
  Options options;
  bool have_output = false;
  runner::OptionReader reader(arguments);
  while (reader.Next()) {
    if (!reader.IsOption()) {
      // A flag records the output because an empty argument also counts as one; testing
      // options.output would let a second name slip in after it.
      if (have_output) {
        throw UsageError("more than one output file: '" + options.output + "' and '" +
                         std::string(reader.Positional()) + "'");
      }
      options.output = reader.Positional();
      have_output = true;
      continue;
    }
    std::string_view name = reader.Name();
    if (name == "--help") {
      // Help ends the parse at once: later arguments are never looked at, while a mistake in an
      // earlier one has already thrown.
      return std::nullopt;
    } else if (name == "--dependents") {
      options.generator.dependents = ParseNumber(name, reader.Value(), kMaxDependents);
    } else if (name == "--seed") {
      // With the largest 64-bit value as the limit, every seed that fits is accepted and only
      // from_chars's overflow error refuses a longer number.
      options.generator.seed = ParseNumber(name, reader.Value(), UINT64_MAX);
    } else if (name == "--denormalized") {
      reader.Flag();
      options.denormalized = true;
    } else if (name == "--force") {
      reader.Flag();
      options.force = true;
    } else if (name == "--db") {
      options.database = reader.Value();
      if (!runner::IsPostgresConnection(options.database)) {
        throw UsageError("--db takes a PostgreSQL connection, not '" + options.database +
                         "' (a SQLite file is named without --db)");
      }
    } else {
      reader.Unknown();
    }
  }
  // Rules that involve several options wait until all arguments are read, so that "--denormalized
  // --db X" and "--db X --denormalized" fail alike.
  if (!options.database.empty()) {
    if (have_output) throw UsageError("give an output file or --db, not both");
    if (options.denormalized) throw UsageError("--denormalized writes SQLite files only");
    return options;
  }
  // An empty output name passed the loop as a positional and is refused here, together with none
  // at all.
  if (!have_output || options.output.empty()) throw UsageError("no output file");
  return options;
}

// The two try blocks separate the exit statuses: a UsageError from parsing gives 2 with the usage,
// a failure while writing gives 1 with its message alone.
int Main(int argc, char** argv) {
  std::optional<Options> options;
  try {
    options = ParseArguments(std::span<const char* const>(argv + 1, argc - 1));
  } catch (const UsageError& error) {
    std::fprintf(stderr, "rwdemo: %s\n%s", error.Message().c_str(), kUsage);
    return 2;
  }
  // Requested help goes to stdout with status 0, unlike the usage after a mistake, which goes to
  // stderr.
  if (!options) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    const bool postgres = !options->database.empty();
    Totals totals = postgres
                        ? WritePostgresDemo(options->database, options->generator, options->force)
                        : WriteSqliteDemo(options->output, options->generator,
                                          options->denormalized, options->force);
    // Reached only after the writer has returned, so the counts describe finished work. The casts
    // are needed because std::uint64_t may be unsigned long, which %llu does not match.
    std::printf("rwdemo: wrote %s: %llu companies, %llu employees, %llu dependents%s\n",
                postgres ? "the database" : options->output.c_str(),
                static_cast<unsigned long long>(totals.companies),
                static_cast<unsigned long long>(totals.employees),
                static_cast<unsigned long long>(totals.dependents),
                options->denormalized ? " (denormalized)" : "");
    return 0;
  } catch (const host::Exception& error) {
    std::string message = error.Message();
    // Line breaks turn into spaces to keep the failure on one line of stderr: "a\nb" is printed as
    // "a b".
    for (char& c : message) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    std::fprintf(stderr, "rwdemo: %s\n", message.c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "rwdemo: %s\n", error.what());
    return 1;
  }
}

}  // namespace
}  // namespace demo

int main(int argc, char** argv) { return demo::Main(argc, argv); }
