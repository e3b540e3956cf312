/*
 * Builds the demo database as one SQLite file, either as five keyed tables or as one wide table.
 * WriteSqliteDemo opens a database at a temporary path, creates the chosen schema, and passes the
 * generator a NormalizedWriter or a DenormalizedWriter. Each writer keeps prepared inserts and
 * binds every row through a short-lived Row, whose calls must follow the table's column order. The
 * finished file takes the output's name only after the transaction is committed and the database
 * closed, so an earlier failure never reaches that step.
 */
#include "runner/demo/sqlite_demo_writer.h"

#include <sqlite3.h>

#include <memory>
#include <system_error>

#include "host/exceptions.h"
#include "runner/atomic_output.h"
#include "runner/sqlite_database.h"

namespace demo {

namespace {

using runner::Statement;

// WITHOUT ROWID tables are stored in primary-key order, which is the order
// the rows are written in and the order every join of the report's queries
// looks them up by: no separate index is needed.
constexpr const char* kNormalizedSchema = R"sql(
CREATE TABLE Empresa (
  CodigoEmpresa INTEGER NOT NULL PRIMARY KEY,
  NomeEmpresa TEXT NOT NULL
);
CREATE TABLE Estabelecimento (
  CodigoEmpresa INTEGER NOT NULL REFERENCES Empresa,
  CodigoEstab INTEGER NOT NULL,
  NomeEstab TEXT NOT NULL,
  PRIMARY KEY (CodigoEmpresa, CodigoEstab)
) WITHOUT ROWID;
CREATE TABLE Organograma (
  CodigoEmpresa INTEGER NOT NULL REFERENCES Empresa,
  ClassifOrgan TEXT NOT NULL,
  DescrOrgan TEXT NOT NULL,
  PRIMARY KEY (CodigoEmpresa, ClassifOrgan)
) WITHOUT ROWID;
CREATE TABLE Funcionario (
  CodigoEmpresa INTEGER NOT NULL,
  CodigoFuncContr INTEGER NOT NULL,
  NomeFunc TEXT NOT NULL,
  CodigoEstab INTEGER NOT NULL,
  ClassifOrgan TEXT NOT NULL,
  PRIMARY KEY (CodigoEmpresa, CodigoFuncContr),
  FOREIGN KEY (CodigoEmpresa, CodigoEstab) REFERENCES Estabelecimento,
  FOREIGN KEY (CodigoEmpresa, ClassifOrgan) REFERENCES Organograma
) WITHOUT ROWID;
CREATE TABLE Dependente (
  CodigoEmpresa INTEGER NOT NULL,
  CodigoFuncContr INTEGER NOT NULL,
  CodigoDepend INTEGER NOT NULL,
  NomeDepend TEXT NOT NULL,
  DataNasc DATE NOT NULL,
  Parentesco INTEGER NOT NULL,
  Sexo TEXT NOT NULL,
  IdadeLimSalFam INTEGER NOT NULL,
  FormaControleIR INTEGER NOT NULL,
  IdadeLimIR INTEGER NOT NULL,
  DataInicialDependPerIR DATE,
  DataFinalDependPerIR DATE,
  PRIMARY KEY (CodigoEmpresa, CodigoFuncContr, CodigoDepend),
  FOREIGN KEY (CodigoEmpresa, CodigoFuncContr) REFERENCES Funcionario
) WITHOUT ROWID;
)sql";

// The columns of the report's main query, in its order.
constexpr const char* kDenormalizedSchema = R"sql(
CREATE TABLE Dependentes (
  CodigoEmpresa INTEGER,
  NomeEmpresa TEXT,
  CodigoEstab INTEGER,
  NomeEstab TEXT,
  ClassifOrgan TEXT,
  DescrOrgan TEXT,
  CodigoFuncContr INTEGER,
  NomeFunc TEXT,
  CodigoDepend INTEGER,
  NomeDepend TEXT,
  DataNasc DATE,
  Parentesco INTEGER,
  Sexo TEXT,
  IdadeLimSalFam INTEGER,
  FormaControleIR INTEGER,
  IdadeLimIR INTEGER,
  DataInicialDependPerIR DATE,
  DataFinalDependPerIR DATE
);
)sql";

// The columns of an insert, bound in order, then run.
class Row {
 public:
  // Made afresh for each row, so that numbering starts again at the first column; a Row kept for a
  // second row would go on binding past the last placeholder.
  explicit Row(Statement& insert) : insert_(insert) {}

  Row& Int(std::int64_t value) {
    Check(sqlite3_bind_int64(insert_.Handle(), ++column_, value));
    return *this;
  }
  // The text must live until Run.
  Row& Text(std::string_view value) {
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text. The length is
    // passed, so a view needs no terminating zero, which the one-character view of the sex relies
    // on.
    Check(sqlite3_bind_text(insert_.Handle(), ++column_, value.data(),
                            static_cast<int>(value.size()), SQLITE_STATIC));
    return *this;
  }
  // Either branch uses up exactly one column, so the values after an absent date keep their
  // places.
  Row& Date(const std::optional<IsoDate>& value) {
    if (value) return Text(value->View());
    Check(sqlite3_bind_null(insert_.Handle(), ++column_));
    return *this;
  }
  // The dependent's own columns, in the order both forms store them.
  Row& Dependent(const demo::Dependent& dependent) {
    // Binds ten columns from wherever the row stands: 3 to 12 in Dependente, after the company and
    // contract, and 9 to 18 in the denormalized table.
    return Int(dependent.code)
        .Text(dependent.name)
        .Text(dependent.birth.View())
        .Int(dependent.relationship)
        .Text(std::string_view(&dependent.sex, 1))
        .Int(dependent.family_allowance_age)
        .Int(dependent.tax_control)
        .Int(dependent.tax_age)
        .Date(dependent.tax_from)
        .Date(dependent.tax_to);
  }

  void Run() { insert_.Run(); }

 private:
  void Check(int result) const {
    // sqlite3_errstr describes the bare result code, so no connection handle is needed here.
    if (result != SQLITE_OK) {
      throw host::EDatabaseError(std::string("cannot bind a value: ") + sqlite3_errstr(result));
    }
  }

  Statement& insert_;
  // The last column bound. SQLite numbers placeholders from 1, hence the increment before each
  // use.
  int column_ = 0;
};

// The insert names no columns, so `columns` must equal the table's full count: Insert(db,
// "Empresa", 2) gives "INSERT INTO Empresa VALUES (?, ?)". The loop starts at 1 because the first
// placeholder is already in the text. SQLite can prepare it only once the table exists.
Statement Insert(const runner::Database& db, const std::string& table, int columns) {
  std::string sql = "INSERT INTO " + table + " VALUES (?";
  for (int i = 1; i < columns; ++i) sql += ", ?";
  return Statement(db, sql + ")", table, Statement::Writes{});
}

// The five tables, each row as it comes.
class NormalizedWriter final : public DemoWriter {
 public:
  explicit NormalizedWriter(const runner::Database& db)
      : companies_(Insert(db, "Empresa", 2)),
        establishments_(Insert(db, "Estabelecimento", 3)),
        org_chart_(Insert(db, "Organograma", 3)),
        employees_(Insert(db, "Funcionario", 5)),
        dependents_(Insert(db, "Dependente", 12)) {}

  // The company goes in before its establishments and units, which refer to it, and all of them
  // before the employees that refer to them.
  void AddCompany(const Company& company) override {
    Row(companies_).Int(company.code).Text(company.name).Run();
    for (std::size_t i = 0; i < company.establishments.size(); ++i) {
      Row(establishments_)
          .Int(company.code)
          .Int(static_cast<std::int64_t>(i + 1))
          .Text(company.establishments[i])
          .Run();
    }
    for (const OrgUnit& unit : company.org_chart) {
      Row(org_chart_).Int(company.code).Text(unit.classification).Text(unit.description).Run();
    }
  }

  void AddEmployee(const Company& company, const Employee& employee) override {
    Row(employees_)
        .Int(company.code)
        .Int(employee.contract)
        .Text(employee.name)
        .Int(employee.establishment)
        .Text(employee.unit->classification)
        .Run();
  }

  void AddDependent(const Company& company, const Employee& employee,
                    const demo::Dependent& dependent) override {
    Row(dependents_).Int(company.code).Int(employee.contract).Dependent(dependent).Run();
  }

 private:
  Statement companies_;
  Statement establishments_;
  Statement org_chart_;
  Statement employees_;
  Statement dependents_;
};

// One row per dependent, with the columns of the report's main query.
class DenormalizedWriter final : public DemoWriter {
 public:
  explicit DenormalizedWriter(const runner::Database& db)
      : rows_(Insert(db, kDenormalizedTable, 18)) {}

  // Companies and employees get no rows of their own here: their columns are repeated on each
  // dependent's row, so an employee without dependents does not appear in the table.
  void AddCompany(const Company&) override {}
  void AddEmployee(const Company&, const Employee&) override {}

  void AddDependent(const Company& company, const Employee& employee,
                    const demo::Dependent& dependent) override {
    // The first eight columns come from the company and the employee. Establishment numbers start
    // at 1 and the vector at 0, so establishment 1 reads the name at index 0.
    Row(rows_)
        .Int(company.code)
        .Text(company.name)
        .Int(employee.establishment)
        .Text(company.establishments[static_cast<std::size_t>(employee.establishment - 1)])
        .Text(employee.unit->classification)
        .Text(employee.unit->description)
        .Int(employee.contract)
        .Text(employee.name)
        .Dependent(dependent)
        .Run();
  }

 private:
  Statement rows_;
};

}  // namespace

Totals WriteSqliteDemo(const std::filesystem::path& output, const GeneratorOptions& options,
                       bool denormalized, bool force) {
  const std::string shown = output.string();
  std::error_code error;
  // symlink_status does not follow links, so even a link to nowhere counts as existing. With the
  // error_code overload a failed lookup does not throw; it counts as absent, and the steps below
  // go on.
  if (!force && std::filesystem::exists(std::filesystem::symlink_status(output, error))) {
    throw host::Exception(shown + " already exists; give --force to replace it");
  }
  std::unique_ptr<runner::Output> file = runner::Output::ToFile(output);
  // The database is built under a temporary path and then renamed, which an output that is written
  // straight does not allow.
  if (file->WrittenStraight()) {
    throw host::Exception("cannot write " + shown + ": a database needs a regular file");
  }
  Totals totals;
  try {
    // The database is declared inside the try block so that leaving the block closes it before
    // Commit renames the file.
    runner::Database db = runner::Database::OpenForWriting(file->TemporaryPath(), shown);
    // Nothing here needs to survive a crash: the file is renamed into place
    // only once complete.
    db.Execute(
        "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
        "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -65536;");
    db.Execute("BEGIN");
    // Must precede the writer, whose constructor sets up inserts into these tables.
    db.Execute(denormalized ? kDenormalizedSchema : kNormalizedSchema);
    std::unique_ptr<DemoWriter> writer;
    if (denormalized) {
      writer = std::make_unique<DenormalizedWriter>(db);
    } else {
      writer = std::make_unique<NormalizedWriter>(db);
    }
    totals = Generate(options, *writer);
    // Releases the writer's prepared statements while the database is still open, ahead of the
    // commit and the close.
    writer.reset();
    db.Execute("COMMIT");
  } catch (const host::Exception& failure) {
    // Puts the requested output's name in front of the failure, whichever step between opening and
    // COMMIT raised it.
    throw host::Exception("cannot write " + shown + ": " + failure.Message());
  }
  // The database is closed: its file is complete, synced and renamed.
  file->Commit();
  return totals;
}

}  // namespace demo
