// The SQLite data source: a database file opened read-only, and the
// catalog's queries in the SQLite dialect (NAME.sqlite.sql, else NAME.sql).
#ifndef RUNNER_SQLITE_DATA_SOURCE_H_
#define RUNNER_SQLITE_DATA_SOURCE_H_

#include <filesystem>
#include <memory>

#include "runner/data_source.h"
#include "runner/query_catalog.h"
#include "runner/sqlite_database.h"
#include "runner/sqlite_query_service.h"

namespace runner {

class SqliteDataSource final : public DataSource {
 public:
  // Raises what Database::OpenReadOnly and QueryCatalog raise.
  SqliteDataSource(const std::filesystem::path& file, const std::filesystem::path& catalog,
                   std::optional<std::chrono::milliseconds> statement_timeout);

  host::QueryService& Queries() override { return service_; }
  void SetListener(QueryListener* listener) override { service_.SetListener(listener); }
  void Prepare(std::string_view name) override { service_.Prepare(name); }
  std::unique_ptr<host::MemDataSet> Load(
      std::string_view name, const host::TParams* params,
      const std::vector<FieldDefinition>& fields,
      const std::function<void(std::int64_t rows)>& progress) override;
  int Compilations() const override { return service_.Compilations(); }

 private:
  std::optional<std::chrono::milliseconds> statement_timeout_;
  Database database_;
  QueryCatalog catalog_;
  SqliteQueryService service_;
};

}  // namespace runner

#endif  // RUNNER_SQLITE_DATA_SOURCE_H_
