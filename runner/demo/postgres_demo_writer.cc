/*
 * Fills five PostgreSQL tables inside one transaction. WritePostgresDemo connects, looks for
 * existing tables, recreates the schema and then runs the generator twice, because a connection
 * can carry only one COPY at a time. In each pass a TableCopier turns the generator's rows into
 * fields of the CopyRows objects it was given, and Connection::Copy frames the stream. The small
 * tables are buffered during the first pass and sent through COPYs of their own at the end. An
 * error at any step throws, and closing the connection without COMMIT makes the server roll
 * everything back.
 */
#include "runner/demo/postgres_demo_writer.h"

#include <libpq-fe.h>

#include <memory>

#include "host/exceptions.h"
#include "runner/postgres/connection_string.h"

namespace demo {

namespace {

// Serves both the DROP and the ANALYZE, so a table added to the schema belongs here too.
constexpr const char* kTables = "dependente, funcionario, organograma, estabelecimento, empresa";

// COPY is given no column list, so the column order here must match the order in which TableCopier
// writes the fields. The tables declare no foreign keys, and the load depends on that: Funcionario
// and Dependente are filled before Empresa, which an ordinary foreign key would reject at the end
// of the COPY.
constexpr const char* kSchema = R"sql(
CREATE TABLE Empresa (
  CodigoEmpresa integer NOT NULL PRIMARY KEY,
  NomeEmpresa text NOT NULL
);
CREATE TABLE Estabelecimento (
  CodigoEmpresa integer NOT NULL,
  CodigoEstab integer NOT NULL,
  NomeEstab text NOT NULL,
  PRIMARY KEY (CodigoEmpresa, CodigoEstab)
);
CREATE TABLE Organograma (
  CodigoEmpresa integer NOT NULL,
  ClassifOrgan text NOT NULL,
  DescrOrgan text NOT NULL,
  PRIMARY KEY (CodigoEmpresa, ClassifOrgan)
);
CREATE TABLE Funcionario (
  CodigoEmpresa integer NOT NULL,
  CodigoFuncContr integer NOT NULL,
  NomeFunc text NOT NULL,
  CodigoEstab integer NOT NULL,
  ClassifOrgan text NOT NULL,
  PRIMARY KEY (CodigoEmpresa, CodigoFuncContr)
);
CREATE TABLE Dependente (
  CodigoEmpresa integer NOT NULL,
  CodigoFuncContr integer NOT NULL,
  CodigoDepend integer NOT NULL,
  NomeDepend text NOT NULL,
  DataNasc date NOT NULL,
  Parentesco integer NOT NULL,
  Sexo text NOT NULL,
  IdadeLimSalFam integer NOT NULL,
  FormaControleIR integer NOT NULL,
  IdadeLimIR integer NOT NULL,
  DataInicialDependPerIR date,
  DataFinalDependPerIR date,
  PRIMARY KEY (CodigoEmpresa, CodigoFuncContr, CodigoDepend)
);
)sql";

// libpq wants PQfinish even for a connection that failed to open, which the unique_ptr guarantees
// when the constructor throws.
struct Finish {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct Clear {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, Clear>;

// Reduces a libpq message, which usually ends in a newline and may carry DETAIL or HINT lines, to
// its first line. "ERROR:  no such table\nHINT: x" becomes "no such table"; a text without a
// newline is kept whole.
std::string FirstLine(std::string message) {
  if (message.starts_with("ERROR:  ")) message.erase(0, 8);
  std::size_t end = message.find('\n');
  return end == std::string::npos ? message : message.substr(0, end);
}

// Rows of one table in COPY's text format, sent in blocks.
class CopyRows {
 public:
  // Held rows are sent only by Send, for a COPY that starts later.
  explicit CopyRows(PGconn* connection, bool hold = false) : connection_(connection), hold_(hold) {}

  CopyRows& Int(std::int64_t value) {
    Separate();
    line_ += std::to_string(value);
    return *this;
  }
  // Tab separates fields, newline ends a row and backslash starts an escape, so these must be
  // escaped inside a value. A name holding the two characters \N therefore arrives as text, not as
  // NULL. Going byte by byte is fine for accents, since no byte of a multi-byte UTF-8 character
  // equals an ASCII one.
  CopyRows& Text(std::string_view value) {
    Separate();
    for (char c : value) {
      switch (c) {
        case '\\':
          line_ += "\\\\";
          break;
        case '\t':
          line_ += "\\t";
          break;
        case '\n':
          line_ += "\\n";
          break;
        case '\r':
          line_ += "\\r";
          break;
        default:
          line_ += c;
      }
    }
    return *this;
  }
  CopyRows& Date(const std::optional<IsoDate>& value) {
    if (value) return Text(value->View());
    Separate();
    // COPY's mark for NULL must go out unescaped; passed through Text, its backslash would be
    // doubled and the server would try to read it as a date.
    line_ += "\\N";
    return *this;
  }
  // The size is checked only between rows, so a block may exceed kBlock by part of a row. Held
  // rows skip the check and pile up until Send.
  void End() {
    line_ += '\n';
    first_ = true;
    if (!hold_ && line_.size() >= kBlock) Send();
  }
  // Needs a COPY open on the connection. An empty buffer sends nothing, which lets Copy call this
  // after a fill that never used its rows.
  void Send() {
    if (!line_.empty() &&
        PQputCopyData(connection_, line_.data(), static_cast<int>(line_.size())) != 1) {
      throw host::Exception(FirstLine(PQerrorMessage(connection_)));
    }
    line_.clear();
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  // Puts a tab before every field but the first of a row: Int(1).Text("A").End() gives "1", a tab,
  // "A" and a newline.
  void Separate() {
    if (!first_) line_ += '\t';
    first_ = false;
  }

  PGconn* connection_;
  bool hold_;
  std::string line_;
  bool first_ = true;
};

class Connection {
 public:
  Connection(const std::string& target) : shown_(runner::MaskPassword(target)) {
    const std::string info = runner::ConnectionInfo(target);
    // The final argument 1 of PQconnectdbParams makes libpq expand dbname as a whole connection
    // string. Later keywords override it, so the encoding is UTF8 whatever the string asks for,
    // while the fallback name applies only if the string sets no application_name.
    const char* keywords[] = {"dbname", "fallback_application_name", "client_encoding", nullptr};
    const char* values[] = {info.c_str(), "rwdemo", "UTF8", nullptr};
    connection_.reset(PQconnectdbParams(keywords, values, 1));
    if (PQstatus(connection_.get()) != CONNECTION_OK) {
      throw host::Exception(
          "cannot connect to the database '" + shown_ +
          "': " + runner::MaskPasswordIn(FirstLine(PQerrorMessage(connection_.get())), target));
    }
    // Drops notices, which libpq would otherwise print on stderr, such as the one DROP TABLE IF
    // EXISTS gives for each absent table.
    PQsetNoticeProcessor(
        connection_.get(), [](void*, const char*) {}, nullptr);
  }

  PGconn* Handle() const { return connection_.get(); }
  const std::string& Shown() const { return shown_; }

  // Given several statements, as in kSchema, PQexec stops at the first that fails and returns its
  // result, so one status check covers them all. A null result also reads as a failure.
  Result Run(const std::string& sql) {
    Result result(PQexec(connection_.get(), sql.c_str()));
    ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail();
    return result;
  }

  // Streams the rows that `fill` writes into `table` (COPY ... FROM STDIN).
  template <typename Fill>
  void Copy(const std::string& table, Fill fill) {
    Result started(PQexec(connection_.get(), ("COPY " + table + " FROM STDIN").c_str()));
    if (PQresultStatus(started.get()) != PGRES_COPY_IN) Fail();
    CopyRows rows(connection_.get());
    fill(rows);
    // Sends the last block, which End left behind for being below kBlock.
    rows.Send();
    if (PQputCopyEnd(connection_.get(), nullptr) != 1) Fail();
    // The verdict on the rows arrives only here: a duplicate key or a malformed field may pass
    // every PQputCopyData and still fail the COPY.
    Result ended(PQgetResult(connection_.get()));
    if (PQresultStatus(ended.get()) != PGRES_COMMAND_OK) Fail();
    // libpq accepts the next command only after PQgetResult has returned null.
    while (Result(PQgetResult(connection_.get())) != nullptr) {
    }
  }

  [[noreturn]] void Fail() const {
    throw host::Exception("cannot write the database '" + shown_ +
                          "': " + FirstLine(PQerrorMessage(connection_.get())));
  }

 private:
  std::unique_ptr<PGconn, Finish> connection_;
  std::string shown_;
};

// Hands each table's rows to its CopyRows; a table without one passes by.
class TableCopier final : public DemoWriter {
 public:
  // The pointers choose what a pass writes: the first pass sets all but dependents, the second
  // sets dependents alone. They are borrowed and must outlive the Generate call.
  CopyRows* companies = nullptr;
  CopyRows* establishments = nullptr;
  CopyRows* org_chart = nullptr;
  CopyRows* employees = nullptr;
  CopyRows* dependents = nullptr;

  void AddCompany(const Company& company) override {
    if (companies != nullptr) companies->Int(company.code).Text(company.name).End();
    if (establishments != nullptr) {
      for (std::size_t i = 0; i < company.establishments.size(); ++i) {
        establishments->Int(company.code)
            .Int(static_cast<std::int64_t>(i + 1))
            .Text(company.establishments[i])
            .End();
      }
    }
    if (org_chart != nullptr) {
      for (const OrgUnit& unit : company.org_chart) {
        org_chart->Int(company.code).Text(unit.classification).Text(unit.description).End();
      }
    }
  }

  void AddEmployee(const Company& company, const Employee& employee) override {
    if (employees == nullptr) return;
    employees->Int(company.code)
        .Int(employee.contract)
        .Text(employee.name)
        .Int(employee.establishment)
        .Text(employee.unit->classification)
        .End();
  }

  void AddDependent(const Company& company, const Employee& employee,
                    const Dependent& dependent) override {
    if (dependents == nullptr) return;
    dependents->Int(company.code)
        .Int(employee.contract)
        .Int(dependent.code)
        .Text(dependent.name)
        .Text(dependent.birth.View())
        .Int(dependent.relationship)
        .Text(std::string_view(&dependent.sex, 1))
        .Int(dependent.family_allowance_age)
        .Int(dependent.tax_control)
        .Int(dependent.tax_age)
        .Date(dependent.tax_from)
        .Date(dependent.tax_to)
        .End();
  }
};

}  // namespace

Totals WritePostgresDemo(const std::string& target, const GeneratorOptions& options, bool force) {
  Connection connection(target);
  // An aggregate without GROUP BY returns one row even when nothing matches, with NULL in it,
  // hence the PQgetisnull test. If only two tables exist, found reads like "dependente, empresa".
  Result existing = connection.Run(
      "SELECT string_agg(tablename, ', ' ORDER BY tablename) FROM pg_tables WHERE schemaname = "
      "current_schema() AND tablename IN ('empresa', 'estabelecimento', 'organograma', "
      "'funcionario', 'dependente')");
  const std::string found =
      PQgetisnull(existing.get(), 0, 0) ? "" : PQgetvalue(existing.get(), 0, 0);
  if (!found.empty() && !force) {
    throw host::Exception("the database '" + connection.Shown() + "' already holds " + found +
                          "; give --force to replace them");
  }
  // One transaction: a failure leaves the database as it was.
  connection.Run("BEGIN");
  if (!found.empty()) connection.Run(std::string("DROP TABLE IF EXISTS ") + kTables);
  connection.Run(kSchema);
  // COPY loads one table at a time and the generator is deterministic: the
  // first pass streams the employees (keeping the companies' few rows), the
  // second the dependents; no large table is held in memory.
  CopyRows companies(connection.Handle(), /*hold=*/true);
  CopyRows establishments(connection.Handle(), true);
  CopyRows org_chart(connection.Handle(), true);
  Totals totals;
  // While this COPY is open the connection can take no rows for other tables, which is why the
  // three small ones are held.
  connection.Copy("Funcionario", [&](CopyRows& rows) {
    TableCopier copier;
    copier.companies = &companies;
    copier.establishments = &establishments;
    copier.org_chart = &org_chart;
    copier.employees = &rows;
    totals = Generate(options, copier);
  });
  // Must use the same options as the first pass: the contract codes written here match the
  // employees only because both runs produce identical rows. Its totals would be the same and are
  // dropped.
  connection.Copy("Dependente", [&](CopyRows& rows) {
    TableCopier copier;
    copier.dependents = &rows;
    Generate(options, copier);
  });
  // The fill ignores the CopyRows it is handed and sends the held buffer into the COPY just opened
  // for its table.
  connection.Copy("Empresa", [&](CopyRows&) { companies.Send(); });
  connection.Copy("Estabelecimento", [&](CopyRows&) { establishments.Send(); });
  connection.Copy("Organograma", [&](CopyRows&) { org_chart.Send(); });
  // Runs inside the transaction, so the planner's statistics become visible together with the
  // rows.
  connection.Run("ANALYZE " + std::string(kTables));
  connection.Run("COMMIT");
  return totals;
}

}  // namespace demo
