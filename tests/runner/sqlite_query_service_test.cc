/*
 * Runs stored queries, SQL texts kept as .sql files in a folder, against small SQLite databases.
 * The catalog supplies a query's text by name; the service compiles it, binds the parameter list
 * by name and returns a dataset, which Refresh can fill again with new values. Some tests call the
 * service directly, while others install it with ScopedQueryService, after which the free
 * functions host::ExecutarSQL and host::RefreshSQL reach it. The last test builds its own
 * database, catalog and service to compare number parsing in three places.
 */
#include "runner/sqlite_query_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/params.h"
#include "host/stored_query.h"
#include "runner/query_catalog.h"
#include "runner/sqlite_database.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

using host::FieldKind;
using host::ParamType;
using runner_testing::ExecuteSql;
using runner_testing::WriteFile;
using testing::HasSubstr;
using testing_support::MessageOf;
using testing_support::TempDir;

// Turns each notification into one short text, so a test can compare the kind, order and number of
// calls in a single vector. "Execute CalculoEvento19 3" is a run with three parameters.
class RecordingListener : public QueryListener {
 public:
  void OnExecute(std::string_view name, const host::TParams* params) override {
    calls.push_back("Execute " + std::string(name) + " " + std::to_string(Count(params)));
  }
  void OnRefresh(const host::TParams* params) override {
    calls.push_back("Refresh " + std::to_string(Count(params)));
  }
  static int Count(const host::TParams* params) { return params ? params->Count() : 0; }
  std::vector<std::string> calls;
};

class QueryServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Company 2 reuses classification '1.01', so a query that kept an old company value would
    // return the wrong row. The dates are ISO texts, whose alphabetical order is their calendar
    // order.
    ExecuteSql(dir_ / "t.db",
               "CREATE TABLE Organograma (CodigoEmpresa INTEGER, CodigoEstab INTEGER,"
               "  ClassifOrgan TEXT, DescrOrgan TEXT, Criado DATE);"
               "INSERT INTO Organograma VALUES (1, 1, '1.01', 'Administração', '2020-01-31');"
               "INSERT INTO Organograma VALUES (1, 1, '1.02', 'Produção', '2021-05-01');"
               "INSERT INTO Organograma VALUES (2, 1, '1.01', 'Vendas', '2022-07-04');");
    std::filesystem::create_directories(dir_ / "q");
    WriteFile(dir_ / "q" / "CalculoEvento19.sql",
              "SELECT DescrOrgan FROM Organograma WHERE CodigoEmpresa = :pCodigoEmpresa"
              " AND CodigoEstab = :pCodigoEstab AND ClassifOrgan = :pClassifOrgan");
    WriteFile(dir_ / "q" / "Positional.sql", "SELECT DescrOrgan FROM Organograma WHERE ? = 1");
    // Marked with @ where CalculoEvento19 uses a colon; both are named forms in SQLite, and the
    // parameter itself is created as pDesde without a mark.
    WriteFile(dir_ / "q" / "Since.sql",
              "SELECT DescrOrgan FROM Organograma WHERE Criado >= @pDesde ORDER BY Criado");
    // Names a table that does not exist. SetUp still succeeds, as a query's text is not compiled
    // before the query is used.
    WriteFile(dir_ / "q" / "Broken.sql", "SELECT x FROM nowhere");
    // The database and the query files must exist by now, which is why these three objects are
    // optionals filled here. The service takes the other two and so comes last.
    database_.emplace(Database::OpenReadOnly(dir_ / "t.db"));
    catalog_.emplace(dir_ / "q");
    service_.emplace(*database_, *catalog_);
    service_->SetListener(&listener_);
  }

  // Builds a new list in params_ and destroys the one before it, so a reference from an earlier
  // call must not be used afterwards. Tests change values by position, 0 for the company and 2 for
  // the classification, so the order of creation here has to stay.
  host::TParams& Params(int company, int establishment, const char* classification) {
    params_ = std::make_unique<host::TParams>();
    params_->CreateParam(FieldKind::kInteger, "pCodigoEmpresa", ParamType::kInput)
        .SetAsInteger(company);
    params_->CreateParam(FieldKind::kInteger, "pCodigoEstab", ParamType::kInput)
        .SetAsInteger(establishment);
    params_->CreateParam(FieldKind::kText, "pClassifOrgan", ParamType::kInput)
        .SetAsString(classification);
    return *params_;
  }

  // The message of running stored query `name`, which must fail.
  static std::string ErrorOf(std::string_view name, const host::TParams* params) {
    // ExecutarSQL finds the service through ScopedQueryService, so a test has to create one before
    // it calls this.
    return MessageOf<host::EDatabaseError>(
        [&] { host::ExecutarSQL(name, params, true, true, -1, "", nullptr, true); });
  }

  TempDir dir_;
  std::optional<Database> database_;
  std::optional<QueryCatalog> catalog_;
  std::optional<SqliteQueryService> service_;
  RecordingListener listener_;
  std::unique_ptr<host::TParams> params_;
};

TEST_F(QueryServiceTest, BindsByNameAndRefreshReusesTheStatement) {
  host::ScopedQueryService installed(*service_);
  host::TParams& params = Params(1, 1, "1.01");
  std::unique_ptr<host::DataSet> data =
      host::ExecutarSQL("CalculoEvento19", &params, true, true, -1, "", nullptr, true);
  EXPECT_EQ(data->FieldByName("DescrOrgan").AsString(), "Administração");

  params.Items(2).SetAsString("1.02");
  host::RefreshSQL(*data, &params, true);
  EXPECT_EQ(data->FieldByName("DescrOrgan").AsString(), "Produção");

  // Two values change at once: company 2 with '1.01' is Vendas, while a company left at 1 would
  // give Administração again.
  params.Items(0).SetAsInteger(2);
  params.Items(2).SetAsString("1.01");
  host::RefreshSQL(*data, &params, true);
  EXPECT_EQ(data->RecordCount(), 1);
  EXPECT_EQ(data->FieldByName("DescrOrgan").AsString(), "Vendas");

  // No row has this classification. The empty result must replace the old row, not leave Vendas in
  // the dataset.
  params.Items(2).SetAsString("9.99");
  host::RefreshSQL(*data, &params, true);
  EXPECT_EQ(data->RecordCount(), 0);
  EXPECT_TRUE(data->Eof());
  EXPECT_EQ(data->FieldByName("DescrOrgan").AsString(), "") << "no record reads as empty";

  EXPECT_EQ(service_->Compilations(), 1) << "the query's text is compiled once";
  EXPECT_EQ(listener_.calls, (std::vector<std::string>{"Execute CalculoEvento19 3", "Refresh 3",
                                                       "Refresh 3", "Refresh 3"}));
}

TEST_F(QueryServiceTest, APreparedQueryServesTheFirstExecute) {
  // The second call finds the query prepared already and must not raise the count. Both go to the
  // service itself, so they work before it is installed.
  service_->Prepare("CalculoEvento19");
  service_->Prepare("CalculoEvento19");
  EXPECT_EQ(service_->Compilations(), 1);
  host::ScopedQueryService installed(*service_);
  std::unique_ptr<host::DataSet> data = host::ExecutarSQL("CalculoEvento19", &Params(1, 1, "1.02"),
                                                          true, true, -1, "", nullptr, true);
  EXPECT_EQ(data->FieldByName("DescrOrgan").AsString(), "Produção");
  EXPECT_EQ(service_->Compilations(), 1) << "compiled when prepared, not again";
  try {
    service_->Prepare("Missing");
    ADD_FAILURE() << "prepared a query the catalog lacks";
  } catch (const host::EDatabaseError& error) {
    EXPECT_NE(error.Message().find("stored query 'Missing' is not in the catalog"),
              std::string::npos)
        << error.Message();
  }
}

TEST_F(QueryServiceTest, AValueIsNeverSplicedIntoTheText) {
  host::ScopedQueryService installed(*service_);
  // Pasted into the query, this text would close the literal and add OR '1'='1', which is true for
  // all three rows. Bound as a value it is compared whole, and no ClassifOrgan equals it.
  host::TParams& params = Params(1, 1, "1.01' OR '1'='1");
  std::unique_ptr<host::DataSet> data =
      host::ExecutarSQL("CalculoEvento19", &params, true, true, -1, "", nullptr, true);
  EXPECT_EQ(data->RecordCount(), 0);
}

TEST_F(QueryServiceTest, ParametersBindByTheirDataType) {
  host::ScopedQueryService installed(*service_);
  host::TParams params;
  // A date parameter binds as the ISO text that date columns hold.
  params.CreateParam(FieldKind::kDateTime, "pDesde", ParamType::kInput)
      .SetValue(host::Variant::DateTime(host::EncodeDate(2021, 5, 1)));
  std::unique_ptr<host::DataSet> data =
      host::ExecutarSQL("Since", &params, true, true, -1, "", nullptr, true);
  // Texts are compared here, and >= keeps the row of 2021-05-01 itself along with the one of 2022.
  // A value bound as '2021-05-01 00:00:00' would sort after '2021-05-01' and lose that row.
  EXPECT_EQ(data->RecordCount(), 2);
  EXPECT_EQ(data->FieldByName("DescrOrgan").AsString(), "Produção");

  // An integer parameter given as text binds as the integer.
  host::TParams& text_codes = Params(1, 1, "1.02");
  text_codes.Items(0).SetAsString("1");
  host::RefreshSQL(*data, &params, true);
  std::unique_ptr<host::DataSet> described =
      host::ExecutarSQL("CalculoEvento19", &text_codes, true, true, -1, "", nullptr, true);
  EXPECT_EQ(described->FieldByName("DescrOrgan").AsString(), "Produção");

  text_codes.Items(0).SetAsString("one");
  EXPECT_THAT(ErrorOf("CalculoEvento19", &text_codes),
              HasSubstr("stored query 'CalculoEvento19', parameter :pCodigoEmpresa: 'one' is not "
                        "an integer"));

  // An empty value binds NULL, which equals nothing.
  text_codes.Items(0).SetValue(host::Variant());
  std::unique_ptr<host::DataSet> none =
      host::ExecutarSQL("CalculoEvento19", &text_codes, true, true, -1, "", nullptr, true);
  EXPECT_EQ(none->RecordCount(), 0);
}

TEST_F(QueryServiceTest, FailuresNameTheQuery) {
  host::ScopedQueryService installed(*service_);
  host::TParams two;
  two.CreateParam(FieldKind::kInteger, "pCodigoEmpresa", ParamType::kInput).SetAsInteger(1);
  two.CreateParam(FieldKind::kInteger, "pCodigoEstab", ParamType::kInput).SetAsInteger(1);
  struct Case {
    std::string query;
    std::string message;
    // Null unless a case sets it, which runs the query with no list at all; the second case then
    // reports the first parameter name in the text.
    const host::TParams* params = nullptr;
  };
  // The last name would lead out of the catalog's folder, so it is refused as a name and does not
  // get the answer for a name that is merely absent.
  const std::vector<Case> cases = {
      {"CalculoEvento19",
       "stored query 'CalculoEvento19' uses :pClassifOrgan, which its parameter list does not "
       "hold",
       &two},
      {"CalculoEvento19", "stored query 'CalculoEvento19' uses :pCodigoEmpresa"},
      {"Positional", "stored query 'Positional' uses a positional parameter"},
      {"Broken", "stored query 'Broken': no such table: nowhere"},
      {"Missing", "stored query 'Missing' is not in the catalog"},
      {"../t", "refused stored query name '../t'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_THAT(ErrorOf(c.query, c.params), HasSubstr(c.message));
  }
}

TEST_F(QueryServiceTest, RefreshNeedsADatasetOfThisService) {
  host::MemDataSet foreign;
  EXPECT_THROW(service_->Refresh(foreign, nullptr, true), host::EDatabaseError);
}

TEST_F(QueryServiceTest, HonoursMaxRowsAndOpen) {
  host::TParams params;
  params.CreateParam(FieldKind::kText, "pDesde", ParamType::kInput).SetAsString("2000-01-01");
  host::QueryOptions options;
  options.max_rows = 1;
  EXPECT_EQ(service_->Execute("Since", &params, options)->RecordCount(), 1);
  options.max_rows = -1;
  options.open = false;
  // With open off, Execute hands back a dataset without records. It still belongs to the service,
  // so Refresh can load it, now without a limit.
  std::unique_ptr<host::DataSet> closed = service_->Execute("Since", &params, options);
  EXPECT_EQ(closed->RecordCount(), 0);
  service_->Refresh(*closed, &params, true);
  EXPECT_EQ(closed->RecordCount(), 3);
  // Open is set back, so the connection name is what makes the next call throw.
  options.open = true;
  options.connection_name = "OUTRA";
  EXPECT_THROW(service_->Execute("Since", &params, options), host::EDatabaseError);
}

TEST_F(QueryServiceTest, TheHostsOwnLoadIsNotToldToTheListener) {
  host::TParams params;
  params.CreateParam(FieldKind::kText, "pDesde", ParamType::kInput).SetAsString("2000-01-01");
  std::int64_t progress = -1;
  std::unique_ptr<host::MemDataSet> data =
      service_->Load("Since", &params, [&](std::int64_t rows) { progress = rows; });
  EXPECT_EQ(data->StoredRecordCount(), 3);
  EXPECT_EQ(progress, 3);
  // SetUp attached the listener, so an empty list means that Load ran without notifying it.
  EXPECT_TRUE(listener_.calls.empty());
}

// A text reads as a floating-point number by one rule wherever the framework
// meets one: a variant's AsFloat, a Locate key on a float field, a float
// parameter of a stored query.
TEST(TextToNumberTest, OneRuleForVariantsLocateKeysAndQueryParameters) {
  struct Case {
    const char* text;
    std::optional<double> number;  // none: not a number
  };
  // Blanks around the number, one sign, a bare point on either side of the digits and an exponent
  // are accepted: -625E-4 is -625 / 10000 = -0.0625. Refused are forms that C's strtod would take,
  // such as 0x10, inf and nan, and 1e400, which exceeds the largest double, about 1.8e308.
  const Case cases[] = {
      {"1.5", 1.5},
      {" 1.5", 1.5},
      {"1.5  ", 1.5},
      {"+1.5", 1.5},
      {"-0.25", -0.25},
      {".5", 0.5},
      {"5.", 5},
      {"007", 7},
      {"2e3", 2000},
      {"-625E-4", -0.0625},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {".", std::nullopt},
      {"1,5", std::nullopt},
      {"1 5", std::nullopt},
      {"1.5x", std::nullopt},
      {"+-5", std::nullopt},
      {"++5", std::nullopt},
      {"e5", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {"-inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e400", std::nullopt},
  };
  // Every number of the table, once: in a dataset's float field and in a
  // table that the stored query reads.
  const double numbers[] = {1.5, -0.25, 0.5, 5, 7, 2000, -0.0625};
  host::MemDataSet data;
  const int valor = data.DefineField("Valor", FieldKind::kFloat);
  std::string sql = "CREATE TABLE Numeros (Valor REAL);";
  // 1.5 occurs in four cases but once in this list, so the query can return exactly one row. A new
  // case with a new number needs its value in the list too, or Locate and the query find nothing.
  for (double number : numbers) {
    data.Append();
    data.SetNumber(valor, number);
    sql += "INSERT INTO Numeros VALUES (" + host::Variant::Float(number).AsText() + ");";
  }
  TempDir dir;
  ExecuteSql(dir / "n.db", sql);
  std::filesystem::create_directories(dir / "q");
  WriteFile(dir / "q" / "Numero.sql", "SELECT Valor FROM Numeros WHERE Valor = :pValor");
  const Database database = Database::OpenReadOnly(dir / "n.db");
  const QueryCatalog catalog(dir / "q");
  SqliteQueryService service(database, catalog);

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    // A variant.
    if (c.number) {
      EXPECT_EQ(host::Variant(c.text).AsFloat(), *c.number);
    } else {
      EXPECT_THROW(host::Variant(c.text).AsFloat(), host::EConvertError);
    }
    // A locate key.
    data.First();
    // A key that is no number is not an error here: Locate returns false where AsFloat throws.
    const bool found = data.Locate("Valor", host::Variant(c.text), 0);
    EXPECT_EQ(found, c.number.has_value());
    // Tests both, so that a record found by mistake does not lead to reading an empty optional.
    if (found && c.number) {
      EXPECT_EQ(data.Fields(valor).AsFloat(), *c.number);
    }
    // A query parameter.
    host::TParams params;
    params.CreateParam(FieldKind::kFloat, "pValor", ParamType::kInput).SetAsString(c.text);
    if (c.number) {
      std::unique_ptr<host::DataSet> rows = service.Execute("Numero", &params, {});
      ASSERT_EQ(rows->RecordCount(), 1);
      EXPECT_EQ(rows->FieldByName("Valor").AsFloat(), *c.number);
    } else {
      try {
        service.Execute("Numero", &params, {});
        ADD_FAILURE() << "the parameter was bound";
      } catch (const host::EDatabaseError& e) {
        // Compares the whole message, not a part of it, so the value must be quoted as given: a
        // text of three blanks appears with all three.
        EXPECT_EQ(e.Message(), "stored query 'Numero', parameter :pValor: '" + std::string(c.text) +
                                   "' is not a number");
      }
    }
  }
}

}  // namespace
}  // namespace runner
