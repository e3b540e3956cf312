// rwprint handed bad input: every case ends with exit status 1 or 2 and one
// line on stderr naming the culprit, and leaves every file as it was: the
// database, the catalog and an earlier output file keep their bytes and
// times, and no temporary or journal file is left behind. Also the safety
// of names and values that come from the data, and of the database itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/exceptions.h"
#include "runner/query_catalog.h"
#include "tests/runner/runner_test_support.h"
#include "tests/runner/rwprint_fixture.h"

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

// `text` with every "{dir}" replaced by the folder's path.
std::string Expand(const std::string& text, const ReportFolder& folder) {
  std::string result = text;
  const std::string placeholder = "{dir}";
  for (std::size_t at = result.find(placeholder); at != std::string::npos;
       at = result.find(placeholder, at)) {
    result.replace(at, placeholder.size(), folder.Path().string());
    at += folder.Path().string().size();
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

// The main query with column DataNasc replaced by `expression`.
std::string MainQueryWithBirthDate(const std::string& expression) {
  return "SELECT CodigoEmpresa, NomeEmpresa, CodigoEstab, NomeEstab, ClassifOrgan, DescrOrgan, "
         "CodigoFuncContr, NomeFunc, CodigoDepend, NomeDepend, " +
         expression +
         " AS DataNasc, Parentesco, Sexo, IdadeLimSalFam, FormaControleIR, IdadeLimIR, "
         "DataInicialDependPerIR, DataFinalDependPerIR FROM Dependente ORDER BY rowid";
}

const std::string kDeclared =
    "pDataEmissao, pIdadeInicial, pIdadeFinal, pQuebra, pNivelOrg, pQuebraPagina, poStep_1, "
    "pTipo, pSomenteSF, pSomenteIR";

struct BadInput {
  std::string name;
  // Spoils the fixture; may be empty.
  std::function<void(ReportFolder&)> prepare;
  // rwprint's arguments after the fixture's, "{dir}" standing for its folder.
  std::vector<std::string> arguments;
  int status;
  // The line on stderr after "rwprint: ", "{dir}" standing for the folder.
  std::string message;
  // The layout is read by the text format alone.
  bool text_only = false;
  // The text format's message where it differs: the layout is bound to the
  // main query's fields before the module runs.
  std::string text_message = "";
};

const std::vector<BadInput>& BadInputs() {
  static const std::vector<BadInput> cases = {
      // The database.
      {"a missing database",
       [](ReportFolder& f) { fs::remove(f.Database()); },
       {},
       1,
       "cannot open the database '{dir}/fixture.db': no such file"},
      {"an empty database",
       [](ReportFolder& f) { WriteFile(f.Database(), ""); },
       {},
       1,
       "cannot open the database '{dir}/fixture.db': the file is empty, not a SQLite database"},
      {"a database cut in half",
       [](ReportFolder& f) {
         std::string bytes = ReadFile(f.Database());
         WriteFile(f.Database(), bytes.substr(0, bytes.size() / 2));
       },
       {},
       1,
       "cannot open the database '{dir}/fixture.db': database disk image is malformed"},
      {"a database that is no SQLite file",
       [](ReportFolder& f) {
         WriteFile(f.Database(), std::string(4096, 'x') + "\nnot a database at all\n");
       },
       {},
       1,
       "cannot open the database '{dir}/fixture.db': file is not a database"},
      {"a folder as the database",
       {},
       {"--db", "{dir}/queries"},
       1,
       "cannot open the database '{dir}/queries': not a regular file"},
      {"a database without the main query's table",
       [](ReportFolder& f) { ExecuteSql(f.Database(), "DROP TABLE Dependente"); },
       {},
       1,
       "stored query 'Dependentes': no such table: Dependente"},

      // The catalog and its queries.
      {"a catalog that is not a folder",
       {},
       {"--queries", "{dir}/nowhere"},
       1,
       "the query catalog '{dir}/nowhere' is not a folder"},
      {"a catalog without the main query",
       [](ReportFolder& f) { fs::remove(f.Catalog() / "Dependentes.sql"); },
       {},
       1,
       "stored query 'Dependentes' is not in the catalog: no file {dir}/queries/Dependentes.sql"},
      {"a catalog without the org-chart lookup, grouped by org chart",
       [](ReportFolder& f) { fs::remove(f.Catalog() / "CalculoEvento19.sql"); },
       {"--param", "pQuebra=3"},
       1,
       "stored query 'CalculoEvento19' is not in the catalog: no file "
       "{dir}/queries/CalculoEvento19.sql",
       true},
      {"a main query with a syntax error",
       [](ReportFolder& f) {
         WriteFile(f.Catalog() / "Dependentes.sql", "SELEC * FROM Dependente");
       },
       {},
       1,
       "stored query 'Dependentes': near \"SELEC\": syntax error"},
      {"a lookup with a syntax error",
       [](ReportFolder& f) {
         WriteFile(f.Catalog() / "CalculoEvento19.sql", "SELECT DescrOrgan FROM Organograma WHERE");
       },
       {},
       1,
       "stored query 'CalculoEvento19': incomplete input"},
      {"a main query of two statements",
       [](ReportFolder& f) {
         WriteFile(f.Catalog() / "Dependentes.sql",
                   "SELECT * FROM Dependente; DELETE FROM Dependente");
       },
       {},
       1,
       "stored query 'Dependentes' holds more than one SQL statement"},
      {"a main query without NomeDepend",
       [](ReportFolder& f) {
         WriteFile(f.Catalog() / "Dependentes.sql",
                   "SELECT CodigoEmpresa, NomeEmpresa, CodigoEstab, NomeEstab, ClassifOrgan, "
                   "DescrOrgan, CodigoFuncContr, NomeFunc, CodigoDepend, DataNasc, Parentesco, "
                   "Sexo, IdadeLimSalFam, FormaControleIR, IdadeLimIR, DataInicialDependPerIR, "
                   "DataFinalDependPerIR FROM Dependente");
       },
       {},
       1,
       "stored query 'Dependentes' lacks a field the report needs: NomeDepend"},
      {"a main query without three fields, named at once",
       [](ReportFolder& f) {
         WriteFile(f.Catalog() / "Dependentes.sql",
                   "SELECT CodigoEmpresa, NomeEmpresa, CodigoEstab, NomeEstab, ClassifOrgan, "
                   "DescrOrgan, CodigoFuncContr, NomeFunc, CodigoDepend, Parentesco, "
                   "IdadeLimSalFam, FormaControleIR, IdadeLimIR, DataInicialDependPerIR, "
                   "DataFinalDependPerIR FROM Dependente");
       },
       {},
       1,
       "stored query 'Dependentes' lacks 3 fields the report needs: NomeDepend, DataNasc, Sexo"},
      {"a main query with a parameter the report lacks",
       [](ReportFolder& f) {
         WriteFile(f.Catalog() / "Dependentes.sql", "SELECT * FROM Dependente WHERE :pEmpresa");
       },
       {},
       1,
       "stored query 'Dependentes' uses :pEmpresa, which its parameter list does not hold"},

      // Values that do not fit their columns.
      {"a birth date of 31/02/2020",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET DataNasc = '31/02/2020' WHERE rowid = 2");
       },
       {},
       1,
       "stored query 'Dependentes', column 'DataNasc', row 2: '31/02/2020' is not a date "
       "(YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS])"},
      {"a birth date of 'abc'",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET DataNasc = 'abc' WHERE rowid = 4");
       },
       {},
       1,
       "stored query 'Dependentes', column 'DataNasc', row 4: 'abc' is not a date "
       "(YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS])"},
      {"an impossible day in an income-tax date",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(),
                    "UPDATE Dependente SET DataFinalDependPerIR = '2023-02-29' WHERE rowid = 5");
       },
       {},
       1,
       "stored query 'Dependentes', column 'DataFinalDependPerIR', row 5: '2023-02-29' is not a "
       "date (YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS])"},
      {"a blob as a birth date",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET DataNasc = X'00FF' WHERE rowid = 2");
       },
       {},
       1,
       "stored query 'Dependentes', column 'DataNasc', row 2: X'00FF' is not a date "
       "(YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS])"},
      {"a text with a terminal escape in an integer column",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(),
                    "UPDATE Dependente SET Parentesco = 'um' || char(27) || '[2J' || char(0) "
                    "WHERE rowid = 1");
       },
       {},
       1,
       "stored query 'Dependentes', column 'Parentesco', row 1: a text 'um\\x1B[2J\\x00' is "
       "not an integer"},
      {"a long text in an integer column, cut between characters",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET Parentesco = '" + std::string(39, 'a') +
                                      "çãoção' WHERE rowid = 1");
       },
       {},
       1,
       "stored query 'Dependentes', column 'Parentesco', row 1: a text '" + std::string(39, 'a') +
           "...' is not an integer"},
      {"a text that is no date in an expression column",
       [](ReportFolder& f) {
         // The report declares DataNasc a date, whatever type the column has.
         WriteFile(f.Catalog() / "Dependentes.sql", MainQueryWithBirthDate("'1/3/2010'"));
       },
       {},
       1,
       "stored query 'Dependentes', column 'DataNasc', row 1: '1/3/2010' is not a date "
       "(YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS])"},
      {"a NULL birth date",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET DataNasc = NULL WHERE rowid = 3");
       },
       {},
       1,
       "stored query 'Dependentes', column 'DataNasc', row 3: NULL where the report needs a "
       "value"},
      {"a NULL dependent code",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET CodigoDepend = NULL WHERE rowid = 5");
       },
       {},
       1,
       "stored query 'Dependentes', column 'CodigoDepend', row 5: NULL where the report needs a "
       "value"},
      {"an employee code beyond 32 bits",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(),
                    "UPDATE Dependente SET CodigoFuncContr = 4294967396 WHERE rowid = 2");
       },
       {},
       1,
       "stored query 'Dependentes', column 'CodigoFuncContr', row 2: 4294967396 does not fit a "
       "32-bit integer"},
      {"an age limit below the 32-bit range",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET IdadeLimIR = -2147483649 WHERE rowid = 4");
       },
       {},
       1,
       "stored query 'Dependentes', column 'IdadeLimIR', row 4: -2147483649 does not fit a "
       "32-bit integer"},
      {"a stored query missing from the catalog, before anything prints",
       [](ReportFolder& f) { fs::remove(f.Catalog() / "CalculoEvento19.sql"); },
       {"--output", "/dev/stdout"},
       1,
       "stored query 'CalculoEvento19' is not in the catalog: no file "
       "{dir}/queries/CalculoEvento19.sql",
       true},
      {"a text in an integer column",
       [](ReportFolder& f) {
         ExecuteSql(f.Database(), "UPDATE Dependente SET Parentesco = 'filho' WHERE rowid = 3");
       },
       {},
       1,
       "stored query 'Dependentes', column 'Parentesco', row 3: a text 'filho' is not an "
       "integer"},

      // Parameters.
      {"pSomenteSF of 'abc'",
       {},
       {"--param", "pSomenteSF=abc"},
       1,
       "'abc' is not a valid integer value"},
      {"pSomenteSF of '1.0' without the dialog",
       {},
       {"--no-dialog", "--param", "pSomenteSF=1.0"},
       1,
       "'1.0' is not a valid integer value"},
      {"pSomenteSF empty", {}, {"--param", "pSomenteSF="}, 1, "'' is not a valid integer value"},
      {"pSomenteIR of 'x'", {}, {"--param", "pSomenteIR=x"}, 1, "'x' is not a valid integer value"},
      {"pSomenteIR of '2 ' without the dialog",
       {},
       {"--no-dialog", "--param", "pSomenteIR=2 "},
       1,
       "'2 ' is not a valid integer value"},
      {"a parameter name of 129 characters",
       {},
       {"--param", std::string(129, 'p') + "=1"},
       2,
       "the report has no parameter '" + std::string(129, 'p') + "' (it declares " + kDeclared +
           ")"},
      {"an unknown parameter",
       {},
       {"--param", "pEmpresa=1"},
       2,
       "the report has no parameter 'pEmpresa' (it declares " + kDeclared + ")"},
      {"a parameter without a value",
       {},
       {"--param", "pSomenteSF"},
       2,
       "--param needs NAME=VALUE, not 'pSomenteSF'"},

      // The layout.
      {"a layout showing a field that does not exist",
       [](ReportFolder& f) { WriteLayout(f, "{NomeDepend:<50.50}", "{NomeDependente:<50.50}"); },
       {"--layout", "{dir}/custom.layout"},
       1,
       "the layout's section 8 shows 'NomeDependente', which is no field of the main query, "
       "report parameter or layout object",
       true},
      {"a page header showing a field that does not exist",
       [](ReportFolder& f) { WriteLayout(f, "{NomeEmpresa:<121.121}", "{Empresa:<121.121}"); },
       {"--layout", "{dir}/custom.layout"},
       1,
       "the layout's page header shows 'Empresa', which is no field of the main query, report "
       "parameter or layout object",
       true},
      {"a layout with a placeholder left open",
       [](ReportFolder& f) { WriteLayout(f, "{Sexo}\"]", "{Sexo\"]"); },
       {"--layout", "{dir}/custom.layout"},
       1,
       "layout line \"{CodigoDepend:>18}  {NomeDepend:<50.50}  {DataNasc:<10}  "
       "{Parentesco:>10}  {Sexo\": a '{' without its '}'",
       true},
      {"a layout without the section of the employee",
       [](ReportFolder& f) {
         WriteLayout(f, "\"9\": [\"         Funcionário: {CodigoFuncContr} - {NomeFunc}\"],", "");
       },
       {"--layout", "{dir}/custom.layout"},
       1,
       "the layout has no section 9",
       true},
      {"a layout declaring a parameter name of 129 characters",
       [](ReportFolder& f) { WriteLayout(f, "\"pTipo\"", "\"" + std::string(129, 't') + "\""); },
       {"--layout", "{dir}/custom.layout"},
       1,
       "Report parameter name longer than 128 characters: '" + std::string(40, 't') + "...'"},
      {"a layout naming a main query outside the catalog",
       [](ReportFolder& f) {
         WriteLayout(f, "\"main_query\": \"Dependentes\"",
                     "\"main_query\": \"../queries/Dependentes\"");
       },
       {"--layout", "{dir}/custom.layout"},
       1,
       "refused stored query name '../queries/Dependentes': it holds a slash; a query name is a "
       "file name in the catalog"},
      {"a layout that is not JSON",
       [](ReportFolder& f) { WriteFile(f / "custom.layout", "{"); },
       {"--layout", "{dir}/custom.layout"},
       1,
       "report definition '{dir}/custom.layout': not valid JSON"},
      {"a folder as the layout",
       {},
       {"--layout", "{dir}/queries"},
       1,
       "cannot read the report definition '{dir}/queries': it is a folder"},
      {"a missing layout",
       {},
       {"--layout", "{dir}/none.layout"},
       1,
       "cannot read the report definition '{dir}/none.layout'"},

      // The output.
      {"an output in a folder that does not exist",
       {},
       {"--output", "{dir}/missing/report.txt"},
       1,
       "cannot write the output '{dir}/missing/report.txt': cannot create a file in "
       "{dir}/missing: No such file or directory"},
      {"an output under a regular file",
       {},
       {"--output", "{dir}/fixture.db/report.txt"},
       1,
       "cannot write the output '{dir}/fixture.db/report.txt': cannot create a file in "
       "{dir}/fixture.db: Not a directory"},
      {"an output that is a folder",
       {},
       {"--output", "{dir}/out"},
       1,
       "cannot write the output '{dir}/out': it is a folder"},
      {"a full disk",
       {},
       {"--output", "/dev/full"},
       1,
       "cannot write the output '/dev/full': No space left on device"},

      // The module.
      {"a module that is no library",
       {},
       {"--module", "{dir}/fixture.db"},
       1,
       "cannot load the report module '{dir}/fixture.db': {dir}/fixture.db: invalid ELF header"},
  };
  return cases;
}

TEST(BadInputTest, EndsWithOneLineAndLeavesEveryFileAsItWas) {
  for (const char* format : {"text", "trace"}) {
    for (const BadInput& c : BadInputs()) {
      if (c.text_only && std::string(format) != "text") continue;
      SCOPED_TRACE(c.name + ", " + format);
      ReportFolder folder;
      if (c.prepare) c.prepare(folder);
      std::vector<std::string> arguments = {"--format", format, "--output",
                                            folder.EarlierOutput().string()};
      for (const std::string& argument : c.arguments) arguments.push_back(Expand(argument, folder));
      const auto before = TreeState(folder.Path());

      ProgramRun run = RunProgram(RWPRINT, folder.Arguments(arguments));

      const std::string& message =
          std::string(format) == "text" && !c.text_message.empty() ? c.text_message : c.message;
      ExpectFailure(run, c.status, Expand(message, folder));
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(TreeState(folder.Path()), before)
          << "a file changed, appeared or went in the fixture's folder";
    }
  }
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
  runner_testing::TempDir dir;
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
  runner_testing::TempDir dir;
  WriteFile(dir / "secret.sql", "SELECT 'outside'");
  fs::create_directories(dir / "catalog");
  runner::QueryCatalog catalog(dir / "catalog");
  for (const char* name : {"../secret", "sub/q", "..\\secret", "a..b", ".."}) {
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
    RunProgram(RWPRINT, folder.Arguments(arguments));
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
