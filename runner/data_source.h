// Where the report's data comes from: a SQLite file or a PostgreSQL server,
// behind one interface.
//
// A data source runs the stored queries of a catalog (query_catalog.h) on
// its database, only reading: it loads the main query into the report's
// dataset, serves ExecutarSQL and RefreshSQL to the module (it is the
// framework's QueryService), compiles the stored queries the report uses
// before anything prints, and lets the user's stop request interrupt a
// statement that runs. Every failure is a host::EDatabaseError whose message
// names the query (and the column and row of a value that does not fit) and
// never shows a password; an interrupted statement raises QueryInterrupted.
//
// The datasets a source returns borrow it: it must outlive them.
#ifndef RUNNER_DATA_SOURCE_H_
#define RUNNER_DATA_SOURCE_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/stored_query.h"
#include "runner/report_definition.h"

namespace host {
class TParams;
}  // namespace host

namespace runner {

// A statement stopped by the user's stop request (Ctrl-C while it runs).
class QueryInterrupted : public host::EDatabaseError {
 public:
  using host::EDatabaseError::EDatabaseError;
};

// Raises QueryInterrupted for stored query `query`, with its message.
[[noreturn]] void RaiseInterrupted(std::string_view query);

// Told of every query the module runs through the framework, before it runs.
class QueryListener {
 public:
  virtual ~QueryListener() = default;
  virtual void OnExecute(std::string_view name, const host::TParams* params) = 0;
  virtual void OnRefresh(const host::TParams* params) = 0;
};

class DataSource {
 public:
  virtual ~DataSource() = default;

  // The framework's stored-query service over this source, for the time the
  // module prints.
  virtual host::QueryService& Queries() = 0;
  // Borrowed; null for none.
  virtual void SetListener(QueryListener* listener) = 0;

  // Finds query `name` in the catalog and compiles it now, so that a query
  // that is missing or does not compile fails before anything prints; the
  // first ExecutarSQL of it uses what was compiled here.
  virtual void Prepare(std::string_view name) = 0;

  // Runs query `name` for the host itself (not told to the listener) and
  // loads every row into a new dataset, the columns planned by `fields`
  // (field_contract.h), with `progress` called now and then with the rows
  // read so far. While it runs, the stop request interrupts it.
  virtual std::unique_ptr<host::MemDataSet> Load(
      std::string_view name, const host::TParams* params,
      const std::vector<FieldDefinition>& fields,
      const std::function<void(std::int64_t rows)>& progress) = 0;

  // Statements compiled so far (Prepare, Execute and Load each compile at
  // most once per query).
  virtual int Compilations() const = 0;
};

// What --db and the run's options ask of the data source.
struct DataSourceOptions {
  // --db: a PostgreSQL connection string (IsPostgresConnection) or a SQLite
  // file.
  std::string target;
  // The catalog folder; its queries are taken in the source's dialect.
  std::filesystem::path catalog;
  // A limit on every statement's running time; none: the server's own.
  std::optional<std::chrono::milliseconds> statement_timeout;
};

// Raises host::EDatabaseError when the module asks to run stored query
// `query` on a connection of its own: a data source serves the report's
// database alone.
void RefuseOtherConnection(std::string_view query, const host::QueryOptions& options);

// The message of a statement that ran past --statement-timeout.
std::string StatementTimeoutMessage(std::string_view query, std::chrono::milliseconds timeout);

// True when `target` names a PostgreSQL database: a URI starting
// "postgresql:" or "postgres:" ("postgresql:" alone takes libpq's
// environment), or a keyword string ("host=... dbname=..."; its first word is
// followed by "="). Anything else is a SQLite file ("./a=b.db" for a file
// whose name looks like a keyword string).
bool IsPostgresConnection(std::string_view target);

// Opens the data source that `options.target` names, read-only. Raises
// host::EDatabaseError when it cannot be opened, naming it with any password
// masked.
std::unique_ptr<DataSource> OpenDataSource(const DataSourceOptions& options);

// The two kinds, each in its own files; a build without PostgreSQL links a
// version of OpenPostgresDataSource that says so.
std::unique_ptr<DataSource> OpenSqliteDataSource(const DataSourceOptions& options);
std::unique_ptr<DataSource> OpenPostgresDataSource(const DataSourceOptions& options);

}  // namespace runner

#endif  // RUNNER_DATA_SOURCE_H_
