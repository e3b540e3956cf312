// End-to-end runs of the built rwprint with the built report module, over
// small SQLite fixtures with their own catalog.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/runner/runner_test_support.h"

namespace {

namespace fs = std::filesystem;
using runner_testing::ExecuteSql;
using runner_testing::FolderEntries;
using runner_testing::Lines;
using runner_testing::ProgramRun;
using runner_testing::ReadFile;
using runner_testing::TempDir;
using runner_testing::WriteFile;

// Two companies: the first with two establishments and, in the head office,
// two org-chart units; the second with one unit. Maria Souza, 34 on the
// issue date, is beyond the age range of the runs below. Rows are stored out
// of order: the report sorts them.
constexpr const char* kFixture = R"(
CREATE TABLE Dependente (
  CodigoEmpresa INTEGER, NomeEmpresa TEXT, CodigoEstab INTEGER, NomeEstab TEXT,
  ClassifOrgan TEXT, DescrOrgan TEXT, CodigoFuncContr INTEGER, NomeFunc TEXT,
  CodigoDepend INTEGER, NomeDepend TEXT, DataNasc DATE, Parentesco INTEGER, Sexo TEXT,
  IdadeLimSalFam INTEGER, FormaControleIR INTEGER, IdadeLimIR INTEGER,
  DataInicialDependPerIR DATE, DataFinalDependPerIR DATE);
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

constexpr const char* kOrgChartQuery =
    "SELECT DescrOrgan FROM Organograma WHERE CodigoEmpresa = :pCodigoEmpresa\n"
    "  AND CodigoEstab = :pCodigoEstab AND ClassifOrgan = :pClassifOrgan\n";

class RwprintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ExecuteSql(database_, kFixture);
    fs::create_directories(catalog_);
    WriteFile(catalog_ / "Dependentes.sql", "SELECT * FROM Dependente");
    WriteFile(catalog_ / "CalculoEvento19.sql", kOrgChartQuery);
  }

  // rwprint on the fixture, with the report's options fixed so that the run
  // does not depend on the day or on the bundled defaults.
  ProgramRun Run(std::vector<std::string> arguments) {
    std::vector<std::string> all = {
        "--module",         MORVALDE_MODULE,   "--db",
        database_.string(), "--queries",       catalog_.string(),
        "--quiet",          "--param",         "pDataEmissao=15/06/2024",
        "--param",          "pIdadeInicial=0", "--param",
        "pIdadeFinal=24",   "--param",         "pQuebra=3",
        "--param",          "pNivelOrg=0",     "--param",
        "pQuebraPagina=1",  "--param",         "poStep_1=0",
        "--param",          "pTipo=2",         "--param",
        "pSomenteSF=0",     "--param",         "pSomenteIR=0"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runner_testing::RunProgram(RWPRINT, all);
  }

  static std::string Expected(const std::string& name) {
    return ReadFile(fs::path(RUNNER_TEST_DATA) / name);
  }

  TempDir dir_;
  fs::path database_ = dir_ / "fixture.db";
  fs::path catalog_ = dir_ / "queries";
};

TEST_F(RwprintTest, TraceOfATwoCompanyOrgChartReport) {
  ProgramRun run = Run({"--format", "trace"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, Expected("two_companies_org_chart.jsonl"));
}

TEST_F(RwprintTest, TextOfASmallReport) {
  ProgramRun run = Run({"--page-lines", "20"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, Expected("two_companies_org_chart.txt"));
}

TEST_F(RwprintTest, ADialogErrorStopsTheRunBeforeAnythingPrints) {
  ProgramRun run =
      Run({"--format", "trace", "--param", "pIdadeInicial=11", "--param", "pIdadeFinal=10"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "rwprint: parameter pIdadeInicial: A Idade Inicial não pode ser superior que a "
            "Idade Final!\n");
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
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "{\"end\":\"abort\"}\n");
}

TEST_F(RwprintTest, AnUnknownParameterIsAUsageError) {
  ProgramRun run = Run({"--param", "pIdade=3"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("rwprint: the report has no parameter 'pIdade'"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(RwprintTest, NothingMatchingIsASilentAbort) {
  ProgramRun run =
      Run({"--format", "trace", "--param", "pIdadeInicial=90", "--param", "pIdadeFinal=99"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "{\"end\":\"abort\"}\n");
  EXPECT_EQ(run.err, "rwprint: nothing matched the selection; the report has nothing to print\n");
}

TEST_F(RwprintTest, AFieldTheModuleNeedsIsMissing) {
  WriteFile(catalog_ / "Dependentes.sql",
            "SELECT CodigoEmpresa, NomeEmpresa, CodigoEstab, NomeEstab, ClassifOrgan, "
            "DescrOrgan, CodigoFuncContr, NomeFunc, CodigoDepend, DataNasc, Parentesco, Sexo, "
            "IdadeLimSalFam, FormaControleIR, IdadeLimIR, DataInicialDependPerIR, "
            "DataFinalDependPerIR FROM Dependente");
  ProgramRun run = Run({"--format", "trace"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "rwprint: stored query 'Dependentes' lacks a field the report needs: "
            "NomeDepend\n");
  EXPECT_EQ(run.out,
            "{\"end\":\"error\",\"message\":\"stored query 'Dependentes' lacks a field the "
            "report needs: NomeDepend\"}\n");
}

TEST_F(RwprintTest, AFieldTheReportListsIsMissingBeforeTheLayoutIsChecked) {
  WriteFile(catalog_ / "Dependentes.sql",
            "SELECT CodigoEmpresa, NomeEmpresa, CodigoEstab, NomeEstab, ClassifOrgan, "
            "DescrOrgan, CodigoFuncContr, NomeFunc, CodigoDepend, NomeDepend, DataNasc, "
            "Parentesco, IdadeLimSalFam, FormaControleIR, IdadeLimIR, DataInicialDependPerIR, "
            "DataFinalDependPerIR FROM Dependente");
  ProgramRun run = Run({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "rwprint: stored query 'Dependentes' lacks a field the report needs: Sexo\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(RwprintTest, AFailedRunLeavesAnEarlierOutputUntouched) {
  fs::path output = dir_ / "out" / "report.txt";
  fs::create_directories(output.parent_path());
  WriteFile(output, "the earlier report\n");
  fs::remove(catalog_ / "CalculoEvento19.sql");
  ProgramRun run = Run({"--output", output.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("rwprint: stored query 'CalculoEvento19' is not in the catalog"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(output), "the earlier report\n");
  EXPECT_EQ(FolderEntries(output.parent_path()), std::vector<std::string>{"report.txt"})
      << "no temporary file is left";
}

TEST_F(RwprintTest, ASuccessfulRunReplacesTheOutput) {
  fs::path output = dir_ / "report.jsonl";
  WriteFile(output, "old\n");
  ProgramRun run = Run({"--format", "trace", "--output", output.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(output), Expected("two_companies_org_chart.jsonl"));
}

TEST_F(RwprintTest, ADeviceOutputIsWrittenStraight) {
  ProgramRun run = Run({"--format", "trace", "--output", "/dev/stdout"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Expected("two_companies_org_chart.jsonl"));
}

TEST_F(RwprintTest, AWriteErrorIsAFailure) {
  ProgramRun run = Run({"--output", "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("rwprint: cannot write the output '/dev/full': No space left on device"),
            std::string::npos)
      << run.err;
}

TEST_F(RwprintTest, AStopAtAProgressCallEndsTheReportWithWhatPrinted) {
  ProgramRun run = Run({"--format", "trace", "--stop-at", "3"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "rwprint: stopped by the user at 3 of 5; the report holds what printed before the "
            "stop\n");
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            R"({"call":"CSLShowProgress","current":3,"total":5,"result":true})");
  EXPECT_EQ(lines.back(), R"({"end":"ok"})");
  // Everything before the stop is the full report's beginning.
  std::vector<std::string> full = Lines(Expected("two_companies_org_chart.jsonl"));
  std::size_t before = lines.size() - 2;
  ASSERT_GT(full.size(), before);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + before),
            std::vector<std::string>(full.begin(), full.begin() + before));
}

TEST_F(RwprintTest, AValueThatIsNoDateNamesColumnAndRow) {
  ExecuteSql(database_,
             "UPDATE Dependente SET DataNasc = '2015-02-30' WHERE NomeDepend = "
             "'Clara Lima'");
  WriteFile(catalog_ / "Dependentes.sql", "SELECT * FROM Dependente ORDER BY rowid");
  ProgramRun run = Run({});
  EXPECT_EQ(run.status, 1);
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
  const std::vector<Case> cases = {
      {(dir_ / "none.db").string(), "no such file"},
      {(dir_ / "empty.db").string(), "the file is empty"},
      {(dir_ / "text.db").string(), "file is not a database"},
  };
  for (const Case& c : cases) {
    ProgramRun run =
        runner_testing::RunProgram(RWPRINT, {"--module", MORVALDE_MODULE, "--db", c.database,
                                             "--queries", catalog_.string(), "--quiet"});
    EXPECT_EQ(run.status, 1) << c.database;
    EXPECT_EQ(run.err, "rwprint: cannot open the database '" + c.database + "': " + c.message +
                           (c.message == "the file is empty" ? ", not a SQLite database" : "") +
                           "\n");
  }
}

TEST_F(RwprintTest, VersionComesFromTheModule) {
  ProgramRun run = runner_testing::RunProgram(RWPRINT, {"--module", MORVALDE_MODULE, "--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[versao: 1.0.27.1]\n");
}

TEST_F(RwprintTest, UsageErrorsExitWithTwo) {
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"--bogus"}, {"--date-format", "dd.mm"}, {"extra"}}) {
    ProgramRun run = runner_testing::RunProgram(RWPRINT, arguments);
    EXPECT_EQ(run.status, 2) << arguments[0];
    EXPECT_EQ(run.err.rfind("rwprint: ", 0), 0u) << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  }
}

TEST_F(RwprintTest, APageTooShortForItsHeaderIsAUsageError) {
  ProgramRun run = Run({"--layout", BUNDLED_LAYOUT, "--page-lines", "6"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "rwprint: --page-lines 6 leaves no room under the page header of 6 lines\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(RwprintTest, TheDateFormatOfTheRunAppliesToParametersAndFields) {
  ProgramRun run = Run({"--date-format", "yyyy-mm-dd", "--param", "pDataEmissao=2024-06-15"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Emissão: 2024-06-15"), std::string::npos);
  EXPECT_NE(run.out.find("2010-03-01"), std::string::npos) << "Pedro's birth date";
}

}  // namespace
