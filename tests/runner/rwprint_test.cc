// End-to-end runs of the built rwprint with the built report module, over
// small SQLite fixtures with their own catalog.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "report/morvalde.h"
#include "runner/system/paths.h"
#include "runner/version.h"
#include "tests/runner/runner_test_support.h"
#include "tests/runner/rwprint_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/main_query.h"

namespace {

namespace fs = std::filesystem;
using runner_testing::ExecuteSql;
using runner_testing::FolderEntries;
using runner_testing::Lines;
using runner_testing::ProgramRun;
using runner_testing::ReadFile;
using runner_testing::ReportFolder;
using runner_testing::WriteFile;
using testing_support::MainQuerySelect;

// Two companies: the first with two establishments and, in the head office,
// two org-chart units; the second with one unit. Maria Souza, 34 on the
// issue date, is beyond the age range of the runs below. Rows are stored out
// of order: the report sorts them.
constexpr const char* kData = R"(
CREATE TABLE Organograma (
  CodigoEmpresa INTEGER, CodigoEstab INTEGER, ClassifOrgan TEXT, DescrOrgan TEXT);
INSERT INTO Organograma VALUES
  (1, 1, '1.01', 'Administração'), (1, 1, '1.02', 'Produção'),
  (1, 2, '1.01', 'Vendas Sul'), (2, 1, '1.01', 'Administração Serra');
INSERT INTO Dependente VALUES
  (2, 'Serra Comércio S.A.', 1, 'Matriz Serra', '1.01', 'Administração Serra', 100,
   'Elisa Ramos', 4, 'Gabriela Ramos', '2012-02-29', 11, 'F', 14, 1, 21, NULL, NULL),
  (1, 'Morvalde Indústria Ltda', 2, 'Filial Sul', '1.01', 'Vendas Sul', 200,
   'Carlos Dias', 1, 'Davi Dias', '2015-12-24', 1, 'M', 14, 1, 21, NULL, NULL),
  (1, 'Morvalde Indústria Ltda', 1, 'Matriz', '1.02', 'Produção', 101,
   'Bruno Lima', 1, 'Clara Lima', '2020-07-10', 1, 'F', 14, 1, 21, NULL, NULL),
  (1, 'Morvalde Indústria Ltda', 1, 'Matriz', '1.01', 'Administração', 100,
   'Ana Souza', 2, 'Maria Souza', '1990-01-01', 3, 'F', 14, 1, 21, NULL, NULL),
  (2, 'Serra Comércio S.A.', 1, 'Matriz Serra', '1.01', 'Administração Serra', 100,
   'Elisa Ramos', 3, 'Fábio Ramos', '2005-05-05', 4, 'M', 14, 1, 21, NULL, NULL),
  (1, 'Morvalde Indústria Ltda', 1, 'Matriz', '1.01', 'Administração', 100,
   'Ana Souza', 1, 'Pedro Souza', '2010-03-01', 1, 'M', 14, 1, 21, NULL, NULL);
)";

// Each test gets its own object, and with it a fresh folder, database and catalog, so a test may
// change or delete them without affecting the next. Most tests call Run and compare the status,
// standard error and output; those that must control every option call RunProgram directly.
class RwprintTest : public ::testing::Test {
 protected:
  // The print time in the page header, fixed.
  void SetUp() override {
    // The stamp is 14:05:09 in UTC; the header shows hours and minutes only.
    testing_support::SetEnvironment("SOURCE_DATE_EPOCH", "1718460309");  // 15/06/2024 14:05
  }

  // rwprint on the fixture, with the report's options fixed so that the run
  // does not depend on the day or on the bundled defaults.
  ProgramRun Run(const std::vector<std::string>& arguments) {
    // The given arguments come after the fixed ones, and a later option replaces an earlier one,
    // so a test names only what it changes.
    return runner_testing::RunProgram(RWPRINT, folder_.Arguments(arguments));
  }

  static std::string Expected(const std::string& name) {
    return ReadFile(fs::path(RUNNER_TEST_DATA) / name);
  }

  // Declared first because the three members below are initialized from it, in order of
  // declaration.
  ReportFolder folder_{kData};
  const fs::path dir_ = folder_.Path();
  const fs::path database_ = folder_.Database();
  const fs::path catalog_ = folder_.Catalog();
};

TEST_F(RwprintTest, TraceOfATwoCompanyOrgChartReport) {
  ProgramRun run = Run({"--format", "trace"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The whole trace is compared byte for byte, so a change in the order, grouping or text of the
  // report means updating the expected file as well.
  EXPECT_EQ(run.out, Expected("two_companies_org_chart.jsonl"));
}

TEST_F(RwprintTest, TextOfASmallReport) {
  ProgramRun run = Run({"--page-lines", "20"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, Expected("two_companies_org_chart.txt"));
}

// The pages of a text report.
std::vector<std::string> Pages(const std::string& text) {
  // A form feed separates pages and does not end the last one: n form feeds give n + 1 pages, and
  // an empty text gives one empty page.
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\f', start)) != std::string::npos; start = end + 1) {
    pages.push_back(text.substr(start, end - start));
  }
  pages.push_back(text.substr(start));
  return pages;
}

// Pages of eight lines hold two lines under the six of the page header:
// every group break falls at a page foot.
TEST_F(RwprintTest, ShortPagesKeepTheirCompanyTheirEmployeesAndTheirCount) {
  ProgramRun run = Run({"--page-lines", "8"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> pages = Pages(run.out);
  // Twelve pages for company 1 and six for company 2, the same counts the loop expects in the
  // headers.
  ASSERT_EQ(pages.size(), 18u);
  int page_in_run = 0;
  std::string company;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1) + ":\n" + pages[p]);
    std::vector<std::string> lines = Lines(pages[p]);
    // Six header lines and at least one line of content: a page with a header alone fails.
    ASSERT_GE(lines.size(), 7u);
    // "Empresa:    1 - Morvalde Indústria Ltda ... Página     3 de    12"
    std::string header = lines[0];
    // "Empresa: " takes nine bytes, so the four that follow are the right-aligned code, "   1" for
    // company 1. The text before them is ASCII, so byte offsets equal columns.
    std::string code = header.substr(9, 4);
    // The page number starts again at 1 when the company changes. `company` is empty at first, so
    // the first page also counts as 1.
    page_in_run = code == company ? page_in_run + 1 : 1;
    company = code;
    std::string count = company == "   1" ? "12" : "6";
    // Both numbers are right-aligned in five columns: page 3 of 12 is "    3 de    12", page 10
    // has one space less before it, and a total of 6 has one more.
    EXPECT_NE(header.find("Página " + std::string(page_in_run < 10 ? "    " : "   ") +
                          std::to_string(page_in_run) + " de    " + (count.size() == 1 ? " " : "") +
                          count),
              std::string::npos)
        << "page " << page_in_run << " of " << count;
    EXPECT_NE(lines[2].find("Impresso em 15/06/2024 14:05"), std::string::npos) << lines[2];
    for (const std::string& line : lines) {
      // A company's total is on a page headed by that company.
      if (line.rfind("Total da Empresa: ", 0) == 0) {
        // The label is 18 bytes long, so this takes the code up to the next space. The header's
        // code loses its padding for the comparison: in "   1" the last space is at 2, which
        // leaves "1". A code filling all four places has no space, and npos + 1 is 0, which keeps
        // it whole.
        EXPECT_EQ(line.substr(18, line.find(' ', 18) - 18),
                  code.substr(code.find_last_of(' ') + 1));
      }
    }
    // An employee line is never the last of a page: its first dependent
    // follows it on the same page.
    EXPECT_EQ(lines.back().find("Funcionário:"), std::string::npos);
  }
  // The pages with totals alone show which groups they continue.
  EXPECT_NE(pages[2].find("   Filial: 1 - Matriz (continuação)\n"
                          "      Total do Organograma: 1.01 - Administração"),
            std::string::npos)
      << pages[2];
}

// Names as other systems store them: decomposed (letters and combining marks
// apart) and with East Asian wide characters. The columns after a name stay
// where they are on every line: the name takes 50 display columns, is padded
// by columns and cut without splitting a character.
TEST_F(RwprintTest, NamesOfAnyFormKeepTheColumnsAfterThem) {
  const std::string decomposed = "Conc\u0327eic\u0327a\u0303o Lima";  // 14 columns
  const std::string wide = "\u5c71\u7530 \u592a\u90ce";               // 9 columns
  std::string too_wide = "a";                                         // 51 columns
  // One column for the "a" and two for each of the 25 wide characters make 51, one more than the
  // name's column holds.
  for (int i = 0; i < 25; ++i) too_wide += "\u5c71";
  ExecuteSql(database_, "UPDATE Dependente SET NomeDepend = '" + decomposed +
                            "' WHERE NomeDepend = 'Clara Lima';"
                            "UPDATE Dependente SET NomeDepend = '" +
                            wide +
                            "' WHERE NomeDepend = 'Davi Dias';"
                            "UPDATE Dependente SET NomeDepend = '" +
                            too_wide + "' WHERE NomeDepend = 'Pedro Souza'");
  ProgramRun run = Run({});
  ASSERT_EQ(run.status, 0) << run.err;
  // The three renamed dependents all have number 1 under their employee, so their lines share this
  // beginning.
  const std::string code = std::string(17, ' ') + "1  ";
  // The cut keeps 49 columns: a wide character does not fit the 50th.
  const std::string cut = too_wide.substr(0, too_wide.size() - 3) + " ";
  // The padding is 50 less the display width: 50 - 14 = 36 for the decomposed name and 50 - 9 = 41
  // for the wide one. The cut name is a + 24 wide characters, 49 columns, and one space; the last
  // character dropped above is three bytes in UTF-8.
  const std::vector<std::string> expected = {
      code + cut + "  01/03/2010           1  M",
      code + decomposed + std::string(36, ' ') + "  10/07/2020           1  F",
      code + wide + std::string(41, ' ') + "  24/12/2015           1  M",
  };
  for (const std::string& line : expected) {
    // The newlines on both sides make the match cover a whole line, so extra padding or a column
    // out of place fails.
    EXPECT_NE(run.out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << run.out;
  }
}

TEST_F(RwprintTest, ADialogErrorStopsTheRunBeforeAnythingPrints) {
  ProgramRun run =
      Run({"--format", "trace", "--param", "pIdadeInicial=11", "--param", "pIdadeFinal=10"});
  // A value refused by the dialog counts as a usage error, status 2, and not as a failed run,
  // status 1.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "rwprint: parameter pIdadeInicial: A Idade Inicial não pode ser superior que a "
            "Idade Final!\n");
  // The trace still records how the run ended, and its single line shows that no print call came
  // before the refusal.
  EXPECT_EQ(
      run.out,
      R"({"end":"dialog","param":"pIdadeInicial","message":"A Idade Inicial não pode ser superior que a Idade Final!"})"
      "\n");
}

TEST_F(RwprintTest, WithoutTheDialogTheStoredValuesPrint) {
  // No age check: with the range inverted, only dependents aged exactly the
  // final age are listed, and here there is none.
  ProgramRun run = Run({"--format", "trace", "--no-dialog", "--param", "pIdadeInicial=11",
                        "--param", "pIdadeFinal=10"});
  // On 15/06/2024 the dependents are 14, 3, 8, 12, 19 and 34 years old, so none is aged 10 and the
  // run ends as an abort, which is not a failure.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "{\"end\":\"abort\"}\n");
}

TEST_F(RwprintTest, AnUnknownParameterIsAUsageError) {
  ProgramRun run = Run({"--param", "pIdade=3"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("rwprint: the report has no parameter 'pIdade'"), std::string::npos)
      << run.err;
  // Even without a report, a text run prints nothing on standard output when its parameters are
  // refused.
  EXPECT_EQ(run.out, "");
}

TEST_F(RwprintTest, NothingMatchingIsASilentAbort) {
  ProgramRun run =
      Run({"--format", "trace", "--param", "pIdadeInicial=90", "--param", "pIdadeFinal=99"});
  // The oldest dependent is 34, so the range 90 to 99 selects no one. An empty selection still
  // exits with 0, and only the line on standard error tells it from a printed report.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "{\"end\":\"abort\"}\n");
  EXPECT_EQ(run.err, "rwprint: nothing matched the selection; the report has nothing to print\n");
}

TEST_F(RwprintTest, AFieldTheModuleNeedsIsMissing) {
  // Overwrites the catalog's main query for this test alone; the table keeps the column, so the
  // fault lies in the query.
  WriteFile(catalog_ / "Dependentes.sql", MainQuerySelect("Dependente", {"NomeDepend"}));
  ProgramRun run = Run({"--format", "trace"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "rwprint: stored query 'Dependentes' lacks a field the report needs: "
            "NomeDepend\n");
  // In trace format the error appears twice: as a message on standard error and as the closing
  // line of the trace. The text run of the next test leaves standard output empty.
  EXPECT_EQ(run.out,
            "{\"end\":\"error\",\"message\":\"stored query 'Dependentes' lacks a field the "
            "report needs: NomeDepend\"}\n");
}

TEST_F(RwprintTest, AFieldTheReportListsIsMissingBeforeTheLayoutIsChecked) {
  WriteFile(catalog_ / "Dependentes.sql", MainQuerySelect("Dependente", {"Sexo"}));
  ProgramRun run = Run({});
  EXPECT_EQ(run.status, 1);
  // The text run has a layout as well, and the message must still be the one about the query's
  // field, which is what fixes the order of the two checks.
  EXPECT_EQ(run.err, "rwprint: stored query 'Dependentes' lacks a field the report needs: Sexo\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(RwprintTest, AFailedRunLeavesAnEarlierOutputUntouched) {
  const fs::path output = folder_.EarlierOutput();
  // Taking the org-chart lookup out of the catalog makes the run fail while out/report.txt already
  // holds the earlier report.
  fs::remove(catalog_ / "CalculoEvento19.sql");
  ProgramRun run = Run({"--output", output.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("rwprint: stored query 'CalculoEvento19' is not in the catalog"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(output), "the earlier report\n");
  // The folder is listed as well as the file read, because an abandoned temporary file would leave
  // report.txt itself intact.
  EXPECT_EQ(FolderEntries(output.parent_path()), std::vector<std::string>{"report.txt"})
      << "no temporary file is left";
}

TEST_F(RwprintTest, ASuccessfulRunReplacesTheOutput) {
  fs::path output = dir_ / "report.jsonl";
  // The old content shows that the file is replaced as a whole: nothing of it may remain before or
  // after the new trace.
  WriteFile(output, "old\n");
  ProgramRun run = Run({"--format", "trace", "--output", output.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(output), Expected("two_companies_org_chart.jsonl"));
}

TEST_F(RwprintTest, ADeviceOutputIsWrittenStraight) {
  if (runner_testing::kOnWindows) {
    // NUL takes everything; no file of that name appears.
    ProgramRun run = Run({"--format", "trace", "--output", (dir_ / "NUL").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // These are the entries the fixture itself makes, so an extra one would be a file created by
    // the run.
    EXPECT_EQ(FolderEntries(dir_), (std::vector<std::string>{"fixture.db", "out", "queries"}));
    return;
  }
  ProgramRun run = Run({"--format", "trace", "--output", "/dev/stdout"});
  EXPECT_EQ(run.status, 0) << run.err;
  // /dev/stdout leads to the captured standard output, so the trace must arrive there exactly as
  // it does without --output.
  EXPECT_EQ(run.out, Expected("two_companies_org_chart.jsonl"));
}

TEST_F(RwprintTest, ADashOutputIsStandardOutput) {
  ProgramRun run = Run({"--format", "trace", "--output", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Expected("two_companies_org_chart.jsonl"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "-")) << "no file named '-'";
}

TEST_F(RwprintTest, PathsAreUtf8OnTheCommandLineAndInMessages) {
  // "relatório" and "Ação": a name outside ASCII (and outside any Windows
  // ANSI code page's guarantee) reaches the file system and comes back
  // in messages as it was typed.
  const std::string folder = dir_.generic_string() + "/A\xC3\xA7\xC3\xA3o";
  // The conversion goes through PathFromUtf8 because on Windows a path built from a narrow string
  // is read in the ANSI code page, which would name a different folder.
  fs::create_directories(runner::system::PathFromUtf8(folder));
  const std::string output = folder + "/relat\xC3\xB3rio.jsonl";
  ProgramRun run = Run({"--format", "trace", "--output", output});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(runner::system::PathFromUtf8(output)),
            Expected("two_companies_org_chart.jsonl"));
  // This --db replaces the fixture's database. The folder exists and only the file is missing, so
  // the message must carry the typed path back, accents included.
  run = Run({"--db", folder + "/nenhum.db"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "rwprint: cannot open the database '" + folder + "/nenhum.db': no such file\n");
}

TEST_F(RwprintTest, AWriteErrorIsAFailure) {
  if (runner_testing::kOnWindows) GTEST_SKIP() << "Windows has no device that is always full";
  // On Linux /dev/full opens normally and fails each write with ENOSPC, so this reaches the error
  // of writing and not that of opening.
  ProgramRun run = Run({"--output", "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("rwprint: cannot write the output '/dev/full': No space left on device"),
            std::string::npos)
      << run.err;
}

TEST_F(RwprintTest, AStopAtAProgressCallEndsTheReportWithWhatPrinted) {
  // The total is 5 and not 6 because Maria Souza, at 34, is outside the range 0 to 24 and is not
  // counted.
  ProgramRun run = Run({"--format", "trace", "--stop-at", "3"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "rwprint: stopped by the user at 3 of 5; the report holds what printed before the "
            "stop\n");
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 2u);
  // The last two lines belong to the stop: the progress call that returned true, then an end that
  // is still "ok", in keeping with status 0.
  EXPECT_EQ(lines[lines.size() - 2],
            R"({"call":"CSLShowProgress","current":3,"total":5,"result":true})");
  EXPECT_EQ(lines.back(), R"({"end":"ok"})");
  // Everything before the stop is the full report's beginning.
  std::vector<std::string> full = Lines(Expected("two_companies_org_chart.jsonl"));
  std::size_t before = lines.size() - 2;
  // The full trace must be strictly longer: this proves that the stop cut something off and keeps
  // the iterators below within range.
  ASSERT_GT(full.size(), before);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + before),
            std::vector<std::string>(full.begin(), full.begin() + before));
}

TEST_F(RwprintTest, AValueThatIsNoDateNamesColumnAndRow) {
  // The text has the form of a date, but February has no day 30, so a check of the pattern alone
  // would let it through.
  ExecuteSql(database_,
             "UPDATE Dependente SET DataNasc = '2015-02-30' WHERE NomeDepend = "
             "'Clara Lima'");
  ProgramRun run = Run({});
  EXPECT_EQ(run.status, 1);
  // Row 3 is the place in the query's result, in rowid order: Clara Lima is the third row
  // inserted, wherever the sorted report would print her.
  EXPECT_NE(run.err.find("rwprint: stored query 'Dependentes', column 'DataNasc', row 3: "
                         "'2015-02-30' is not a date"),
            std::string::npos)
      << run.err;
}

TEST_F(RwprintTest, DatabaseFaultsAreOneLineMessages) {
  struct Case {
    std::string database;
    std::string message;
  };
  WriteFile(dir_ / "empty.db", "");
  WriteFile(dir_ / "text.db", "just text, long enough to be read as a header of a file\n");
  // The first file is deliberately never created. The other two exist but hold no database, one
  // with no bytes at all and one with plain text where SQLite expects its header.
  const std::vector<Case> cases = {
      {(dir_ / "none.db").string(), "no such file"},
      {(dir_ / "empty.db").string(), "the file is empty"},
      {(dir_ / "text.db").string(), "file is not a database"},
  };
  for (const Case& c : cases) {
    // Run is not used here: the command line holds just the module, the database, the catalog and
    // --quiet, with no report parameter.
    ProgramRun run =
        runner_testing::RunProgram(RWPRINT, {"--module", MORVALDE_MODULE, "--db", c.database,
                                             "--queries", catalog_.string(), "--quiet"});
    EXPECT_EQ(run.status, 1) << c.database;
    // Only the empty file's message carries the extra words about SQLite, so they are added for
    // that case instead of being repeated in the table.
    EXPECT_EQ(run.err, "rwprint: cannot open the database '" + c.database + "': " + c.message +
                           (c.message == "the file is empty" ? ", not a SQLite database" : "") +
                           "\n");
  }
}

TEST_F(RwprintTest, VersionNamesRwprintThenTheModule) {
  // The versions come from the same constants the programs are built with, so a new version needs
  // no change here.
  const std::string expected = "rwprint " + std::string(runner::kVersion) + "\nmodule Morvalde " +
                               std::string(report::TMorvalde::kVersao) + "\n";
  for (const char* option : {"--version", "-V"}) {
    ProgramRun run = runner_testing::RunProgram(RWPRINT, {"--module", MORVALDE_MODULE, option});
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_EQ(run.out, expected) << option;
    EXPECT_EQ(run.err, "") << option;
  }
  // The bundled module, found beside rwprint.
  ProgramRun run = runner_testing::RunProgram(RWPRINT, {"--version"});
  EXPECT_EQ(run.out, expected);
}

TEST_F(RwprintTest, VersionSaysWhenTheModuleCannotLoad) {
  // Neither the layout nor the database is read: their absence does not
  // matter.
  WriteFile(dir_ / "libBroken.so", "not a library");
  const std::string module = (dir_ / "libBroken.so").string();
  ProgramRun run = runner_testing::RunProgram(
      RWPRINT, {"--module", module, "--layout", (dir_ / "none").string(), "--version"});
  // A module that cannot load makes the status 1, yet the reason is part of the version text on
  // standard output and standard error stays empty. The module's name, Broken, comes from the file
  // name without "lib" and ".so".
  EXPECT_EQ(run.status, 1);
  // The loader's own words.
  const std::string why =
      runner_testing::kOnWindows ? "Bad EXE format for the file" : module + ": file too short";
  EXPECT_EQ(run.out, "rwprint " + std::string(runner::kVersion) +
                         "\nmodule Broken: not loaded (cannot load the report module '" + module +
                         "': " + why + ")\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(RwprintTest, HelpInBothForms) {
  for (const char* option : {"--help", "-h"}) {
    // The bad option comes after the help option and must still be noticed, so the command line is
    // read to its end before help is printed.
    ProgramRun run = runner_testing::RunProgram(RWPRINT, {option, "--bogus-is-never-read"});
    EXPECT_EQ(run.status, 2) << "a bad option is still a usage error";
    run = runner_testing::RunProgram(RWPRINT, {option});
    EXPECT_EQ(run.status, 0);
    // rfind with position 0 can match only at the start of the text, so this tests a prefix
    // without searching the rest.
    EXPECT_EQ(run.out.rfind("Usage: rwprint [OPTION]...\n", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(RwprintTest, ListParamsShowsWhatEachAcceptsAndTheValuesOfTheRun) {
  // The parameters are given in three ways on purpose: the short option -p, a name in capitals,
  // and a number with a sign and a leading zero, which is listed as plain 7.
  ProgramRun run = Run({"--list-params", "-p", "pQuebra=2", "--param", "PIDADEFINAL=+07"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines = Lines(run.out);
  // The parameters checked below take three lines each: the value, the description and what is
  // accepted. At that rate 30 lines are ten parameters, so a new parameter changes this count.
  ASSERT_EQ(lines.size(), 30u) << run.out;
  // The first line of a parameter shows the value of this run, while "by default" shows the
  // module's own: pIdadeFinal is 7 here and its default remains 99.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 12),
            (std::vector<std::string>{
                "pDataEmissao=15/06/2024",
                "    Data de emissão (idades nesta data)",
                "    a date (dd/mm/yyyy) from 01/01/1900 to 31/12/9999; by default the day of the "
                "run",
                "pIdadeInicial=0",
                "    Idade inicial, em anos completos",
                "    an integer from 0 to 150",
                "pIdadeFinal=7",
                "    Idade final, em anos completos",
                "    an integer from 0 to 150; by default '99'",
                "pQuebra=2",
                "    Quebra",
                "    one of 1 (empresa), 2 (filial), 3 (organograma); by default '3'",
            }));
  EXPECT_EQ(lines.back(),
            "    one of 0 (todos), 1 (só dependentes de IR), 2 (sem os dependentes de IR)");
}

TEST_F(RwprintTest, ListParamsRefusesWhatARunWouldRefuse) {
  ProgramRun run = Run({"--list-params", "--param", "pTipo=3"});
  // Listing does not skip the check of the values: the refusal replaces the whole list, and
  // standard output stays empty.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "rwprint: pTipo: '3' is not one of 1 (corrida), 2 (em colunas)\n");
  EXPECT_EQ(run.out, "");
}

// Every parameter at the ends of what it accepts, and in forms that the
// host stores plainly (the page header shows the stored text).
TEST_F(RwprintTest, EveryParameterTakesTheValuesItAccepts) {
  struct Case {
    std::vector<std::string> params;
    std::string shown;  // a part of the report; empty: nothing matched is fine
  };
  // Values are normalized before they are shown: " 15/6/2024 " becomes 15/06/2024 and " 024"
  // becomes 24. With pNivelOrg=1 the unit is cut to "1", which has no row in Organograma, so the
  // total ends in "1 -" with no description; level 9 is deeper than any unit and leaves 1.01
  // whole.
  const std::vector<Case> cases = {
      {{"pDataEmissao= 15/6/2024 "}, "Emissão: 15/06/2024    Idades de 0 a 24 anos"},
      {{"pDataEmissao=01/01/1900"}, ""},
      {{"pDataEmissao=31/12/9999"}, ""},
      {{"pIdadeInicial=+0", "pIdadeFinal= 024"}, "Idades de 0 a 24 anos"},
      {{"pIdadeInicial=150", "pIdadeFinal=150"}, ""},
      {{"pIdadeFinal=150"}, "Idades de 0 a 150 anos"},
      {{"pQuebra=1"}, "Total da Empresa: 1"},
      {{"pQuebra=2"}, "Total da Filial: 2 - Filial Sul"},
      {{"pNivelOrg=1"}, "Total do Organograma[1]: 1 -\n"},
      {{"pNivelOrg=9"}, "Total do Organograma[9]: 1.01 - Administração\n"},
      {{"pQuebraPagina=0"}, "Total da Empresa: 2"},
      {{"pQuebraPagina=3"}, "Total da Empresa: 2"},
      {{"poStep_1=1"}, "Total da Empresa: 2"},
      {{"pTipo=1"}, "Pedro Souza - nascimento 01/03/2010"},
      {{"pSomenteSF=1"}, ""},
      {{"pSomenteSF=2"}, ""},
      {{"pSomenteIR=1"}, ""},
      {{"pSomenteIR=2"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments;
    std::string shown;
    for (const std::string& param : c.params) {
      // Each value needs its own --param before it. The pairs follow the fixture's fixed
      // parameters and so replace them.
      arguments.insert(arguments.end(), {"--param", param});
      shown += param + " ";
    }
    SCOPED_TRACE(shown);
    ProgramRun run = Run(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    // Some accepted values may select nobody, such as ages from 150 to 150. For those the case
    // asks only for status 0 and, at most, the message that nothing matched.
    if (c.shown.empty()) {
      EXPECT_TRUE(run.err.empty() || run.err ==
                                         "rwprint: nothing matched the selection; the "
                                         "report has nothing to print\n")
          << run.err;
    } else {
      EXPECT_EQ(run.err, "");
      EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
    }
  }
}

TEST_F(RwprintTest, UsageErrorsExitWithTwo) {
  // Three kinds of misuse: an unknown option, a date format without a year, and an argument that
  // belongs to no option. Only the first element spells out its type, since the list's element
  // type cannot be deduced from the nested braces.
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"--bogus"}, {"--date-format", "dd.mm"}, {"extra"}}) {
    ProgramRun run = runner_testing::RunProgram(RWPRINT, arguments);
    EXPECT_EQ(run.status, 2) << arguments[0];
    EXPECT_EQ(run.err.rfind("rwprint: ", 0), 0u) << run.err;
    // A usage error is one line, with no help text after it.
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  }
}

TEST_F(RwprintTest, APageTooShortForItsHeaderIsAUsageError) {
  // Six lines less the six of the header leave none for the report. The bundled layout is named so
  // that the header's height is known.
  ProgramRun run = Run({"--layout", BUNDLED_LAYOUT, "--page-lines", "6"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "rwprint: --page-lines 6 leaves no room under the page header of 6 lines\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(RwprintTest, TheDateFormatOfTheRunAppliesToParametersAndFields) {
  // The issue date is given again because the fixture writes it as 15/06/2024, which does not fit
  // the new format; the later --param replaces it.
  ProgramRun run = Run({"--date-format", "yyyy-mm-dd", "--param", "pDataEmissao=2024-06-15"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Emissão: 2024-06-15"), std::string::npos);
  // A date read from the database must follow the format too, not only the parameter shown in the
  // header.
  EXPECT_NE(run.out.find("2010-03-01"), std::string::npos) << "Pedro's birth date";
}

}  // namespace
