// rwprint handed bad input: every case ends with exit status 1 or 2 and one
// line on stderr naming the culprit, and leaves every file as it was: the
// database, the catalog and an earlier output file keep their bytes and
// times, and no temporary or journal file is left behind. Also the safety
// of names and values that come from the data, and of the database itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/exceptions.h"
#include "runner/build_features.h"
#include "runner/query_catalog.h"
#include "tests/runner/runner_test_support.h"
#include "tests/runner/rwprint_fixture.h"
#include "tests/support/main_query.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using runner_testing::ExecuteSql;
using runner_testing::ExpectFailure;
using runner_testing::FileState;
using runner_testing::ProgramRun;
using runner_testing::ReadFile;
using runner_testing::ReportFolder;
using runner_testing::RunProgram;
using runner_testing::StateOf;
using runner_testing::TreeState;
using runner_testing::WriteFile;
using testing_support::MainQuerySelect;
using testing_support::TempDir;

// `text` with every "{dir}" replaced by the folder's path, with forward
// slashes on every platform.
std::string Expand(const std::string& text, const ReportFolder& folder) {
  std::string result = text;
  const std::string placeholder = "{dir}";
  const std::string path = folder.Path().generic_string();
  for (std::size_t at = result.find(placeholder); at != std::string::npos;
       at = result.find(placeholder, at)) {
    result.replace(at, placeholder.size(), path);
    at += path.size();
  }
  return result;
}

// The bundled layout with `from` replaced by `to`, written as {dir}/custom.layout.
void WriteLayout(const ReportFolder& folder, const std::string& from, const std::string& to) {
  std::string layout = ReadFile(BUNDLED_LAYOUT);
  std::size_t at = layout.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  layout.replace(at, from.size(), to);
  WriteFile(folder / "custom.layout", layout);
}

// The bundled layout with parameter `name` declared without a kind, so that
// any text reaches the module, written as {dir}/custom.layout.
void WriteLayoutWithTextParameter(const ReportFolder& folder, const std::string& name) {
  auto layout = nlohmann::ordered_json::parse(ReadFile(BUNDLED_LAYOUT), nullptr, true, true);
  for (auto& parameter : layout["parameters"]) {
    if (parameter["name"] != name) continue;
    for (const char* member : {"kind", "min", "max", "choices"}) parameter.erase(member);
  }
  WriteFile(folder / "custom.layout", layout.dump(1));
}

// The main query with column DataNasc replaced by `expression`.
std::string MainQueryWithBirthDate(const std::string& expression) {
  return MainQuerySelect("Dependente", {}, {{"DataNasc", expression}}) + " ORDER BY rowid";
}

const std::string kDeclared =
    "pDataEmissao, pIdadeInicial, pIdadeFinal, pQuebra, pNivelOrg, pQuebraPagina, poStep_1, "
    "pTipo, pSomenteSF, pSomenteIR";

struct BadInput {
  std::string name;
  int status;
  // The line on stderr after "rwprint: ", "{dir}" standing for the folder.
  std::string message;
  // Spoils the fixture; may be empty.
  std::function<void(ReportFolder&)> prepare = {};
  // rwprint's arguments after the fixture's, "{dir}" standing for its folder.
  std::vector<std::string> arguments = {};
};

// Cases of both formats.
const std::vector<BadInput>& BadInputs() {
  static const std::vector<BadInput> cases = {
      // The database.
      {"a missing database", 1, "cannot open the database '{dir}/fixture.db': no such file",
       [](ReportFolder& f) { fs::remove(f.Database()); }},
      {"an empty database", 1,
       "cannot open the database '{dir}/fixture.db': the file is empty, not a SQLite database",
       [](ReportFolder& f) { WriteFile(f.Database(), ""); }},
      {"a database cut in half", 1,
       "cannot open the database '{dir}/fixture.db': database disk image is malformed",
       [](ReportFolder& f) {
         std::string bytes = ReadFile(f.Database());
         WriteFile(f.Database(), bytes.substr(0, bytes.size() / 2));
       }},
      {"a database that is no SQLite file", 1,
       "cannot open the database '{dir}/fixture.db': file is not a database",
       [](ReportFolder& f) {
         WriteFile(f.Database(), std::string(4096, 'x') + "\nnot a database at all\n");
       }},
      {"a folder as the database",
       1,
       "cannot open the database '{dir}/queries': not a regular file",
       {},
       {"--db", "{dir}/queries"}},
      {"a database without the main query's table", 1,
       "stored query 'Dependentes': no such table: Dependente",
       [](ReportFolder& f) { ExecuteSql(f.Database(), "DROP TABLE Dependente"); }},

      // The catalog and its queries.
      {"a catalog that is not a folder",
       1,
       "the query catalog '{dir}/nowhere' is not a folder",
       {},
       {"--queries", "{dir}/nowhere"}},
      {"a catalog without the main query", 1,
       "stored query 'Dependentes' is not in the catalog: no file {dir}/queries/Dependentes.sql",
       [](ReportFolder& f) { fs::remove(f.Catalog() / "Dependentes.sql"); }},
      {"a main query with a syntax error", 1,
       "stored query 'Dependentes': near \"SELEC\": syntax error",
       [](ReportFolder& f) {
         WriteFile(f.Catalog() / "Dependentes.sql", "SELEC * FROM Dependente");
       }},
      {"a lookup with a syntax error", 1, "stored query 'CalculoEvento19': incomplete input",
       [](ReportFolder& f) {
         WriteFile(f.Catalog() / "CalculoEvento19.sql", "SELECT DescrOrgan FROM Organograma WHERE");
       }},
      {"a main query of two statements", 1,
       "stored query 'Dependentes' holds more than one SQL statement",
       [](ReportFolder& f) {
         WriteFile(f.Catalog() / "Dependentes.sql",
                   "SELECT * FROM Dependente; DELETE FROM Dependente");
       }},
      {"a main query with a parameter the report lacks", 1,
       "stored query 'Dependentes' uses :pEmpresa, which its parameter list does not hold",
       [](ReportFolder& f) {
         WriteFile(f.Catalog() / "Dependentes.sql", "SELECT * FROM Dependente WHERE :pEmpresa");
       }},

      // Values that do not fit their columns.
      {"a birth date of 31/02/2020", 1,
       "stored query 'Dependentes', column 'DataNasc', row 2: '31/02/2020' is not a date "
       "(YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS])",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET DataNasc = '31/02/2020' WHERE rowid = 2");
       }},
      {"a birth date of 'abc'", 1,
       "stored query 'Dependentes', column 'DataNasc', row 4: 'abc' is not a date "
       "(YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS])",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET DataNasc = 'abc' WHERE rowid = 4");
       }},
      {"an impossible day in an income-tax date", 1,
       "stored query 'Dependentes', column 'DataFinalDependPerIR', row 5: '2023-02-29' is not a "
       "date (YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS])",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(),
                    "UPDATE Dependente SET DataFinalDependPerIR = '2023-02-29' WHERE rowid = 5");
       }},
      {"a blob as a birth date", 1,
       "stored query 'Dependentes', column 'DataNasc', row 2: X'00FF' is not a date "
       "(YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS])",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET DataNasc = X'00FF' WHERE rowid = 2");
       }},
      {"a text with a terminal escape in an integer column", 1,
       "stored query 'Dependentes', column 'Parentesco', row 1: a text 'um\\x1B[2J\\x00' is "
       "not an integer",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(),
                    "UPDATE Dependente SET Parentesco = 'um' || char(27) || '[2J' || char(0) "
                    "WHERE rowid = 1");
       }},
      {"a long text in an integer column, cut between characters", 1,
       "stored query 'Dependentes', column 'Parentesco', row 1: a text '" + std::string(39, 'a') +
           "...' is not an integer",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET Parentesco = '" + std::string(39, 'a') +
                                      "çãoção' WHERE rowid = 1");
       }},
      {"a text that is no date in an expression column", 1,
       "stored query 'Dependentes', column 'DataNasc', row 1: '1/3/2010' is not a date "
       "(YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS])",
       [](ReportFolder& f) {
         // The report declares DataNasc a date, whatever type the column has.
         WriteFile(f.Catalog() / "Dependentes.sql", MainQueryWithBirthDate("'1/3/2010'"));
       }},
      {"a NULL birth date", 1,
       "stored query 'Dependentes', column 'DataNasc', row 3: NULL where the report needs a "
       "value",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET DataNasc = NULL WHERE rowid = 3");
       }},
      {"a NULL dependent code", 1,
       "stored query 'Dependentes', column 'CodigoDepend', row 5: NULL where the report needs a "
       "value",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET CodigoDepend = NULL WHERE rowid = 5");
       }},
      {"an employee code beyond 32 bits", 1,
       "stored query 'Dependentes', column 'CodigoFuncContr', row 2: 4294967396 does not fit a "
       "32-bit integer",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(),
                    "UPDATE Dependente SET CodigoFuncContr = 4294967396 WHERE rowid = 2");
       }},
      {"an age limit below the 32-bit range", 1,
       "stored query 'Dependentes', column 'IdadeLimIR', row 4: -2147483649 does not fit a "
       "32-bit integer",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET IdadeLimIR = -2147483649 WHERE rowid = 4");
       }},
      {"a main query without NomeDepend", 1,
       "stored query 'Dependentes' lacks a field the report needs: NomeDepend",
       [](ReportFolder& f) {
         WriteFile(f.Catalog() / "Dependentes.sql", MainQuerySelect("Dependente", {"NomeDepend"}));
       }},
      {"a main query without three fields, named at once", 1,
       "stored query 'Dependentes' lacks 3 fields the report needs: NomeDepend, DataNasc, Sexo",
       [](ReportFolder& f) {
         WriteFile(f.Catalog() / "Dependentes.sql",
                   MainQuerySelect("Dependente", {"NomeDepend", "DataNasc", "Sexo"}));
       }},
      {"a text in an integer column", 1,
       "stored query 'Dependentes', column 'Parentesco', row 3: a text 'filho' is not an "
       "integer",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET Parentesco = 'filho' WHERE rowid = 3");
       }},

      // Parameters the report declares without a kind reach the module as
      // they are, and its strict conversions refuse what is no integer.
      {"pSomenteSF of 'abc', declared as any text",
       1,
       "'abc' is not a valid integer value",
       [](ReportFolder& f) { WriteLayoutWithTextParameter(f, "pSomenteSF"); },
       {"--layout", "{dir}/custom.layout", "--param", "pSomenteSF=abc"}},
      {"pSomenteSF of '1.0' without the dialog, declared as any text",
       1,
       "'1.0' is not a valid integer value",
       [](ReportFolder& f) { WriteLayoutWithTextParameter(f, "pSomenteSF"); },
       {"--layout", "{dir}/custom.layout", "--no-dialog", "--param", "pSomenteSF=1.0"}},
      {"pSomenteSF empty, declared as any text",
       1,
       "'' is not a valid integer value",
       [](ReportFolder& f) { WriteLayoutWithTextParameter(f, "pSomenteSF"); },
       {"--layout", "{dir}/custom.layout", "--param", "pSomenteSF="}},
      {"pSomenteIR of '2 ' without the dialog, declared as any text",
       1,
       "'2 ' is not a valid integer value",
       [](ReportFolder& f) { WriteLayoutWithTextParameter(f, "pSomenteIR"); },
       {"--layout", "{dir}/custom.layout", "--no-dialog", "--param", "pSomenteIR=2 "}},

      // With the bundled kinds, the host refuses them before anything runs,
      // with or without the dialog (more in ParameterValueRefusals below).
      {"pSomenteSF of 'abc'",
       2,
       "pSomenteSF: 'abc' is not one of 0 (todos), 1 (sem os com direito), 2 (sem os sem "
       "direito)",
       {},
       {"--param", "pSomenteSF=abc"}},
      {"pSomenteIR of '2 ' without the dialog",
       2,
       "pSomenteIR: '2 ' is not one of 0 (todos), 1 (só dependentes de IR), 2 (sem os "
       "dependentes de IR)",
       {},
       {"--no-dialog", "--param", "pSomenteIR=2 "}},
      {"a bad value given twice, the later one good",
       2,
       "pTipo: '3' is not one of 1 (corrida), 2 (em colunas)",
       {},
       {"--param", "pQuebra=0", "--param", "pQuebra=1", "--param", "pTipo=3"}},
      {"--ask without a terminal",
       2,
       "--ask needs a terminal: standard input and standard error must be one",
       {},
       {"--ask"}},
      {"a parameter name of 129 characters",
       2,
       "the report has no parameter '" + std::string(129, 'p') + "' (it declares " + kDeclared +
           ")",
       {},
       {"--param", std::string(129, 'p') + "=1"}},
      {"an unknown parameter",
       2,
       "the report has no parameter 'pEmpresa' (it declares " + kDeclared + ")",
       {},
       {"--param", "pEmpresa=1"}},
      {"a parameter without a value",
       2,
       "--param needs NAME=VALUE, not 'pSomenteSF'",
       {},
       {"--param", "pSomenteSF"}},

      // The layout.
      {"a layout declaring a parameter name of 129 characters",
       1,
       "Report parameter name longer than 128 characters: '" + std::string(40, 't') + "...'",
       [](ReportFolder& f) { WriteLayout(f, "\"pTipo\"", "\"" + std::string(129, 't') + "\""); },
       {"--layout", "{dir}/custom.layout"}},
      {"a layout naming a main query outside the catalog",
       1,
       "refused stored query name '../queries/Dependentes': it holds a slash; a query name is a "
       "file name in the catalog",
       [](ReportFolder& f) {
         WriteLayout(f, "\"main_query\": \"Dependentes\"",
                     "\"main_query\": \"../queries/Dependentes\"");
       },
       {"--layout", "{dir}/custom.layout"}},
      {"a layout whose default does not fit its parameter",
       1,
       "report definition '{dir}/custom.layout': parameter \"pQuebra\" default '0' is not one of 1 "
       "(empresa), 2 (filial), 3 (organograma)",
       [](ReportFolder& f) {
         WriteLayout(f, "\"organograma\"},\n     \"default\": \"3\"",
                     "\"organograma\"},\n     \"default\": \"0\"");
       },
       {"--layout", "{dir}/custom.layout", "--param", "pQuebra=1"}},
      {"a layout with a parameter of an unknown kind",
       1,
       "report definition '{dir}/custom.layout': parameter \"pIdadeInicial\" has kind \"number\"; "
       "a kind is text, integer, date or choice",
       [](ReportFolder& f) { WriteLayout(f, "\"kind\": \"integer\"", "\"kind\": \"number\""); },
       {"--layout", "{dir}/custom.layout"}},
      {"a layout that is not JSON",
       1,
       "report definition '{dir}/custom.layout': not valid JSON",
       [](ReportFolder& f) { WriteFile(f / "custom.layout", "{"); },
       {"--layout", "{dir}/custom.layout"}},
      {"a folder as the layout",
       1,
       "cannot read the report definition '{dir}/queries': it is a folder",
       {},
       {"--layout", "{dir}/queries"}},
      {"a missing layout",
       1,
       "cannot read the report definition '{dir}/none.layout'",
       {},
       {"--layout", "{dir}/none.layout"}},
      {"a layout style that does not exist",
       1,
       "report definition '{dir}/custom.layout': the page header line 4 has the style "
       "'underline', which is none of plain, bold and rule",
       [](ReportFolder& f) { WriteLayout(f, "\"style\": \"rule\"", "\"style\": \"underline\""); },
       {"--layout", "{dir}/custom.layout"}},
      {"a layout paper size that does not exist",
       1,
       "report definition '{dir}/custom.layout': \"paper\" \"size\" is a4 or letter, not 'a3'",
       [](ReportFolder& f) { WriteLayout(f, "\"size\": \"a4\"", "\"size\": \"a3\""); },
       {"--layout", "{dir}/custom.layout"}},
      {"a layout paper margin beyond what a page has",
       1,
       "report definition '{dir}/custom.layout': \"paper\" \"margins_mm\" \"left\" must be a "
       "number of millimetres from 0 to 100",
       [](ReportFolder& f) { WriteLayout(f, "\"left\": 15", "\"left\": 150"); },
       {"--layout", "{dir}/custom.layout"}},

      // The output.
      {"an output in a folder that does not exist",
       1,
       "cannot write the output '{dir}/missing/report.txt': cannot create a file in "
       "{dir}/missing: No such file or directory",
       {},
       {"--output", "{dir}/missing/report.txt"}},
      {"an output under a regular file",
       1,
       "cannot write the output '{dir}/fixture.db/report.txt': cannot create a file in "
       "{dir}/fixture.db: Not a directory",
       {},
       {"--output", "{dir}/fixture.db/report.txt"}},
      {"an output that is a folder",
       1,
       "cannot write the output '{dir}/out': it is a folder",
       {},
       {"--output", "{dir}/out"}},
      {"a full disk",
       1,
       "cannot write the output '/dev/full': No space left on device",
       {},
       {"--output", "/dev/full"}},
      // An output that is one of the run's inputs, by whatever name.
      {"the database as the output",
       2,
       "--output '{dir}/fixture.db' is the database '{dir}/fixture.db'; rwprint does not write "
       "over what it reads",
       {},
       {"--output", "{dir}/fixture.db"}},
      {"the database through a symbolic link as the output",
       2,
       "--output '{dir}/link.db' is the database '{dir}/fixture.db'; rwprint does not write "
       "over what it reads",
       [](ReportFolder& f) { fs::create_symlink(f.Database(), f / "link.db"); },
       {"--output", "{dir}/link.db"}},
      {"the layout through a hard link as the output",
       2,
       "--output '{dir}/same.layout' is the report definition '{dir}/custom.layout'; rwprint "
       "does not write over what it reads",
       [](ReportFolder& f) {
         WriteFile(f / "custom.layout", ReadFile(BUNDLED_LAYOUT));
         fs::create_hard_link(f / "custom.layout", f / "same.layout");
       },
       {"--layout", "{dir}/custom.layout", "--output", "{dir}/same.layout"}},
      {"the database in other letters and separators as the output",
       2,
       "--output '{dir}\\FIXTURE.DB' is the database '{dir}/fixture.db'; rwprint does not "
       "write over what it reads",
       {},
       {"--output", "{dir}\\FIXTURE.DB"}},
      {"a stored query as the output",
       2,
       "--output '{dir}/queries/CalculoEvento19.sql' is the stored query "
       "'{dir}/queries/CalculoEvento19.sql'; rwprint does not write over what it reads",
       {},
       {"--output", "{dir}/queries/CalculoEvento19.sql"}},
      {"the module as the output",
       2,
       "--output '{dir}/module.lib' is the report module '{dir}/module.lib'; rwprint does not "
       "write over what it reads",
       [](ReportFolder& f) { fs::copy_file(MORVALDE_MODULE, f / "module.lib"); },
       {"--module", "{dir}/module.lib", "--output", "{dir}/module.lib"}},

      // The module.
      {"a module that is no library",
       1,
       "cannot load the report module '{dir}/fixture.db': {dir}/fixture.db: invalid ELF header",
       {},
       {"--module", "{dir}/fixture.db"}},
  };
  return cases;
}

// Cases of the formats that draw pages (text and PDF): they alone read the
// layout's lines, and bind them to the main query's fields before the module
// runs; a trace shows a failure's last line where the report goes.
const std::vector<BadInput>& TextOnlyBadInputs() {
  static const std::vector<BadInput> cases = {
      {"a catalog without the org-chart lookup, grouped by org chart",
       1,
       "stored query 'CalculoEvento19' is not in the catalog: no file "
       "{dir}/queries/CalculoEvento19.sql",
       [](ReportFolder& f) { fs::remove(f.Catalog() / "CalculoEvento19.sql"); },
       {"--param", "pQuebra=3"}},
      {"a stored query missing from the catalog, before anything prints",
       1,
       "stored query 'CalculoEvento19' is not in the catalog: no file "
       "{dir}/queries/CalculoEvento19.sql",
       [](ReportFolder& f) { fs::remove(f.Catalog() / "CalculoEvento19.sql"); },
       {"--output", "/dev/stdout"}},
      {"a layout showing a field that does not exist",
       1,
       "the layout's section 8 shows 'NomeDependente', which is no field of the main query, "
       "report parameter or layout object",
       [](ReportFolder& f) { WriteLayout(f, "{NomeDepend:<50.50}", "{NomeDependente:<50.50}"); },
       {"--layout", "{dir}/custom.layout"}},
      {"a page header showing a field that does not exist",
       1,
       "the layout's page header shows 'Empresa', which is no field of the main query, report "
       "parameter or layout object",
       [](ReportFolder& f) { WriteLayout(f, "{NomeEmpresa:<113.113}", "{Empresa:<113.113}"); },
       {"--layout", "{dir}/custom.layout"}},
      {"a layout with a placeholder left open",
       1,
       "layout line \"{CodigoDepend:>18}  {NomeDepend:<50.50}  {DataNasc:<10}  "
       "{Parentesco:>10}  {Sexo\": a '{' without its '}'",
       [](ReportFolder& f) { WriteLayout(f, "{Sexo}\"]", "{Sexo\"]"); },
       {"--layout", "{dir}/custom.layout"}},
      {"a layout without the section of the employee",
       1,
       "the layout has no section 9",
       [](ReportFolder& f) {
         WriteLayout(f,
                     "\"9\": {\"lines\": [\"         Funcionário: {CodigoFuncContr} - "
                     "{NomeFunc}\"],\n          \"keep_with_next\": true, \"group\": "
                     "{\"innermost\": true}},",
                     "");
       },
       {"--layout", "{dir}/custom.layout"}},
  };
  return cases;
}

const std::vector<BadInput>& PdfOnlyBadInputs() {
  static const std::vector<BadInput> cases = {
      {"a PDF font that is not installed",
       1,
       "the PDF font 'Morvalde Mono' is not installed",
       [](ReportFolder& f) {
         WriteLayout(f, "\"font\": \"DejaVu Sans Mono\"", "\"font\": \"Morvalde Mono\"");
       },
       {"--layout", "{dir}/custom.layout"}},
  };
  return cases;
}

// On Windows: the cases that need what only POSIX has (a full device,
// symbolic links, which wine lacks), and the messages that hold the
// system's own texts or a path it composed with its own separator.
const std::set<std::string> kPosixOnly = {"a full disk",
                                          "the database through a symbolic link as the output"};
// Elsewhere: another name of the same file only where names ignore letter
// case and take either separator.
const std::set<std::string> kWindowsOnly = {
    "the database in other letters and separators as the output"};
const std::map<std::string, std::string> kWindowsMessages = {
    {"a catalog without the main query",
     "stored query 'Dependentes' is not in the catalog: no file {dir}/queries\\Dependentes.sql"},
    {"a catalog without the org-chart lookup, grouped by org chart",
     "stored query 'CalculoEvento19' is not in the catalog: no file "
     "{dir}/queries\\CalculoEvento19.sql"},
    {"a stored query missing from the catalog, before anything prints",
     "stored query 'CalculoEvento19' is not in the catalog: no file "
     "{dir}/queries\\CalculoEvento19.sql"},
    {"an output in a folder that does not exist",
     "cannot write the output '{dir}/missing/report.txt': cannot create a file in "
     "{dir}/missing: Path not found"},
    {"an output under a regular file",
     "cannot write the output '{dir}/fixture.db/report.txt': cannot create a file in "
     "{dir}/fixture.db: Path not found"},
    {"a stored query as the output",
     "--output '{dir}/queries/CalculoEvento19.sql' is the stored query "
     "'{dir}/queries\\CalculoEvento19.sql'; rwprint does not write over what it reads"},
    {"a module that is no library",
     "cannot load the report module '{dir}/fixture.db': Bad EXE format for the file"},
};

// Runs rwprint on a fixture spoiled as `c` says, in `format`.
void ExpectFailsCleanly(const BadInput& c, const std::string& format) {
  if (runner_testing::kOnWindows && kPosixOnly.count(c.name) > 0) return;
  if (!runner_testing::kOnWindows && kWindowsOnly.count(c.name) > 0) return;
  SCOPED_TRACE(c.name + ", " + format);
  ReportFolder folder;
  if (c.prepare) c.prepare(folder);
  std::vector<std::string> arguments = {"--format", format, "--output",
                                        folder.EarlierOutput().string()};
  for (const std::string& argument : c.arguments) arguments.push_back(Expand(argument, folder));
  const auto before = TreeState(folder.Path());

  ProgramRun run = RunProgram(RWPRINT, folder.Arguments(arguments));

  std::string message = c.message;
  if (runner_testing::kOnWindows && kWindowsMessages.count(c.name) > 0) {
    message = kWindowsMessages.at(c.name);
  }
  ExpectFailure(run, c.status, Expand(message, folder));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(TreeState(folder.Path()), before)
      << "a file changed, appeared or went in the fixture's folder";
}

// Every parameter of the bundled report with each kind of value it refuses,
// and what it accepts.
struct Refusals {
  std::string name;
  std::string accepts;
  std::vector<std::string> values;
};
const std::vector<Refusals> kRefusals = {
    {"pDataEmissao",
     "a date (dd/mm/yyyy) from 01/01/1900 to 31/12/9999",
     {"31/02/2026", "32/01/2026", "29/02/2023", "hoje", "", "2026-12-01", "15/06/24", "31/12/1899",
      "01/01/0001", "15/06/2024 10:00"}},
    {"pIdadeInicial", "an integer from 0 to 150", {"abc", "1.5", "", "-1", "151", "99999999999"}},
    {"pIdadeFinal", "an integer from 0 to 150", {"abc", "1.5", "", "-1", "151", "2 "}},
    {"pQuebra",
     "one of 1 (empresa), 2 (filial), 3 (organograma)",
     {"0", "4", "9", "", "empresa", "01", " 1"}},
    {"pNivelOrg", "an integer from 0 to 9", {"-1", "10", "x", ""}},
    {"pQuebraPagina",
     "one of 0 (nunca), 1 (por empresa), 2 (por filial), 3 (por organograma)",
     {"7", "-1", "4", ""}},
    {"poStep_1", "one of 0 (por código), 1 (por nome)", {"2", "", "nome"}},
    {"pTipo", "one of 1 (corrida), 2 (em colunas)", {"0", "3", ""}},
    {"pSomenteSF",
     "one of 0 (todos), 1 (sem os com direito), 2 (sem os sem direito)",
     {"3", "-1", "1.0", ""}},
    {"pSomenteIR",
     "one of 0 (todos), 1 (só dependentes de IR), 2 (sem os dependentes de IR)",
     {"5", "x", ""}},
};

TEST(BadInputTest, ParameterValueRefusals) {
  for (const char* format : {"text", "trace"}) {
    for (const Refusals& parameter : kRefusals) {
      for (const std::string& value : parameter.values) {
        SCOPED_TRACE(parameter.name + "='" + value + "', " + format);
        ReportFolder folder;
        const auto before = TreeState(folder.Path());
        ProgramRun run = RunProgram(
            RWPRINT,
            folder.Arguments({"--format", format, "--output", folder.EarlierOutput().string(),
                              "--param", parameter.name + "=" + value}));
        ExpectFailure(run, 2, parameter.name + ": '" + value + "' is not " + parameter.accepts);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(TreeState(folder.Path()), before);
      }
    }
  }
}

TEST(BadInputTest, EndsWithOneLineAndLeavesEveryFileAsItWas) {
  const bool pdf = runner::kPdfRenderer.present;
  for (const char* format : {"text", "trace", "pdf"}) {
    if (std::string(format) == "pdf" && !pdf) continue;
    for (const BadInput& c : BadInputs()) ExpectFailsCleanly(c, format);
  }
  for (const BadInput& c : TextOnlyBadInputs()) {
    ExpectFailsCleanly(c, "text");
    if (pdf) ExpectFailsCleanly(c, "pdf");
  }
  if (pdf) {
    for (const BadInput& c : PdfOnlyBadInputs()) ExpectFailsCleanly(c, "pdf");
  }
}

// A build without an optional part refuses what needs it, before anything
// runs (the parts this build has are tested where they are used).
TEST(BadInputTest, APartLeftOutOfTheBuildIsAUsageError) {
  struct Case {
    const runner::BuildFeature& feature;
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {runner::kPdfRenderer,
       {"--output", "{dir}/out/report.pdf"},
       "this build has no PDF renderer (--format pdf); it is built with MORVALDE_WITH_PDF"},
      {runner::kPostgreSql,
       {"--db", "postgresql://localhost/folha"},
       "this build has no PostgreSQL data source (--db postgresql://...); it is built with "
       "MORVALDE_WITH_POSTGRESQL"},
  };
  int absent = 0;
  for (const Case& c : cases) {
    if (c.feature.present) continue;
    ++absent;
    SCOPED_TRACE(c.feature.what);
    ReportFolder folder;
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(Expand(argument, folder));
    const auto before = TreeState(folder.Path());
    ProgramRun run = RunProgram(RWPRINT, folder.Arguments(arguments));
    ExpectFailure(run, 2, c.message);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(TreeState(folder.Path()), before);
  }
  if (absent == 0) GTEST_SKIP() << "this build has every optional part";
}

// The fixture runs as it is: the cases above fail for their own fault.
TEST(BadInputTest, TheUnspoiledFixturePrints) {
  for (const char* format : {"text", "trace"}) {
    SCOPED_TRACE(format);
    ReportFolder folder;
    ProgramRun run = RunProgram(RWPRINT, folder.Arguments({"--format", format, "--output",
                                                           folder.EarlierOutput().string()}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string report = ReadFile(folder.EarlierOutput());
    EXPECT_NE(report.find("Organograma: 2.01.001 - Oficina Serra"), std::string::npos) << report;
  }
}

// The report declares the kinds of its fields: dates and integers that reach
// it as texts or without a declared type print as the plain columns do.
TEST(BadInputTest, DeclaredKindsReadExpressionColumns) {
  ReportFolder plain;
  ProgramRun expected = RunProgram(RWPRINT, plain.Arguments({"--format", "trace"}));
  ASSERT_EQ(expected.status, 0) << expected.err;
  for (const char* expression : {"DataNasc || ''", "date(DataNasc)", "CAST(DataNasc AS TEXT)"}) {
    SCOPED_TRACE(expression);
    ReportFolder folder;
    WriteFile(folder.Catalog() / "Dependentes.sql", MainQueryWithBirthDate(expression));
    ProgramRun run = RunProgram(RWPRINT, folder.Arguments({"--format", "trace"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected.out);
  }
}

// --- Query names: a name never reaches a file outside the catalog. ---

TEST(QueryNameTest, EveryNameIsRefusedOrStaysInTheCatalog) {
  TempDir dir;
  fs::create_directories(dir / "catalog");
  WriteFile(dir / "secret.sql", "SELECT 'outside'");
  runner::QueryCatalog catalog(dir / "catalog");
  const std::vector<std::string> names = {"../secret",
                                          "..",
                                          "...",
                                          "a/../../secret",
                                          "/tmp/secret",
                                          "catalog/../../secret",
                                          "..\\secret",
                                          "\\\\server\\share\\q",
                                          "C:\\secret",
                                          "C:secret",
                                          "q/",
                                          "./q",
                                          ".q",
                                          std::string("q\0/../secret", 12),
                                          "%2e%2e%2fsecret",
                                          "q\xe2\x88\x95secret",
                                          "~",
                                          "~root",
                                          "$HOME",
                                          "q*",
                                          "Dependentes",
                                          "Calculo Evento 19",
                                          std::string(300, 'q')};
  for (const std::string& name : names) {
    SCOPED_TRACE("name '" + name + "'");
    fs::path file;
    try {
      file = catalog.FileOf(name);
    } catch (const host::EDatabaseError& error) {
      EXPECT_EQ(error.Message().rfind("refused stored query name '", 0), 0u) << error.Message();
      continue;
    }
    EXPECT_EQ(file.parent_path(), catalog.Folder()) << file;
    EXPECT_EQ(file.filename().string(), name + ".sql");
    EXPECT_EQ(file.lexically_normal().parent_path(), catalog.Folder()) << file;
  }
}

TEST(QueryNameTest, SeparatorsAndDotDotAreRefused) {
  TempDir dir;
  WriteFile(dir / "secret.sql", "SELECT 'outside'");
  fs::create_directories(dir / "catalog");
  runner::QueryCatalog catalog(dir / "catalog");
  for (const char* name : {"../secret", "sub/q", "..\\secret", "a..b", "..", "C:secret"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(catalog.FileOf(name), host::EDatabaseError);
    EXPECT_THROW(catalog.Text(name), host::EDatabaseError);
  }
}

// --- Values are bound, never spliced into SQL. ---

constexpr const char* kHostileClassification = "1'; DROP TABLE Organograma; --";

TEST(BoundValueTest, AClassificationWithAQuoteIsData) {
  ReportFolder folder;
  ExecuteSql(folder.Database(),
             "UPDATE Dependente SET ClassifOrgan = '1''; DROP TABLE Organograma; --' "
             "WHERE rowid = 2;"
             "UPDATE Organograma SET ClassifOrgan = '1''; DROP TABLE Organograma; --', "
             "DescrOrgan = 'Produção, com aspas' WHERE ClassifOrgan = '1.02'");
  const FileState database = StateOf(folder.Database());
  ProgramRun run = RunProgram(RWPRINT, folder.Arguments({}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The lookup found the unit by its classification: the description it
  // prints is the org chart's, not the main query's copy.
  EXPECT_NE(run.out.find(std::string("Organograma: ") + kHostileClassification +
                         " - Produção, com aspas"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(StateOf(folder.Database()), database);
}

TEST(BoundValueTest, AReportParameterWithAQuoteIsData) {
  // A layout that declares one parameter more, which the main query uses.
  ReportFolder folder;
  std::string layout = ReadFile(BUNDLED_LAYOUT);
  const std::string first = "\"parameters\": [";
  layout.insert(layout.find(first) + first.size(),
                "{\"name\": \"pClassif\", \"caption\": \"Classificação\", \"default\": \"\"},");
  WriteFile(folder / "custom.layout", layout);
  WriteFile(folder.Catalog() / "Dependentes.sql",
            "SELECT * FROM Dependente WHERE ClassifOrgan = :pClassif ORDER BY rowid");
  ExecuteSql(folder.Database(),
             "UPDATE Dependente SET ClassifOrgan = '1''; DROP TABLE Organograma; --' "
             "WHERE rowid = 2");

  ProgramRun run = RunProgram(
      RWPRINT, folder.Arguments({"--layout", (folder / "custom.layout").string(), "--param",
                                 std::string("pClassif=") + kHostileClassification}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Clara Lima"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Pedro Souza"), std::string::npos) << "only the matching row";

  // Spliced into the SQL, the value would end the text and start a
  // statement; bound, it matches nothing when no row holds it.
  run = RunProgram(RWPRINT, folder.Arguments({"--layout", (folder / "custom.layout").string(),
                                              "--param", "pClassif=x' OR '1'='1"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "rwprint: nothing matched the selection; the report has nothing to print\n");
}

// --- The database is only read. ---

TEST(ReadOnlyDatabaseTest, APrintingLeavesTheDatabaseAndItsFolderAsTheyWere) {
  ReportFolder folder;
  const auto before = TreeState(folder.Database().parent_path());
  const FileState database = StateOf(folder.Database());
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                    {"--format", "trace"},
                                                    {"--stop-at", "2"},
                                                    {"--param", "pSomenteSF=x"}}) {
    SCOPED_TRACE(arguments.empty() ? "text" : arguments[0] + " " + arguments[1]);
    ProgramRun run = RunProgram(RWPRINT, folder.Arguments(arguments));
    EXPECT_LT(run.status, 128) << "ended by signal " << run.status - 128 << "; stderr: " << run.err;
    EXPECT_EQ(StateOf(folder.Database()), database);
    EXPECT_EQ(TreeState(folder.Database().parent_path()), before);
  }
}

TEST(ReadOnlyDatabaseTest, AMissingDatabaseIsNotCreated) {
  ReportFolder folder;
  const fs::path missing = folder / "new.db";
  ProgramRun run = RunProgram(RWPRINT, folder.Arguments({"--db", missing.string()}));
  ExpectFailure(run, 1, "cannot open the database '" + missing.string() + "': no such file");
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(fs::exists(missing.string() + "-journal"));
}

TEST(ReadOnlyDatabaseTest, StoredQueriesThatWriteFail) {
  ReportFolder folder;
  struct Case {
    std::string sql;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"UPDATE Dependente SET NomeDepend = 'x'",
       "stored query 'Dependentes' would write; a stored query may only read"},
      {"PRAGMA user_version = 7",
       "stored query 'Dependentes' would write; a stored query may only read"},
      // Allowed on a read-only connection, it would create a database file.
      {"VACUUM INTO '" + (folder / "copy.db").string() + "'",
       "stored query 'Dependentes' would write; a stored query may only read"},
      {"ATTACH '" + (folder / "attached.db").string() + "' AS other",
       "stored query 'Dependentes': unable to open database: " + (folder / "attached.db").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    WriteFile(folder.Catalog() / "Dependentes.sql", c.sql);
    const auto before = TreeState(folder.Path());
    ProgramRun run = RunProgram(RWPRINT, folder.Arguments({}));
    ExpectFailure(run, 1, c.message);
    EXPECT_EQ(TreeState(folder.Path()), before);
  }
}

}  // namespace
