// The stored-query service of rwprint: named queries of a catalog, run on a
// SQLite database.
//
// Execute compiles the query's text once and loads its rows into a dataset
// that keeps the compiled statement; Refresh of that dataset resets the same
// statement, binds the new values and loads again, without compiling the
// text anew. Values are bound by name: each SQL parameter ":name" (or @name,
// $name) takes the value of the parameter "name" of the TParams list, so no
// value is ever spliced into SQL text. A SQL parameter without a value in the
// list, or a positional one ("?"), is an error.
//
// The datasets borrow the database: the service and its database must
// outlive them.
#ifndef RUNNER_SQLITE_QUERY_SERVICE_H_
#define RUNNER_SQLITE_QUERY_SERVICE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/mem_dataset.h"
#include "host/stored_query.h"
#include "runner/data_source.h"
#include "runner/sqlite_database.h"

namespace host {
class TParams;
}  // namespace host

namespace runner {

class Database;
class QueryCatalog;

// Binds every parameter of `statement` by name from `params` (may be null
// when the statement has none). Raises host::EDatabaseError naming the query
// for a positional parameter, a name the list lacks, or a value that does not
// convert to its parameter's data type.
void BindByName(Statement& statement, const host::TParams* params);

class SqliteQueryService : public host::QueryService {
 public:
  // Both are borrowed for the service's lifetime.
  SqliteQueryService(const Database& database, const QueryCatalog& catalog);
  ~SqliteQueryService() override;

  // Borrowed; null for none.
  void SetListener(QueryListener* listener) { listener_ = listener; }

  // host::QueryService. Execute raises host::EDatabaseError for a query
  // missing from the catalog, SQL errors and values that do not fit their
  // fields; also for a named connection, since the service has only one.
  std::unique_ptr<host::DataSet> Execute(std::string_view name, const host::TParams* params,
                                         const host::QueryOptions& options) override;
  void Refresh(host::DataSet& dataset, const host::TParams* params, bool reopen) override;

  // Runs query `name` for the host itself (not told to the listener), with
  // `progress` called now and then with the rows read so far. The columns
  // load by `fields` (field_contract.h); none: by their declared types. The
  // dataset fills while the statement steps (row_appender.h).
  std::unique_ptr<host::MemDataSet> Load(std::string_view name, const host::TParams* params,
                                         std::function<void(std::int64_t rows)> progress,
                                         const std::vector<FieldDefinition>& fields = {});

  // Compiles query `name` now and keeps it for its first Execute.
  void Prepare(std::string_view name);

  // Statements compiled so far, one per Prepare, or Execute or Load of a
  // query not prepared.
  int Compilations() const { return compilations_; }

 private:
  class QueryDataSet;

  std::unique_ptr<QueryDataSet> Open(std::string_view name, const host::TParams* params, bool run,
                                     std::int64_t max_rows,
                                     std::function<void(std::int64_t)> progress,
                                     const std::vector<FieldDefinition>& fields, bool concurrent);
  Statement Compile(std::string_view name);

  const Database& database_;
  const QueryCatalog& catalog_;
  QueryListener* listener_ = nullptr;
  int compilations_ = 0;
  std::map<std::string, Statement, std::less<>> prepared_;
};

}  // namespace runner

#endif  // RUNNER_SQLITE_QUERY_SERVICE_H_
