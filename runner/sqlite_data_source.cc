/*
 * Runs the catalog's queries on one SQLite connection and reports an expired time limit as a
 * database error naming the query. The service is built from the database and catalog members, so
 * their declaration order matters.
 */
#include "runner/sqlite_data_source.h"

namespace runner {

SqliteDataSource::SqliteDataSource(const std::filesystem::path& file,
                                   const std::filesystem::path& catalog,
                                   std::optional<std::chrono::milliseconds> statement_timeout)
    : statement_timeout_(statement_timeout),
      database_(Database::OpenReadOnly(file)),
      catalog_(catalog, "sqlite"),
      service_(database_, catalog_) {}

std::unique_ptr<host::MemDataSet> SqliteDataSource::Load(
    std::string_view name, const host::TParams* params, const std::vector<FieldDefinition>& fields,
    const std::function<void(std::int64_t rows)>& progress) {
  // Declared outside the try so that the catch can still ask it why the query stopped; its
  // deadline starts here, afresh for each load.
  InterruptibleStatements interruptible(database_, statement_timeout_);
  try {
    return service_.Load(name, params, progress, fields);
  } catch (const QueryInterrupted&) {
    // A stop request also arrives as QueryInterrupted and passes on unchanged. TimedOut is set
    // only when a limit was given, so the dereference below has a value.
    if (!interruptible.TimedOut()) throw;
    throw host::EDatabaseError(StatementTimeoutMessage(name, *statement_timeout_));
  }
}

std::unique_ptr<DataSource> OpenSqliteDataSource(const DataSourceOptions& options) {
  return std::make_unique<SqliteDataSource>(options.target, options.catalog,
                                            options.statement_timeout);
}

}  // namespace runner
