// The PostgreSQL data source: a server reached through libpq, and the
// catalog's queries in the PostgreSQL dialect (NAME.postgresql.sql, else
// NAME.sql).
//
// Each stored query is prepared once on the server (PQprepare, its ":name"
// parameters numbered as named_parameters.h says) and executed again with new
// values for every ExecutarSQL and RefreshSQL; values travel apart from the
// SQL text, as texts that the server converts to the parameters' types. The
// main query streams into its dataset a row at a time (single-row mode), so
// the result is never held twice. Field kinds come from the report's
// declared fields, else from the result's column types:
//
//   int2, int4, int8                       integer
//   date, timestamp, timestamptz           date-time
//   float4, float8, numeric                float
//   text, varchar, char, name              text
//
// Any other type needs a declared kind (its values then read from their
// text). A value that does not fit its kind fails with the same message as
// on SQLite (field_contract.h).
#ifndef RUNNER_POSTGRES_POSTGRES_DATA_SOURCE_H_
#define RUNNER_POSTGRES_POSTGRES_DATA_SOURCE_H_

#include <libpq-fe.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/data_source.h"
#include "runner/field_contract.h"
#include "runner/postgres/postgres_connection.h"
#include "runner/query_catalog.h"

namespace runner {

// The field kind of a PostgreSQL type, as above; none for any other.
std::optional<host::FieldKind> FieldKindOfType(Oid type);

class PostgresDataSource final : public DataSource, public host::QueryService {
 public:
  // Raises what PostgresConnection and QueryCatalog raise.
  explicit PostgresDataSource(const DataSourceOptions& options);
  ~PostgresDataSource() override;

  // DataSource.
  host::QueryService& Queries() override { return *this; }
  void SetListener(QueryListener* listener) override { listener_ = listener; }
  void Prepare(std::string_view name) override;
  std::unique_ptr<host::MemDataSet> Load(
      std::string_view name, const host::TParams* params,
      const std::vector<FieldDefinition>& fields,
      const std::function<void(std::int64_t rows)>& progress) override;
  int Compilations() const override { return compilations_; }

  // host::QueryService.
  std::unique_ptr<host::DataSet> Execute(std::string_view name, const host::TParams* params,
                                         const host::QueryOptions& options) override;
  void Refresh(host::DataSet& dataset, const host::TParams* params, bool reopen) override;

  struct PreparedQuery;
  class QueryDataSet;

 private:
  std::shared_ptr<const PreparedQuery> Compile(std::string_view name);
  std::shared_ptr<const PreparedQuery> Prepared(std::string_view name);
  void RefuseWriting(const PreparedQuery& query, int parameters);

  PostgresConnection connection_;
  QueryCatalog catalog_;
  QueryListener* listener_ = nullptr;
  int compilations_ = 0;
  std::map<std::string, std::shared_ptr<const PreparedQuery>, std::less<>> prepared_;
};

}  // namespace runner

#endif  // RUNNER_POSTGRES_POSTGRES_DATA_SOURCE_H_
