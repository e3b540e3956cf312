// End-to-end runs of the built rwprint on PostgreSQL: the same reports as on
// SQLite, and the faults that only a server has.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/runner/postgres/pg_test_support.h"
#include "tests/runner/rwprint_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using pg_testing::TestDatabase;
using runner_testing::Child;
using runner_testing::ExpectFailure;
using runner_testing::ProgramRun;
using runner_testing::ReportFolder;
using runner_testing::RunProgram;
using runner_testing::TreeState;
using runner_testing::WriteFile;

// The fixture's main query with every column named as the report names it:
// PostgreSQL folds unquoted names to lower case, SQLite keeps them, and both
// keep a quoted alias as it is.
constexpr const char* kMainQuery =
    "SELECT CodigoEmpresa AS \"CodigoEmpresa\", NomeEmpresa AS \"NomeEmpresa\",\n"
    "  CodigoEstab AS \"CodigoEstab\", NomeEstab AS \"NomeEstab\",\n"
    "  ClassifOrgan AS \"ClassifOrgan\", DescrOrgan AS \"DescrOrgan\",\n"
    "  CodigoFuncContr AS \"CodigoFuncContr\", NomeFunc AS \"NomeFunc\",\n"
    "  CodigoDepend AS \"CodigoDepend\", NomeDepend AS \"NomeDepend\", DataNasc AS \"DataNasc\",\n"
    "  Parentesco AS \"Parentesco\", Sexo AS \"Sexo\", IdadeLimSalFam AS \"IdadeLimSalFam\",\n"
    "  FormaControleIR AS \"FormaControleIR\", IdadeLimIR AS \"IdadeLimIR\",\n"
    "  DataInicialDependPerIR AS \"DataInicialDependPerIR\",\n"
    "  DataFinalDependPerIR AS \"DataFinalDependPerIR\"\n"
    "FROM Dependente";

// The report folder of the fault tests, and the same data on a database of
// the test server; --db picks one.
class BothSources {
 public:
  // The constructor replaces the catalog's Dependentes.sql, so the SQLite run reads the quoted
  // aliases too and both databases answer the very same query text.
  BothSources() {
    database_.Execute(runner_testing::FixtureSql());
    WriteFile(folder_.Catalog() / "Dependentes.sql", kMainQuery);
  }

  ReportFolder& Folder() { return folder_; }
  TestDatabase& Database() { return database_; }

  // No --db is added here, so a caller can pass its own, as the environment test does with
  // "postgresql:".
  std::vector<std::string> Sqlite(const std::vector<std::string>& more) const {
    return folder_.Arguments(more);
  }
  std::vector<std::string> Postgres(std::vector<std::string> more) const {
    // The test database's --db goes in front of the caller's arguments. A fault case that brings
    // its own --db therefore names it later on the command line, and the expected messages show
    // that the later one is used.
    more.insert(more.begin(), {"--db", database_.Target()});
    return folder_.Arguments(more);
  }

 private:
  ReportFolder folder_;
  TestDatabase database_;
};

// Each row of arguments runs twice, once per database, and the SQLite run serves as the expected
// result. No report text is stored here, so a change to the report that affects both databases
// alike does not break this test.
TEST(PostgresReport, PrintsWhatSqlitePrints) {
  BothSources both;
  const std::vector<std::vector<std::string>> cases = {
      {"--format", "trace"},
      {"--page-lines", "20"},
      {"--param", "pQuebra=2", "--param", "pTipo=1"},
      {"--param", "pNivelOrg=2", "--param", "poStep_1=1", "--format", "trace"},
      {"--param", "pSomenteSF=1", "--param", "pSomenteIR=2", "--format", "trace"},
      {"--param", "pIdadeInicial=90", "--param", "pIdadeFinal=99", "--format", "trace"},
      {"--stop-at", "2", "--format", "trace"},
      {"--timings", "--format", "trace", "--output", "/dev/null"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    std::string shown;
    for (const std::string& argument : arguments) shown += argument + " ";
    SCOPED_TRACE(shown);
    ProgramRun sqlite = RunProgram(RWPRINT, both.Sqlite(arguments));
    ProgramRun postgres = RunProgram(RWPRINT, both.Postgres(arguments));
    EXPECT_EQ(postgres.status, sqlite.status) << postgres.err;
    EXPECT_EQ(postgres.out, sqlite.out);
    // The standard error of the --timings row is left out of the comparison, since measured times
    // differ from run to run. Its status and standard output are still compared.
    if (arguments[0] != "--timings") {
      EXPECT_EQ(postgres.err, sqlite.err);
    }
    // Two empty outputs would compare as equal, so every row must print something. The --timings
    // row is exempt because its report goes to /dev/null.
    EXPECT_FALSE(sqlite.out.empty() && arguments[0] != "--timings");
  }
}

TEST(PostgresReport, TheEnvironmentAloneNamesTheDatabase) {
  BothSources both;
  // The run below logs in as rw_password, which needs the right to connect and to read the tables
  // that the fixture's SQL created under another login.
  both.Database().Execute(
      "GRANT SELECT ON ALL TABLES IN SCHEMA public TO rw_password;"
      "GRANT CONNECT ON DATABASE " +
      both.Database().Name() + " TO rw_password");
  ProgramRun postgres;
  {
    using testing_support::ScopedEnvironment;
    // "postgresql:" names no host, database, user or password, so libpq takes all four from these
    // variables, which the child process inherits. The inner block restores the environment before
    // the SQLite run starts.
    ScopedEnvironment host("PGHOST", both.Database().Folder());
    ScopedEnvironment database("PGDATABASE", both.Database().Name());
    ScopedEnvironment user("PGUSER", "rw_password");
    ScopedEnvironment password("PGPASSWORD", "rw-secret-pw");
    postgres = RunProgram(RWPRINT, both.Sqlite({"--db", "postgresql:", "--format", "trace"}));
  }
  ProgramRun sqlite = RunProgram(RWPRINT, both.Sqlite({"--format", "trace"}));
  EXPECT_EQ(postgres.status, 0) << postgres.err;
  EXPECT_EQ(postgres.out, sqlite.out);
}

// rwdemo writes the same demo data to PostgreSQL, and the bundled report
// prints it as it prints the SQLite demo.
TEST(PostgresReport, TheDemoPrintsAsOnSqlite) {
  TestDatabase database;
  testing_support::TempDir dir;
  const std::string file = (dir / "demo.db").string();
  // The same generator runs for both targets: a SQLite file is given as a plain argument, a
  // PostgreSQL database through --db. ASSERT ends the test at the first failure, as the
  // comparisons below need both sets of data.
  for (const std::vector<std::string>& target :
       {std::vector<std::string>{file}, {"--db", database.Target()}}) {
    std::vector<std::string> arguments = target;
    arguments.insert(arguments.end(), {"--dependents", "3000"});
    ProgramRun run = RunProgram(RWDEMO, arguments);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  EXPECT_EQ(database.QueryValue("SELECT count(*) FROM Dependente"), "3000");
  const std::vector<std::vector<std::string>> cases = {
      {"--format", "trace"},
      {"--format", "text"},
      {"--format", "trace", "--param", "pNivelOrg=2", "--param", "poStep_1=1"},
      {"--format", "text", "--param", "pQuebra=2", "--param", "pTipo=1", "--param", "pSomenteSF=1",
       "--param", "pSomenteIR=2"},
  };
  for (const std::vector<std::string>& more : cases) {
    // more[1] is the format and more[3], where there is one, the first parameter, so the third row
    // is traced as "trace pNivelOrg=2".
    SCOPED_TRACE(more[1] + (more.size() > 2 ? " " + more[3] : ""));
    std::vector<std::string> arguments = {"--module", MORVALDE_MODULE, "--quiet", "--param",
                                          "pDataEmissao=15/06/2024"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    std::vector<std::string> sqlite = arguments;
    sqlite.insert(sqlite.end(), {"--db", file});
    std::vector<std::string> postgres = arguments;
    postgres.insert(postgres.end(), {"--db", database.Target()});
    ProgramRun expected = RunProgram(RWPRINT, sqlite);
    ProgramRun run = RunProgram(RWPRINT, postgres);
    ASSERT_EQ(expected.status, 0) << expected.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // EXPECT_TRUE on the comparison keeps a failure to one short line; EXPECT_EQ would print both
    // reports of 3000 dependents in full.
    EXPECT_TRUE(run.out == expected.out) << "the outputs differ";
  }

  // A second demo does not silently replace the first.
  ProgramRun again = RunProgram(RWDEMO, {"--db", database.Target(), "--dependents", "10"});
  // The refusal has to come before any table is touched: the count after it is still 3000, not 10
  // and not 3010.
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "rwdemo: the database '" + database.Target() +
                           "' already holds dependente, empresa, estabelecimento, funcionario, "
                           "organograma; give --force to replace them\n");
  EXPECT_EQ(database.QueryValue("SELECT count(*) FROM Dependente"), "3000");
  // With --force the old rows are replaced and not added to, so the count ends at exactly 10.
  ProgramRun forced =
      RunProgram(RWDEMO, {"--db", database.Target(), "--dependents", "10", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(database.QueryValue("SELECT count(*) FROM Dependente"), "10");
}

// Faults: one line on stderr, exit 1, and every file as it was.
TEST(PostgresFaults, EndWithOneLineAndLeaveEveryFileAsItWas) {
  struct Case {
    std::string name;
    std::string main_query;  // empty: the fixture's
    std::vector<std::string> arguments;
    std::string message;  // "{db}" stands for the connection string
  };
  // The nextval row is a plain SELECT, yet it counts as a write because it advances a sequence.
  // The timeout row sleeps 5 s against a limit of 300 ms. In the second password row %zz is no
  // valid percent code, so libpq rejects the string before connecting and quotes part of it in its
  // error; the expected text has *** there as well.
  const std::vector<Case> cases = {
      {"a main query that writes",
       "INSERT INTO Organograma VALUES (9, 9, '9', '9') RETURNING *",
       {},
       "stored query 'Dependentes' would write; a stored query may only read"},
      {"a main query that calls nextval",
       "SELECT nextval('s') AS x",
       {},
       "stored query 'Dependentes' would write; a stored query "
       "may only read"},
      {"a statement timeout",
       std::string(kMainQuery) + " WHERE pg_sleep(5) IS NOT NULL",
       {"--statement-timeout", "300ms"},
       "stored query 'Dependentes' ran longer than the statement timeout (300 ms)"},
      {"a wrong password",
       "",
       {"--db", "host={folder} dbname=postgres user=rw_password password=nope-secret"},
       "cannot connect to the database 'host={folder} dbname=postgres user=rw_password "
       "password=***': connection to server on socket \"{folder}/.s.PGSQL.5432\" failed: FATAL:  "
       "password authentication failed for user \"rw_password\""},
      {"a password that libpq quotes back",
       "",
       {"--db", "postgresql://rw_password:nope-secret%zz@/postgres?host={folder}"},
       "cannot connect to the database 'postgresql://rw_password:***@/postgres?host={folder}': "
       "invalid percent-encoded token: \"***\""},
      {"an unreachable socket",
       "",
       {"--db", "host=/tmp/rwpg-nowhere dbname=x"},
       "cannot connect to the database 'host=/tmp/rwpg-nowhere dbname=x': connection to server "
       "on socket \"/tmp/rwpg-nowhere/.s.PGSQL.5432\" failed: No such file or directory"},
      {"a lookup missing from the catalog",
       "",
       {"--queries", "{dir}/empty"},
       "stored query 'CalculoEvento19' is not in the catalog: no file "
       "{dir}/empty/CalculoEvento19.sql"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a fresh folder and database, so a file or row changed by one case can't
    // reach the next.
    BothSources both;
    // The sequence must exist, or the nextval case would fail for an unknown name and not for
    // writing.
    both.Database().Execute("CREATE SEQUENCE s");
    // This second catalog holds the main query alone. With it the run gets past Dependentes and
    // fails on the first lookup, CalculoEvento19.
    fs::create_directories(both.Folder() / "empty");
    WriteFile(both.Folder() / "empty" / "Dependentes.sql", kMainQuery);
    if (!c.main_query.empty()) WriteFile(both.Folder().Catalog() / "Dependentes.sql", c.main_query);
    // Fills in the paths known only at run time: {folder} is the server's socket folder and {dir}
    // the report folder. Each search starts again from the beginning, so the loop ends only if a
    // replacement does not contain its own placeholder.
    auto expand = [&](std::string text) {
      for (auto [from, to] :
           {std::pair<std::string, std::string>{"{folder}", both.Database().Folder()},
            {"{dir}", both.Folder().Path().string()}}) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from)) {
          text.replace(at, from.size(), to);
        }
      }
      return text;
    };
    std::vector<std::string> arguments = {"--output", both.Folder().EarlierOutput().string()};
    for (const std::string& argument : c.arguments) arguments.push_back(expand(argument));
    // The snapshot is taken after the last file the test itself writes; taken earlier, those files
    // would show up as changes.
    const auto before = TreeState(both.Folder().Path());
    ProgramRun run = RunProgram(RWPRINT, both.Postgres(arguments));
    ExpectFailure(run, 1, expand(c.message));
    EXPECT_EQ(run.err.find("nope-secret"), std::string::npos);
    EXPECT_EQ(TreeState(both.Folder().Path()), before);
    // The fixture has four rows here, so an INSERT that got through would make it 5.
    EXPECT_EQ(both.Database().QueryValue("SELECT count(*) FROM Organograma"), "4");
  }
}

// True once a statement of rwprint's that holds `text` has run on
// `database` for half a second: the server also shows a statement as active
// for the moment rwprint prepares it, before the main query loads.
bool Running(const TestDatabase& database, const std::string& text) {
  // This query's own text holds `text` too; the application name and the half second keep it from
  // counting itself. `text` is pasted into the SQL as it stands, so it must hold no single quote.
  return database.QueryValue(
             "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'rwprint'"
             " AND state = 'active' AND datname = '" +
             database.Name() + "' AND query LIKE '%" + text +
             "%' AND query_start < clock_timestamp() - interval '0.5 seconds'") != "0";
}

TEST(PostgresFaults, CtrlCCancelsTheRunningStatement) {
  struct Case {
    std::string name;
    std::string query;  // the catalog's file
    std::string sql;
    std::string message;
  };
  // Both sleeps last 600 s, far beyond the 60 s waits below, so the statement can't end by itself
  // in time. The messages differ by phase: the main query is stopped while the data loads, the
  // lookup after that.
  const std::vector<Case> cases = {
      {"the main query", "Dependentes.sql",
       std::string(kMainQuery) + " WHERE pg_sleep(600) IS NOT NULL",
       "stopped by the user while loading the data; nothing was written"},
      {"a lookup", "CalculoEvento19.sql",
       std::string(runner_testing::kFixtureOrgChartQuery) + " AND pg_sleep(600) IS NOT NULL",
       "stopped by the user; nothing was written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BothSources both;
    WriteFile(both.Folder().Catalog() / c.query, c.sql);
    const auto before = TreeState(both.Folder().Path());
    Child child(RWPRINT, both.Postgres({"--output", both.Folder().EarlierOutput().string()}));
    // The signal must arrive while the server is working, so the test waits until the sleep is
    // seen there. The message's child.Wait is evaluated only when the assertion fails.
    ASSERT_TRUE(child.WaitFor([&] { return Running(both.Database(), "pg_sleep"); },
                              std::chrono::seconds(60)))
        << "the statement never ran: " << child.Wait(std::chrono::seconds(5)).err;
    child.Signal(SIGINT);
    // The status expected below, 130, is 128 plus 2, the number of SIGINT.
    ProgramRun run = child.Wait(std::chrono::seconds(60));
    // A stop is no success, and no failure of the data either.
    ExpectFailure(run, 130, c.message);
    EXPECT_EQ(TreeState(both.Folder().Path()), before);
    // The server ends the statement (its activity shows it a moment longer).
    bool ended = false;
    // Polls for up to 200 times 50 ms, about 10 s. The statement is already older than half a
    // second, so Running's age limit does not hide one that is still active.
    for (int i = 0; i < 200 && !ended; ++i) {
      ended = !Running(both.Database(), "pg_sleep");
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended) << "the statement still runs on the server";
  }
}

TEST(PostgresFaults, TheServerStoppingMidReportIsOneError) {
  // The test stops this server, so it starts its own and leaves the one used by the other tests
  // running. It is declared outside the block, so it outlives the database object inside.
  pg_testing::OwnServer server;
  ReportFolder folder;
  {
    TestDatabase database(server.Folder());
    database.Execute(runner_testing::FixtureSql());
    WriteFile(folder.Catalog() / "Dependentes.sql", kMainQuery);
    WriteFile(
        folder.Catalog() / "CalculoEvento19.sql",
        std::string(runner_testing::kFixtureOrgChartQuery) + " AND pg_sleep(600) IS NOT NULL");
    const auto before = TreeState(folder.Path());
    Child child(RWPRINT, folder.Arguments({"--db", database.Target(), "--output",
                                           folder.EarlierOutput().string()}));
    ASSERT_TRUE(
        child.WaitFor([&] { return Running(database, "pg_sleep"); }, std::chrono::seconds(60)))
        << "the statement never ran: " << child.Wait(std::chrono::seconds(5)).err;
    // The lookup is in its 600 s sleep at this point, so the connection breaks under a statement
    // in progress, after the main query has loaded.
    server.Stop();
    ProgramRun run = child.Wait(std::chrono::seconds(60));
    EXPECT_LT(run.status, 128) << run.err;
    EXPECT_EQ(run.status, 1);
    // A lost connection can make later calls fail as well; still, just one line may reach the
    // user.
    EXPECT_EQ(runner_testing::Lines(run.err).size(), 1u) << run.err;
    // rfind with position 0 tests for a prefix. The reason after the last colon is left open and
    // not compared.
    EXPECT_EQ(run.err.rfind("rwprint: stored query 'CalculoEvento19': lost the connection to "
                            "the database '" +
                                database.Target() + "': ",
                            0),
              0u)
        << run.err;
    EXPECT_EQ(TreeState(folder.Path()), before);
  }
}

}  // namespace
