/*
 * Runs named catalog queries on one SQLite database and returns datasets that can be run again.
 * Execute and Load both go through Open, which takes a prepared statement or compiles one and
 * moves it into a QueryDataSet. That dataset plans its columns, defines its fields and, in Run,
 * binds the parameters by name and loads the rows. Refresh calls Run again on the same statement.
 * Prepared statements wait in prepared_ until an Open takes them out, so two datasets don't share
 * a statement's position or bindings.
 */
#include "runner/sqlite_query_service.h"

#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <string>

#include "host/exceptions.h"
#include "host/params.h"
#include "host/text.h"
#include "runner/query_catalog.h"
#include "runner/sqlite_database.h"
#include "runner/sqlite_loader.h"

namespace runner {

// A dataset that keeps its compiled statement, so that a refresh runs it
// again.
class SqliteQueryService::QueryDataSet : public host::MemDataSet {
 public:
  // plans_ must be declared after statement_: members are initialised in declaration order, and
  // the plan reads the statement that was just moved in. The parameter `statement` is empty by
  // then. The fields are defined here, so a dataset that is opened without running still has its
  // columns.
  QueryDataSet(const SqliteQueryService& owner, Statement statement, std::int64_t max_rows,
               const std::vector<FieldDefinition>& fields)
      : owner_(owner),
        statement_(std::move(statement)),
        max_rows_(max_rows),
        plans_(PlanColumns(statement_.QueryName(), ResultColumns(statement_), fields)) {
    DefineFields(plans_, *this);
  }

  // Lets Refresh recognise a dataset made by another service.
  const SqliteQueryService& Owner() const { return owner_; }

  // `concurrent`: fills the dataset while the statement steps, for a query
  // of many rows (the main query).
  void Run(const host::TParams* params, const std::function<void(std::int64_t)>& progress,
           bool concurrent = false) {
    // The old rows go first, so a run that fails while binding doesn't leave the previous result
    // in place. Reset must precede the binding, since SQLite refuses to bind on a statement that
    // is part way through its rows, as after a run that threw.
    Clear();
    statement_.Reset();
    BindByName(statement_, params);
    LoadOptions options;
    // The limit is kept from the opening, so a refresh reads at most as many rows as the first run
    // could.
    options.max_rows = max_rows_;
    options.progress = progress;
    options.plans = &plans_;
    options.concurrent = concurrent;
    LoadRows(statement_, *this, options);
    // Finished with this run: release the read transaction until the next.
    sqlite3_reset(statement_.Handle());
    First();
  }

 private:
  const SqliteQueryService& owner_;
  Statement statement_;
  std::int64_t max_rows_;
  std::vector<ColumnPlan> plans_;
};

namespace {

// Names the query and parameter and shows the rejected value; `kind` completes the sentence, as in
// "is not an integer".
[[noreturn]] void Unconvertible(const Statement& statement, const host::TParam& param,
                                const char* kind) {
  throw host::EDatabaseError("stored query '" + statement.QueryName() +
                             "', parameter :" + param.Name() + ": " +
                             host::DebugString(param.Value()) + " is not " + kind);
}

void BindText(Statement& statement, int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. That is required because
  // BindValue passes temporaries, such as the result of IsoDateTimeText, which are gone before the
  // statement steps.
  int result = sqlite3_bind_text(statement.Handle(), index, text.data(),
                                 static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (result != SQLITE_OK) {
    throw host::EDatabaseError("stored query '" + statement.QueryName() +
                               "': cannot bind a value: " + sqlite3_errstr(result));
  }
}

// Binds the value as its parameter's data type, converting by the
// framework's rules (those of Variant). They are applied here rather than
// through Variant's conversions, so that a failure names the query and the
// parameter.
void BindValue(Statement& statement, int index, const host::TParam& param) {
  sqlite3_stmt* handle = statement.Handle();
  const host::Variant& value = param.Value();
  // An empty value binds as NULL whatever the parameter's type, so the conversions below deal with
  // real values alone.
  if (value.IsEmpty()) {
    sqlite3_bind_null(handle, index);
    return;
  }
  switch (param.DataType()) {
    // The parameter's type picks the case and the value's own kind picks the conversion. An
    // integer passes unchanged, which keeps large values exact; going through a double would lose
    // digits above 2^53. Text is parsed, and other kinds are rounded.
    case host::FieldKind::kInteger: {
      std::int64_t integer = 0;
      if (value.Kind() == host::VariantKind::kInteger) {
        integer = value.AsInt64();
      } else if (value.IsText()) {
        if (!host::TryStrToInt64(value.TextView(), integer)) {
          Unconvertible(statement, param, "an integer");
        }
      } else if (!host::TryRoundToInt64(value.NumberValue(), integer)) {
        Unconvertible(statement, param, "an integer");
      }
      sqlite3_bind_int64(handle, index, integer);
      return;
    }
    case host::FieldKind::kFloat: {
      double number = value.NumberValue();
      // For text, the number read above is replaced by the parsed one, or the binding fails.
      if (value.IsText() && !host::TryStrToFloat(value.TextView(), number)) {
        Unconvertible(statement, param, "a number");
      }
      sqlite3_bind_double(handle, index, number);
      return;
    }
    case host::FieldKind::kDateTime: {
      double date = value.NumberValue();
      // NaN marks text that can't be read as a date, so one validity test covers both bad text and
      // numbers outside the date range.
      if (value.IsText()) date = host::StrToDateDef(value.TextView(), std::nan(""));
      if (!host::IsValidDateTime(date)) Unconvertible(statement, param, "a date");
      // Dates are bound in the ISO form the loader reads, so SQL compares them with stored dates
      // as text, and in that form text order is date order. A midnight value binds without a time:
      // '2024-01-05' sorts before '2024-01-05 10:00:00'.
      BindText(statement, index, IsoDateTimeText(date));
      return;
    }
    case host::FieldKind::kText:
      if (value.IsText()) {
        BindText(statement, index, value.TextView());
      } else {
        BindText(statement, index, value.AsText());
      }
      return;
  }
}

}  // namespace

void BindByName(Statement& statement, const host::TParams* params) {
  sqlite3_stmt* handle = statement.Handle();
  const int count = sqlite3_bind_parameter_count(handle);
  // SQLite numbers parameters from 1. A name used several times in the SQL has one index, so it is
  // bound once. Entries of `params` that the SQL doesn't use are ignored.
  for (int index = 1; index <= count; ++index) {
    const char* sql_name = sqlite3_bind_parameter_name(handle, index);
    // A plain "?" has no name, while "?5" has one that starts with '?', so both tests are needed
    // to catch positional parameters.
    if (sql_name == nullptr || sql_name[1] == '\0' || sql_name[0] == '?') {
      throw host::EDatabaseError("stored query '" + statement.QueryName() +
                                 "' uses a positional parameter; stored queries bind by "
                                 "name (:name)");
    }
    std::string_view name(sql_name + 1);  // without its ':', '@' or '$'
    const host::TParam* param = params != nullptr ? params->FindParam(name) : nullptr;
    if (param == nullptr) {
      throw host::EDatabaseError("stored query '" + statement.QueryName() + "' uses " + sql_name +
                                 ", which its parameter list does not hold");
    }
    BindValue(statement, index, *param);
  }
}

SqliteQueryService::SqliteQueryService(const Database& database, const QueryCatalog& catalog)
    : database_(database), catalog_(catalog) {}

SqliteQueryService::~SqliteQueryService() = default;

Statement SqliteQueryService::Compile(std::string_view name) {
  std::string text = catalog_.Text(name);
  Statement statement(database_, text, std::string(name));
  // Counted after the constructor returns, so a query that fails to compile doesn't count.
  ++compilations_;
  return statement;
}

void SqliteQueryService::Prepare(std::string_view name) {
  // Preparing a name that is still waiting does nothing. Once an Open has taken the statement,
  // preparing that name compiles it anew.
  if (prepared_.find(name) != prepared_.end()) return;
  prepared_.emplace(std::string(name), Compile(name));
}

std::unique_ptr<SqliteQueryService::QueryDataSet> SqliteQueryService::Open(
    std::string_view name, const host::TParams* params, bool run, std::int64_t max_rows,
    std::function<void(std::int64_t)> progress, const std::vector<FieldDefinition>& fields,
    bool concurrent) {
  // A prepared statement serves its query's first Open; a later one compiles
  // its own, since the first dataset keeps its statement.
  std::optional<Statement> statement;
  if (auto it = prepared_.find(name); it != prepared_.end()) {
    // The entry is erased right after the move, because what remains in it is an empty statement
    // that a later Open must not find.
    statement.emplace(std::move(it->second));
    prepared_.erase(it);
  } else {
    statement.emplace(Compile(name));
  }
  auto dataset = std::make_unique<QueryDataSet>(*this, std::move(*statement), max_rows, fields);
  // Without `run` the dataset has its fields but no rows, and its parameters aren't looked at
  // until a Refresh.
  if (run) dataset->Run(params, progress, concurrent);
  return dataset;
}

std::unique_ptr<host::DataSet> SqliteQueryService::Execute(std::string_view name,
                                                           const host::TParams* params,
                                                           const host::QueryOptions& options) {
  // The listener hears of the query before the connection check and the run, so it is also told of
  // queries that then fail.
  if (listener_ != nullptr) listener_->OnExecute(name, params);
  RefuseOtherConnection(name, options);
  return Open(name, params, options.open, options.max_rows, nullptr, {}, false);
}

void SqliteQueryService::Refresh(host::DataSet& dataset, const host::TParams* params, bool) {
  if (listener_ != nullptr) listener_->OnRefresh(params);
  // The cast rejects datasets of other classes, and the owner test those of another service, whose
  // statement belongs to that service's database. The last argument is ignored: a refresh runs the
  // query in both cases.
  auto* query = dynamic_cast<QueryDataSet*>(&dataset);
  if (query == nullptr || &query->Owner() != this) {
    throw host::EDatabaseError("RefreshSQL needs a dataset that ExecutarSQL returned");
  }
  query->Run(params, nullptr);
}

std::unique_ptr<host::MemDataSet> SqliteQueryService::Load(
    std::string_view name, const host::TParams* params,
    std::function<void(std::int64_t rows)> progress, const std::vector<FieldDefinition>& fields) {
  // -1 lifts the row limit. Unlike Execute, this path fills the dataset concurrently and passes on
  // `progress` and the declared fields.
  return Open(name, params, true, -1, std::move(progress), fields, true);
}

}  // namespace runner
