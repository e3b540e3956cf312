/*
 * Runs argument lists through ParseCommandLine and checks the Options it returns, the UsageError
 * it throws for input it cannot use, and the text from HelpText. A repeated option replaces its
 * earlier value, while params accumulate in order. The output format depends on both the format
 * option and the output path, and an explicit format wins wherever it stands.
 */
#include "runner/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/expect_error.h"

namespace runner {
namespace {

using testing::HasSubstr;
using testing_support::MessageOf;

// The list holds no program name, so its first element is already an option. The span only borrows
// the vector's storage, which lives until the call returns.
Options Parse(const std::vector<const char*>& arguments) {
  return ParseCommandLine(std::span<const char* const>(arguments.data(), arguments.size()));
}

TEST(CommandLine, DefaultsWithoutArguments) {
  Options options = Parse({});
  EXPECT_EQ(options.format, OutputFormat::kText);
  EXPECT_EQ(options.page_lines, 66);
  EXPECT_EQ(options.date_format, "dd/mm/yyyy");
  EXPECT_TRUE(options.module_path.empty());
  EXPECT_TRUE(options.output_path.empty());
  EXPECT_FALSE(options.no_dialog);
  // Unset must differ from every number, since even -3 is accepted as a value.
  EXPECT_FALSE(options.stop_at.has_value());
}

TEST(CommandLine, ReadsEveryOptionInBothForms) {
  // Values given as the next argument and values after an equals sign are mixed with flags, so a
  // parser that consumed one argument too many or too few would misread what follows.
  Options options =
      Parse({"--module", "m.so", "--db=d.db", "--queries", "q", "--layout=l", "--output", "o.txt",
             "--format=trace", "--no-dialog", "--quiet", "--date-format", "yyyy-mm-dd",
             "--page-lines=20", "--stop-at", "7", "--timings"});
  EXPECT_EQ(options.module_path, "m.so");
  EXPECT_EQ(options.database_path, "d.db");
  EXPECT_EQ(options.queries_path, "q");
  EXPECT_EQ(options.layout_path, "l");
  EXPECT_EQ(options.output_path, "o.txt");
  EXPECT_EQ(options.format, OutputFormat::kTrace);
  EXPECT_TRUE(options.no_dialog);
  EXPECT_TRUE(options.quiet);
  EXPECT_TRUE(options.timings);
  EXPECT_EQ(options.date_format, "yyyy-mm-dd");
  EXPECT_EQ(options.page_lines, 20);
  EXPECT_EQ(options.stop_at, 7);
}

TEST(CommandLine, ParamsAccumulateInOrderAndMayBeEmpty) {
  // Each parameter is split at its first equals sign: pX=a=b gives the name pX and the value a=b.
  // In --param=pCabecalho= the option's own equals sign comes off first, leaving a name with an
  // empty value.
  Options options = Parse({"--param", "pTipo=1", "--param=pCabecalho=", "--param", "pX=a=b"});
  ASSERT_EQ(options.params.size(), 3u);
  EXPECT_EQ(options.params[0].name, "pTipo");
  EXPECT_EQ(options.params[0].value, "1");
  EXPECT_EQ(options.params[1].name, "pCabecalho");
  EXPECT_EQ(options.params[1].value, "");
  EXPECT_EQ(options.params[2].name, "pX");
  EXPECT_EQ(options.params[2].value, "a=b");
}

TEST(CommandLine, AnOutputEndingInPdfSelectsPdfUnlessTheFormatIsGiven) {
  struct Case {
    std::vector<const char*> arguments;
    OutputFormat format;
  };
  // The ending is matched without regard to case and only at the very end, so listagem.pdf.txt
  // stays text. A bare pdf has no dot before it and stays text too.
  const std::vector<Case> cases = {
      {{"--output", "listagem.pdf"}, OutputFormat::kPdf},
      {{"-o", "listagem.pdf"}, OutputFormat::kPdf},
      {{"-o", "listagem.pdf", "-f", "text"}, OutputFormat::kText},
      {{"--output", "LISTAGEM.PDF"}, OutputFormat::kPdf},
      {{"--output", "listagem.pdf.txt"}, OutputFormat::kText},
      {{"--output", "pdf"}, OutputFormat::kText},
      {{"--format", "text", "--output", "listagem.pdf"}, OutputFormat::kText},
      {{"--output", "listagem.pdf", "--format", "trace"}, OutputFormat::kTrace},
      {{"--format", "pdf", "--output", "listagem.txt"}, OutputFormat::kPdf},
  };
  for (const Case& c : cases) {
    // Index 1 is valid because each case above has at least two arguments; a one-argument case
    // would need another label.
    EXPECT_EQ(Parse(c.arguments).format, c.format) << c.arguments[1] << " " << c.arguments.back();
  }
  Options paper = Parse({"--paper", "letter", "--orientation=portrait"});
  EXPECT_EQ(paper.paper, "letter");
  EXPECT_EQ(paper.orientation, "portrait");
}

TEST(CommandLine, ALaterOptionReplacesAnEarlierOne) {
  Options options = Parse({"--page-lines", "10", "--page-lines", "30"});
  EXPECT_EQ(options.page_lines, 30);
}

TEST(CommandLine, RefusesWhatItCannotUse) {
  struct Case {
    std::vector<const char*> arguments;
    std::string message_part;
  };
  // In -qx the q is accepted as a flag and the error names -x; in -qo nothing is left for o to
  // take. A missing value is reported under the form typed, as with -o, but a bad value under the
  // long name, so -f ps complains about --format. Durations must have a number and be greater than
  // zero.
  const std::vector<Case> cases = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"report.db"}, "unexpected argument 'report.db'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-qx"}, "unknown option '-x'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--"}, "unexpected argument '--'"},
      {{"-o"}, "-o needs a value"},
      {{"-qo"}, "-o needs a value"},
      {{"-f", "ps"}, "--format is text, pdf or trace, not 'ps'"},
      {{"-p", "pTipo"}, "--param needs NAME=VALUE, not 'pTipo'"},
      {{"--ask", "--no-dialog"}, "--ask and --no-dialog cannot be used together"},
      {{"--ask=yes"}, "--ask takes no value"},
      {{"--db"}, "--db needs a value"},
      {{"--db="}, "--db needs a non-empty path"},
      {{"--output", ""}, "--output needs a non-empty path"},
      {{"--format", "ps"}, "--format is text, pdf or trace, not 'ps'"},
      {{"--paper", "a3"}, "--paper is a4 or letter, not 'a3'"},
      {{"--orientation", "up"}, "--orientation is landscape or portrait, not 'up'"},
      {{"--page-lines", "0"}, "--page-lines must be at least 1"},
      {{"--page-lines", "ten"}, "--page-lines needs an integer, not 'ten'"},
      {{"--stop-at", "3x"}, "--stop-at needs an integer, not '3x'"},
      {{"--param", "pTipo"}, "--param needs NAME=VALUE, not 'pTipo'"},
      {{"--param", "=1"}, "--param needs a parameter name"},
      {{"--quiet=yes"}, "--quiet takes no value"},
      {{"--statement-timeout", "soon"},
       "--statement-timeout needs a duration such as 30s, 500ms or 2min, not 'soon'"},
      {{"--statement-timeout", "0"}, "not '0'"},
      {{"--statement-timeout", "-5s"}, "not '-5s'"},
      {{"--statement-timeout", "ms"}, "not 'ms'"},
  };
  for (const Case& c : cases) {
    // Some cases expect the same message, such as -f ps and --format ps, so the trace shows the
    // arguments to tell them apart.
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string(argument) + " ";
    SCOPED_TRACE("arguments: " + shown);
    // A substring is enough, which lets the later timeout cases check only the quoted input.
    EXPECT_THAT(MessageOf<UsageError>([&] { Parse(c.arguments); }), HasSubstr(c.message_part));
  }
}

TEST(CommandLine, ShortFormsOfTheCommonOptions) {
  // A short option takes its value from the next argument or from the rest of its own: in
  // -ppQuebra=2 the first p is the option and pQuebra=2 its value.
  Options options =
      Parse({"-h", "-V", "-q", "-i", "-o", "out.txt", "-ftrace", "-p", "pTipo=1", "-ppQuebra=2"});
  EXPECT_TRUE(options.show_help);
  EXPECT_TRUE(options.show_version);
  EXPECT_TRUE(options.quiet);
  EXPECT_TRUE(options.ask);
  EXPECT_EQ(options.output_path, "out.txt");
  EXPECT_EQ(options.format, OutputFormat::kTrace);
  ASSERT_EQ(options.params.size(), 2u);
  EXPECT_EQ(options.params[0].name, "pTipo");
  EXPECT_EQ(options.params[1].name, "pQuebra");
  EXPECT_EQ(options.params[1].value, "2");

  // Flags grouped behind one dash; a value letter takes the rest.
  options = Parse({"-qio", "x.txt"});
  EXPECT_TRUE(options.quiet);
  EXPECT_TRUE(options.ask);
  // Nothing follows the o in -qio, so its value is the next argument; in -qox.txt below, it is the
  // remainder, x.txt.
  EXPECT_EQ(options.output_path, "x.txt");
  options = Parse({"-qox.txt"});
  EXPECT_EQ(options.output_path, "x.txt");
  // A value that starts with a dash is still the value.
  options = Parse({"-o", "-report.txt", "--stop-at", "-3"});
  EXPECT_EQ(options.output_path, "-report.txt");
  EXPECT_EQ(options.stop_at, -3);
}

TEST(CommandLine, StatementTimeoutsTakeTheirUnit) {
  // Expected values are in milliseconds: 2min is 2 * 60 * 1000 = 120000. A number without a unit
  // counts as seconds, so 1.5 gives 1500, and fractions are allowed.
  const std::vector<std::pair<const char*, long long>> cases = {
      {"30s", 30000}, {"500ms", 500}, {"2min", 120000}, {"1.5", 1500}, {"0.25s", 250}};
  for (const auto& [text, ms] : cases) {
    Options options = Parse({"--statement-timeout", text});
    ASSERT_TRUE(options.statement_timeout.has_value()) << text;
    EXPECT_EQ(options.statement_timeout->count(), ms) << text;
  }
  // No timeout is expressed by an empty optional, not by zero, which the parser refuses.
  EXPECT_FALSE(Parse({}).statement_timeout.has_value());
}

TEST(CommandLine, HelpListsEveryOptionAndEndsWithWhereToReadMore) {
  std::string help = HelpText();
  for (const char* option :
       {"--module", "--db", "--queries", "--layout", "-p, --param", "-i, --ask", "--no-dialog",
        "--date-format", "--list-params", "-f, --format", "-o, --output", "--page-lines",
        "-q, --quiet", "--timings", "--statement-timeout", "-V, --version", "-h, --help", "--paper",
        "--orientation"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // --stop-at is for tests: only in a note after the main list.
  std::size_t note = help.find("Testing option: --stop-at N");
  ASSERT_NE(note, std::string::npos);
  // find returns the first occurrence, so this equality also proves that --stop-at is not
  // mentioned anywhere before the note.
  EXPECT_EQ(help.find("--stop-at"), note + std::string("Testing option: ").size());
  // If the exit status heading were missing, find would return npos, the largest size_t, and this
  // check would fail as well.
  EXPECT_GT(note, help.find("Exit status:"));
  std::size_t more = help.rfind("\n\nMore: ");
  ASSERT_NE(more, std::string::npos);
  // Searching from the last More: paragraph means a mention of the README earlier in the help does
  // not count.
  EXPECT_NE(help.find("runner/README.md", more), std::string::npos);
}

}  // namespace
}  // namespace runner
