// The PostgreSQL data source against the throwaway server of the fixture.
#include "runner/postgres/postgres_data_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/params.h"
#include "host/stored_query.h"
#include "runner/stop_request.h"
#include "tests/runner/postgres/pg_test_support.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

using host::FieldKind;
using pg_testing::TestDatabase;
using runner_testing::WriteFile;
using testing_support::MessageOf;

class PostgresSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = std::make_unique<TestDatabase>();
    std::filesystem::create_directories(dir_ / "q");
  }

  // The query `name` of the catalog holds `sql`.
  void Query(const std::string& name, const std::string& sql) {
    WriteFile(dir_ / "q" / (name + ".sql"), sql);
  }

  std::unique_ptr<PostgresDataSource> Open(
      std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    DataSourceOptions options;
    options.target = database_->Target();
    options.catalog = dir_ / "q";
    options.statement_timeout = timeout;
    return std::make_unique<PostgresDataSource>(options);
  }

  std::unique_ptr<host::MemDataSet> Load(const std::string& sql,
                                         const std::vector<FieldDefinition>& fields = {},
                                         const host::TParams* params = nullptr) {
    Query("Q", sql);
    source_ = Open();
    return source_->Load("Q", params, fields, nullptr);
  }

  std::string LoadError(const std::string& sql, const std::vector<FieldDefinition>& fields = {},
                        const host::TParams* params = nullptr) {
    try {
      Load(sql, fields, params);
    } catch (const host::EDatabaseError& error) {
      return error.Message();
    }
    return "no error";
  }

  testing_support::TempDir dir_;
  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<PostgresDataSource> source_;
};

TEST_F(PostgresSourceTest, ColumnTypesGiveFieldKinds) {
  auto data = Load(
      "SELECT 7::int2 AS a, 70000::int4 AS b, 5000000000::int8 AS c, 12.50::numeric AS d,"
      " 0.25::float4 AS e, 1.5::float8 AS f, 'x'::text AS g, 'y'::varchar(5) AS h,"
      " 'ab'::char(3) AS i, 'n'::name AS j, DATE '1850-05-05' AS k, DATE '2150-01-01' AS l,"
      " TIMESTAMP '2024-06-15 10:30:00' AS m, TIMESTAMPTZ '2024-06-15 10:30:00+00' AS n");
  struct Expected {
    const char* name;
    FieldKind kind;
  };
  const std::vector<Expected> kinds = {
      {"a", FieldKind::kInteger},  {"b", FieldKind::kInteger},  {"c", FieldKind::kInteger},
      {"d", FieldKind::kFloat},    {"e", FieldKind::kFloat},    {"f", FieldKind::kFloat},
      {"g", FieldKind::kText},     {"h", FieldKind::kText},     {"i", FieldKind::kText},
      {"j", FieldKind::kText},     {"k", FieldKind::kDateTime}, {"l", FieldKind::kDateTime},
      {"m", FieldKind::kDateTime}, {"n", FieldKind::kDateTime}};
  for (const Expected& e : kinds) {
    EXPECT_EQ(data->FieldByName(e.name).Kind(), e.kind) << e.name;
  }
  data->First();
  EXPECT_EQ(data->FieldByName("a").AsInteger(), 7);
  EXPECT_EQ(data->FieldByName("c").AsLargeInt(), 5000000000LL) << "beyond 32 bits, undeclared";
  EXPECT_DOUBLE_EQ(data->FieldByName("d").AsFloat(), 12.5);
  EXPECT_DOUBLE_EQ(data->FieldByName("e").AsFloat(), 0.25);
  EXPECT_EQ(data->FieldByName("i").AsString(), "ab ");
  EXPECT_EQ(data->FieldByName("k").AsDateTime(), host::EncodeDate(1850, 5, 5));
  EXPECT_EQ(data->FieldByName("l").AsDateTime(), host::EncodeDate(2150, 1, 1));
  EXPECT_DOUBLE_EQ(data->FieldByName("m").AsDateTime(), host::EncodeDate(2024, 6, 15) + 10.5 / 24);
  EXPECT_DOUBLE_EQ(data->FieldByName("n").AsDateTime(), host::EncodeDate(2024, 6, 15) + 10.5 / 24)
      << "the session's zone is UTC on the test server";
}

TEST_F(PostgresSourceTest, NullsAreEmptyValuesOfEveryKind) {
  auto data = Load("SELECT NULL::int4 AS a, NULL::text AS b, NULL::date AS c, NULL::float8 AS d");
  data->First();
  for (const char* name : {"a", "b", "c", "d"}) EXPECT_TRUE(data->FieldByName(name).IsNull());
  EXPECT_EQ(data->FieldByName("c").AsDateTime(), 0);
}

TEST_F(PostgresSourceTest, DeclaredKindsComeBeforeTheColumnTypes) {
  auto data = Load("SELECT '2010-03-01' AS \"DataNasc\", '12' AS code, true AS flag",
                   {{"DataNasc", FieldKind::kDateTime, true}, {"flag", FieldKind::kText, false}});
  data->First();
  EXPECT_EQ(data->FieldByName("DataNasc").AsDateTime(), host::EncodeDate(2010, 3, 1));
  EXPECT_EQ(data->FieldByName("code").Kind(), FieldKind::kText);
  EXPECT_EQ(data->FieldByName("flag").AsString(), "t") << "a declared kind reads any type";
}

TEST_F(PostgresSourceTest, ValuesThatDoNotFitFailAsOnSqlite) {
  struct Case {
    std::string sql;
    std::vector<FieldDefinition> fields;
    std::string message;
  };
  const std::vector<FieldDefinition> integer = {{"v", FieldKind::kInteger, true}};
  const std::vector<FieldDefinition> date = {{"v", FieldKind::kDateTime, false}};
  const std::vector<FieldDefinition> number = {{"v", FieldKind::kFloat, false}};
  const std::vector<Case> cases = {
      {"SELECT v FROM (VALUES (1), (5000000000)) t(v)", integer,
       "stored query 'Q', column 'v', row 2: 5000000000 does not fit a 32-bit integer"},
      {"SELECT v FROM (VALUES (1), (NULL)) t(v)", integer,
       "stored query 'Q', column 'v', row 2: NULL where the report needs a value"},
      {"SELECT 'filho'::text AS v", integer,
       "stored query 'Q', column 'v', row 1: a text 'filho' is not an integer"},
      {"SELECT 1.5::numeric AS v", integer,
       "stored query 'Q', column 'v', row 1: the real number '1.5' does not fit an integer field"},
      {"SELECT '31/02/2020'::text AS v", date,
       "stored query 'Q', column 'v', row 1: '31/02/2020' is not a date (YYYY-MM-DD or "
       "YYYY-MM-DD HH:MM[:SS])"},
      {"SELECT DATE '0044-03-15 BC' AS v", date,
       "stored query 'Q', column 'v', row 1: '0044-03-15 BC' is not a date (YYYY-MM-DD or "
       "YYYY-MM-DD HH:MM[:SS])"},
      {"SELECT 'um' || chr(27) || '[2J' AS v", number,
       "stored query 'Q', column 'v', row 1: a text 'um\\x1B[2J' is not a number"},
      {"SELECT true AS v",
       {},
       "stored query 'Q', column 'v': its type boolean has no field kind; the report may "
       "declare one (integer, text, date or float)"},
      {"SELECT 1 AS a",
       {{"NomeDepend", FieldKind::kText, false}, {"Sexo", FieldKind::kText, false}},
       "stored query 'Q' lacks 2 fields the report needs: NomeDepend, Sexo"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.sql, c.fields), c.message) << c.sql;
}

TEST_F(PostgresSourceTest, ParametersBindByNameAndNeverSplice) {
  host::TParams params;
  params.CreateParam(FieldKind::kText, "pText", host::ParamType::kInput)
      .SetAsString("O'Brien $1 :pText; DROP TABLE x; --");
  params.CreateParam(FieldKind::kText, "date", host::ParamType::kInput).SetAsString("2024-02-29");
  params.CreateParam(FieldKind::kInteger, "pCodigo", host::ParamType::kInput).SetAsInteger(41);
  auto data = Load(
      "SELECT :pText AS t, :date::date AS d, :pCodigo + 1 AS n, ':pText' AS literal,"
      " $$ :pCodigo $$ AS dollar, 'a'::text || :pText::text AS cast -- :pNone\n",
      {}, &params);
  data->First();
  EXPECT_EQ(data->FieldByName("t").AsString(), "O'Brien $1 :pText; DROP TABLE x; --");
  EXPECT_EQ(data->FieldByName("d").AsDateTime(), host::EncodeDate(2024, 2, 29));
  EXPECT_EQ(data->FieldByName("n").AsInteger(), 42);
  EXPECT_EQ(data->FieldByName("literal").AsString(), ":pText");
  EXPECT_EQ(data->FieldByName("dollar").AsString(), " :pCodigo ");
  EXPECT_EQ(data->FieldByName("cast").AsString(), "aO'Brien $1 :pText; DROP TABLE x; --");

  EXPECT_EQ(LoadError("SELECT :pMissing AS x", {}, &params),
            "stored query 'Q' uses :pMissing, which its parameter list does not hold");
  EXPECT_EQ(LoadError("SELECT $1::text AS x", {}, &params),
            "stored query 'Q' uses a positional parameter; stored queries bind by name (:name)");
}

// A parameter's value converts by the framework's rules, as on SQLite: a
// float from a text as Variant::AsFloat reads it (the server would take
// "inf" and "nan", and refuse " 1.5"), an integer from a number rounded
// within 64 bits, a date within the valid dates.
TEST_F(PostgresSourceTest, ParametersConvertByTheFrameworksRules) {
  struct Case {
    FieldKind kind;
    host::Variant value;
    std::string result;  // the bound value as the server shows it, or the error
  };
  const std::string error = "stored query 'Q', parameter :p: ";
  const Case cases[] = {
      {FieldKind::kFloat, host::Variant(" 1.5"), "1.5"},
      {FieldKind::kFloat, host::Variant("+1.5  "), "1.5"},
      {FieldKind::kFloat, host::Variant("-625E-4"), "-0.0625"},
      {FieldKind::kFloat, host::Variant(".5"), "0.5"},
      {FieldKind::kFloat, host::Variant("inf"), error + "'inf' is not a number"},
      {FieldKind::kFloat, host::Variant("nan"), error + "'nan' is not a number"},
      {FieldKind::kFloat, host::Variant("1,5"), error + "'1,5' is not a number"},
      {FieldKind::kFloat, host::Variant("0x10"), error + "'0x10' is not a number"},
      {FieldKind::kInteger, host::Variant::Float(41.5), "42"},
      {FieldKind::kInteger, host::Variant::Float(9.22e18), "9220000000000000000"},
      {FieldKind::kInteger, host::Variant::Float(1e19), error + "1e+19 is not an integer"},
      {FieldKind::kDateTime, host::Variant::DateTime(-693593.5), "0001-01-01 12:00:00"},
      {FieldKind::kDateTime, host::Variant::DateTime(2958466),
       error + "date 2958466 is not a date"},
  };
  for (const Case& c : cases) {
    host::TParams params;
    params.CreateParam(c.kind, "p", host::ParamType::kInput).SetValue(c.value);
    SCOPED_TRACE(host::DebugString(c.value));
    const std::string error_message = LoadError("SELECT :p::text AS v", {}, &params);
    if (error_message != "no error") {
      EXPECT_EQ(error_message, c.result);
      continue;
    }
    auto data = Load("SELECT :p::text AS v", {}, &params);
    data->First();
    EXPECT_EQ(data->FieldByName("v").AsString(), c.result);
  }
}

TEST_F(PostgresSourceTest, ALookupIsPreparedOnceAndRunAgain) {
  database_->Execute(
      "CREATE TABLE org (e int, c text, d text);"
      "INSERT INTO org VALUES (1, '1.01', 'Administração'), (1, '1.02', 'Produção')");
  Query("CalculoEvento19", "SELECT d AS \"DescrOrgan\" FROM org WHERE e = :pE AND c = :pC");
  source_ = Open();
  source_->Prepare("CalculoEvento19");
  EXPECT_EQ(source_->Compilations(), 1);
  host::TParams params;
  params.CreateParam(FieldKind::kInteger, "pE", host::ParamType::kInput).SetAsInteger(1);
  params.CreateParam(FieldKind::kText, "pC", host::ParamType::kInput).SetAsString("1.01");
  host::ScopedQueryService installed(source_->Queries());
  std::unique_ptr<host::DataSet> data =
      host::ExecutarSQL("CalculoEvento19", &params, true, true, -1, "", nullptr, true);
  EXPECT_EQ(data->FieldByName("DescrOrgan").AsString(), "Administração");
  params.Items(1).SetAsString("1.02");
  host::RefreshSQL(*data, &params, true);
  EXPECT_EQ(data->FieldByName("DescrOrgan").AsString(), "Produção");
  params.Items(1).SetAsString("9.99");
  host::RefreshSQL(*data, &params, true);
  EXPECT_EQ(data->RecordCount(), 0);
  EXPECT_EQ(data->FieldByName("DescrOrgan").AsString(), "");
  EXPECT_EQ(source_->Compilations(), 1) << "prepared once, executed three times";
}

TEST_F(PostgresSourceTest, EveryQueryOnlyReads) {
  database_->Execute("CREATE TABLE t (a int); CREATE SEQUENCE s");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"INSERT INTO t VALUES (1) RETURNING a",
       "stored query 'Q' would write; a stored query may only read"},
      {"SELECT nextval('s') AS a", "stored query 'Q' would write; a stored query may only read"},
      {"WITH w AS (DELETE FROM t RETURNING a) SELECT a FROM w",
       "stored query 'Q' would write; a stored query may only read"},
      {"SELECT a FROM t FOR UPDATE", "stored query 'Q' would write; a stored query may only read"},
      {"SELECT 1 AS a; DELETE FROM t", "stored query 'Q' holds more than one SQL statement"},
      // Statements that are no query are refused before they run.
      {"COPY (SELECT 1) TO STDOUT",
       "stored query 'Q' returns no columns; a stored query is a query that only reads"},
      {"COPY t TO '" + (dir_ / "copied").string() + "'",
       "stored query 'Q' returns no columns; a stored query is a query that only reads"},
      {"COMMIT", "stored query 'Q' returns no columns; a stored query is a query that only reads"},
      {"SELECT x FROM nowhere", "stored query 'Q': relation \"nowhere\" does not exist"},
  };
  for (const auto& [sql, message] : cases) EXPECT_EQ(LoadError(sql), message) << sql;
  EXPECT_EQ(database_->QueryValue("SELECT count(*) FROM t"), "0");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "copied"));
  // A lookup that would write is refused as it is prepared, before anything
  // runs or prints.
  Query("Lookup", "UPDATE t SET a = :pA RETURNING a");
  source_ = Open();
  try {
    source_->Prepare("Lookup");
    ADD_FAILURE() << "prepared";
  } catch (const host::EDatabaseError& error) {
    EXPECT_EQ(error.Message(), "stored query 'Lookup' would write; a stored query may only read");
  }
}

TEST_F(PostgresSourceTest, AStatementTimeoutEndsALongQuery) {
  Query("Q", "SELECT pg_sleep(30)::text AS a");
  source_ = Open(std::chrono::milliseconds(200));
  try {
    source_->Load("Q", nullptr, {}, nullptr);
    FAIL() << "no error";
  } catch (const host::EDatabaseError& error) {
    EXPECT_EQ(error.Message(), "stored query 'Q' ran longer than the statement timeout (200 ms)");
  }
}

// The stop request as it comes just before a statement reaches the server:
// the cancel that its signal handler sends finds nothing running and is lost
// (here it goes nowhere), and the statement then starts.
void RequestStopWithItsCancelLost() {
  StopRequest::Interruption lost([](void*) noexcept {}, nullptr);
  runner_testing::PressCtrlC();
}

TEST_F(PostgresSourceTest, AStopEndsTheStatementWhereverItLands) {
  database_->Execute("CREATE TABLE org (e int, d text); INSERT INTO org VALUES (1, 'Produção')");
  Query("Main", "SELECT pg_sleep(30)::text AS a");
  Query("CalculoEvento19",
        "SELECT d AS \"DescrOrgan\" FROM org WHERE e = :pE AND pg_sleep(30) IS NOT NULL");
  host::TParams params;
  params.CreateParam(FieldKind::kInteger, "pE", host::ParamType::kInput).SetAsInteger(1);
  enum class When { kBeforeItStarts, kWhileItRuns };
  struct Case {
    const char* name;
    std::string query;
    When when;
  };
  const Case cases[] = {
      {"the main query, a stop before it is prepared", "Main", When::kBeforeItStarts},
      {"the main query, a stop whose cancel was lost", "Main", When::kWhileItRuns},
      {"a lookup, a stop before it runs", "CalculoEvento19", When::kBeforeItStarts},
      {"a lookup, a stop whose cancel was lost", "CalculoEvento19", When::kWhileItRuns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StopRequest listening;
    source_ = Open();
    const bool lookup = c.query == "CalculoEvento19";
    if (lookup) source_->Prepare(c.query);
    const int compiled = source_->Compilations();
    host::ScopedQueryService installed(source_->Queries());
    std::function<void()> run = [&] { source_->Load(c.query, nullptr, {}, nullptr); };
    if (lookup) {
      run = [&] { host::ExecutarSQL(c.query, &params, true, true, -1, "", nullptr, true); };
    }

    std::atomic<bool> ended{false};
    std::thread stopper;
    if (c.when == When::kBeforeItStarts) {
      runner_testing::PressCtrlC();
    } else {
      // The request comes once the statement runs on the server.
      stopper = std::thread([&] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ended && std::chrono::steady_clock::now() < give_up) {
          if (database_->QueryValue("SELECT count(*) FROM pg_stat_activity WHERE state = 'active'"
                                    " AND datname = current_database()"
                                    " AND query LIKE '%pg_sleep(30)%'"
                                    " AND pid <> pg_backend_pid()") != "0") {
            RequestStopWithItsCancelLost();
            return;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      });
    }
    EXPECT_EQ(MessageOf<QueryInterrupted>(run),
              "stored query '" + c.query + "' was interrupted by the user");
    ended = true;
    if (stopper.joinable()) stopper.join();
    if (c.when == When::kBeforeItStarts) {
      EXPECT_EQ(source_->Compilations(), compiled) << "nothing more went to the server";
    }
  }
}

TEST_F(PostgresSourceTest, ConnectionFaultsAreOneLineWithoutThePassword) {
  const std::string folder = database_->Folder();
  struct Case {
    std::string target;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"host=" + folder + " dbname=postgres user=rw_password password=wrong-secret-pw",
       "cannot connect to the database 'host=" + folder +
           " dbname=postgres user=rw_password password=***': connection to server on socket \"" +
           folder +
           "/.s.PGSQL.5432\" failed: FATAL:  password authentication failed for user "
           "\"rw_password\""},
      {"postgresql://rw_password:wrong-secret-pw@/postgres?host=" + folder,
       "cannot connect to the database 'postgresql://rw_password:***@/postgres?host=" + folder +
           "': connection to server on socket \"" + folder +
           "/.s.PGSQL.5432\" failed: FATAL:  password authentication failed for user "
           "\"rw_password\""},
      {"host=/tmp/rwpg-nowhere dbname=postgres",
       "cannot connect to the database 'host=/tmp/rwpg-nowhere dbname=postgres': connection to "
       "server on socket \"/tmp/rwpg-nowhere/.s.PGSQL.5432\" failed: No such file or directory"},
  };
  for (const Case& c : cases) {
    DataSourceOptions options;
    options.target = c.target;
    options.catalog = dir_ / "q";
    try {
      PostgresDataSource source(options);
      ADD_FAILURE() << "connected: " << c.target;
    } catch (const host::EDatabaseError& error) {
      EXPECT_EQ(error.Message(), c.message);
      EXPECT_EQ(error.Message().find("wrong-secret"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace runner
