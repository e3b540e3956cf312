/*
 * Runs the catalog's stored queries over one PostgreSQL connection and turns the server's text
 * results into host datasets. A query is first compiled: its names are numbered, the server
 * prepares and describes it, and statements that return no columns or whose plan writes are
 * refused. Load compiles anew and streams the rows one at a time, while Execute goes through a
 * cache by name and returns a dataset that Refresh can run again. Both bind values through
 * BoundValues and store rows through RowLoader. Because they share the connection, an execution
 * must take its results until PQgetResult returns null before another statement can start.
 */
#include "runner/postgres/postgres_data_source.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/params.h"
#include "host/text.h"
#include "host/variant.h"
#include "runner/postgres/named_parameters.h"
#include "runner/row_appender.h"
#include "runner/sqlite_loader.h"

namespace runner {

namespace {

// Rows between two progress calls while loading: 1 << 14 is 16384.
constexpr std::int64_t kProgressEvery = 1 << 14;

// Type OIDs of the built-in types (pg_type.dat; they never change).
enum : Oid {
  kBool = 16,
  kName = 19,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kFloat4 = 700,
  kFloat8 = 701,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTimestamp = 1114,
  kTimestamptz = 1184,
  kNumeric = 1700,
};

// How a value's text reads, as SQLite's storage classes do in the same
// messages: integers, real numbers, and texts (dates among them).
enum class ValueClass { kInteger, kReal, kText };

// The class chooses the parser in RowLoader as well as the wording of messages. A numeric counts
// as real even when its scale is 0, and a type not listed, such as a date, counts as text.
ValueClass ClassOf(Oid type) {
  switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
      return ValueClass::kInteger;
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return ValueClass::kReal;
    default:
      return ValueClass::kText;
  }
}

const char* ClassName(ValueClass value_class) {
  switch (value_class) {
    case ValueClass::kInteger:
      return "an integer";
    case ValueClass::kReal:
      return "a real number";
    case ValueClass::kText:
      return "a text";
  }
  return "a value";
}

// "2024-01-31 10:00:00+00" without its zone: the time as the session shows it.
std::string_view WithoutZone(std::string_view text) {
  // 19 is the length of "YYYY-MM-DD HH:MM:SS", so a shorter text has no zone to cut. The sign must
  // lie beyond index 10, or the date's own hyphens at 4 and 7 would match. In "2024-01-31
  // 10:00:00+00" the sign is at 19, and the first 19 characters remain.
  if (text.size() > 19) {
    std::size_t sign = text.find_last_of("+-");
    if (sign != std::string_view::npos && sign > 10) return text.substr(0, sign);
  }
  return text;
}

// The server's own text of a number column (float4, float8, numeric), not a
// user's text: that reads by host::TryStrToFloat.
bool ParseDouble(std::string_view text, double& value) {
  // from_chars ignores the locale and stops at the first character it cannot use; comparing `end`
  // with the end of the text refuses trailing characters, so "12x" fails rather than reading as
  // 12.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The parameters' values as texts for the server (null for NULL), converted
// by each parameter's data type so that a failure names the query and the
// parameter.
class BoundValues {
 public:
  // Converts every value before anything is sent, so a bad parameter raises while the connection
  // is still idle. The order of `names` is that of $1, $2 and so on. The pointers lead into
  // texts_, so this object must outlive the send call, and a copy of it would still point into the
  // original.
  BoundValues(std::string_view query, const std::vector<std::string>& names,
              const host::TParams* params) {
    texts_.resize(names.size());
    pointers_.resize(names.size(), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Without a parameter list each name counts as missing, so only a query without parameters
      // passes with null `params`.
      const host::TParam* param = params != nullptr ? params->FindParam(names[i]) : nullptr;
      if (param == nullptr) {
        throw host::EDatabaseError("stored query '" + std::string(query) + "' uses :" + names[i] +
                                   ", which its parameter list does not hold");
      }
      // An empty value keeps its null pointer, which libpq sends as NULL; it skips the conversion
      // by data type.
      if (param->Value().IsEmpty()) continue;
      texts_[i] = Text(query, *param);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (texts_[i]) pointers_[i] = texts_[i]->c_str();
    }
  }

  int Count() const { return static_cast<int>(pointers_.size()); }
  const char* const* Values() const { return pointers_.data(); }

 private:
  [[noreturn]] static void Unconvertible(std::string_view query, const host::TParam& param,
                                         const char* kind) {
    throw host::EDatabaseError("stored query '" + std::string(query) +
                               "', parameter :" + param.Name() + ": " +
                               host::DebugString(param.Value()) + " is not " + kind);
  }

  static std::string Text(std::string_view query, const host::TParam& param) {
    const host::Variant& value = param.Value();
    switch (param.DataType()) {
      case host::FieldKind::kInteger: {
        // An integer is taken as it stands, without a detour through double that would lose digits
        // beyond 2^53. A text must parse as an integer, and other values go through
        // TryRoundToInt64.
        std::int64_t integer = 0;
        if (value.Kind() == host::VariantKind::kInteger) {
          integer = value.AsInt64();
        } else if (value.IsText()) {
          if (!host::TryStrToInt64(value.TextView(), integer)) {
            Unconvertible(query, param, "an integer");
          }
        } else if (!host::TryRoundToInt64(value.NumberValue(), integer)) {
          Unconvertible(query, param, "an integer");
        }
        return std::to_string(integer);
      }
      case host::FieldKind::kFloat: {
        double number = value.NumberValue();
        if (value.IsText() && !host::TryStrToFloat(value.TextView(), number)) {
          Unconvertible(query, param, "a number");
        }
        // to_chars writes the shortest text that reads back as the same double, whatever the
        // locale: 0.1 becomes "0.1". The longest such text has 24 characters, so 32 suffice. No
        // terminator is written, hence the string is built up to `end`.
        char text[32];
        auto [end, error] = std::to_chars(text, text + sizeof text, number);
        return std::string(text, end);
      }
      case host::FieldKind::kDateTime: {
        double date = value.NumberValue();
        // NaN is the fallback for a text that does not read as a date, so the one validity check
        // below serves texts and numbers alike.
        if (value.IsText()) date = host::StrToDateDef(value.TextView(), std::nan(""));
        if (!host::IsValidDateTime(date)) Unconvertible(query, param, "a date");
        return IsoDateTimeText(date);
      }
      case host::FieldKind::kText:
        return value.IsText() ? std::string(value.TextView()) : value.AsText();
    }
    return value.AsText();
  }

  std::vector<std::optional<std::string>> texts_;
  std::vector<const char*> pointers_;
};

}  // namespace

// Gives nullopt for a type without a matching field kind, such as bool; Compile then looks up the
// type's name so that a message can tell it.
std::optional<host::FieldKind> FieldKindOfType(Oid type) {
  switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
      return host::FieldKind::kInteger;
    case kDate:
    case kTimestamp:
    case kTimestamptz:
      return host::FieldKind::kDateTime;
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return host::FieldKind::kFloat;
    case kText:
    case kVarchar:
    case kBpchar:
    case kName:
      return host::FieldKind::kText;
    default:
      return std::nullopt;
  }
}

// A query prepared on the server, with what its description told.
struct PostgresDataSource::PreparedQuery {
  std::string name;                     // the catalog's
  std::string statement;                // the server's
  // parameters[n - 1] is the name bound to $n, the order in which BoundValues builds its arrays.
  std::vector<std::string> parameters;  // by number
  std::vector<ResultColumn> columns;
  // Runs parallel to `columns`: types[c] is the type of columns[c]. RowLoader needs it to choose a
  // parser and to recognize timestamptz.
  std::vector<Oid> types;
};

namespace {

// Loads the rows of results into a dataset by a plan, through an appender
// (row_appender.h).
class RowLoader {
 public:
  // Keeps references to the query, the plans and the appender, so these must outlive the loader
  // and the plans must not change under it. The classes are worked out once here instead of for
  // every cell.
  RowLoader(const PostgresDataSource::PreparedQuery& query, const std::vector<ColumnPlan>& plans,
            RowAppender& dataset)
      : query_(query), plans_(plans), dataset_(dataset) {
    for (Oid type : query.types) classes_.push_back(ClassOf(type));
  }

  // `tuple` is the index within `result`, `row` the number that messages show, counted from 1.
  // They differ when streaming: each result then holds one row, so `tuple` stays 0 while `row`
  // grows. plans_[c] must describe result column c, since one index serves both.
  void Append(const PGresult* result, int tuple, std::int64_t row) {
    dataset_.BeginRow();
    const int columns = static_cast<int>(plans_.size());
    for (int c = 0; c < columns; ++c) {
      const ColumnPlan& plan = plans_[static_cast<std::size_t>(c)];
      if (PQgetisnull(result, tuple, c)) {
        if (plan.required) ThrowNullInRequiredField(query_.name, plan.name, row);
        continue;  // Append left the cell null
      }
      // The view points into the PGresult, so it is valid only while `result` lives.
      std::string_view text(PQgetvalue(result, tuple, c),
                            static_cast<std::size_t>(PQgetlength(result, tuple, c)));
      const ValueClass value_class = classes_[static_cast<std::size_t>(c)];
      switch (plan.kind) {
        case host::FieldKind::kInteger: {
          std::int64_t integer = 0;
          if (value_class == ValueClass::kInteger) {
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
            if (error != std::errc() || end != text.data() + text.size()) {
              Misfit(c, row, "an integer " + QuotedValue(text) + " does not fit an integer field");
            }
          } else if (value_class == ValueClass::kReal) {
            double real = 0;
            // A real fits when it is whole and its magnitude is below 9.2e18, a little under 2^63
            // (about 9.223e18), so the cast below cannot overflow. "12.00" gives 12 and "12.5" is
            // refused; infinity equals its own trunc and is caught by the magnitude test.
            if (!ParseDouble(text, real) || real != std::trunc(real) ||
                !(std::fabs(real) < 9.2e18)) {
              Misfit(c, row,
                     "the real number " + QuotedValue(text) + " does not fit an integer field");
            }
            integer = static_cast<std::int64_t>(real);
          } else {
            Misfit(c, row,
                   std::string(ClassName(value_class)) + " " + QuotedValue(text) +
                       " is not an integer");
          }
          // Comes after both parsers, so integer and real columns obey the same 32-bit limit.
          if (plan.int32 && !Fits32Bits(integer)) {
            ThrowOutside32Bits(query_.name, plan.name, row, integer);
          }
          dataset_.Integer(c, integer);
          break;
        }
        case host::FieldKind::kFloat: {
          double number = 0;
          // The column's type decides, not its contents: a text column is refused for a number
          // field even when it holds "12".
          if (value_class == ValueClass::kText || !ParseDouble(text, number)) {
            Misfit(
                c, row,
                std::string(ClassName(value_class)) + " " + QuotedValue(text) + " is not a number");
          }
          dataset_.Number(c, number);
          break;
        }
        case host::FieldKind::kDateTime: {
          host::TDateTime date = 0;
          // The zone is cut off, not converted: "2024-01-31 10:00:00+00" is stored as 10:00. This
          // applies to timestamptz alone, the type whose text carries an offset.
          const bool zoned = query_.types[static_cast<std::size_t>(c)] == kTimestamptz;
          if (value_class != ValueClass::kText ||
              !ParseIsoDateTime(zoned ? WithoutZone(text) : text, date)) {
            Misfit(c, row,
                   QuotedValue(text) + " is not a date (YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS])");
          }
          dataset_.Number(c, date);
          break;
        }
        case host::FieldKind::kText:
          // A text field takes a column of any class, as the server wrote it: a numeric "12.50"
          // keeps its last zero.
          dataset_.Text(c, text);
          break;
      }
    }
  }

 private:
  [[noreturn]] void Misfit(int column, std::int64_t row, const std::string& problem) const {
    ThrowMisfit(query_.name, plans_[static_cast<std::size_t>(column)].name, row, problem);
  }

  const PostgresDataSource::PreparedQuery& query_;
  const std::vector<ColumnPlan>& plans_;
  RowAppender& dataset_;
  std::vector<ValueClass> classes_;
};

}  // namespace

// A dataset that keeps its prepared query, so that a refresh runs it again.
class PostgresDataSource::QueryDataSet : public host::MemDataSet {
 public:
  // `query` is moved into query_, so the plans are built from query_; that works because query_ is
  // declared before plans_. The fields are defined here, so the dataset has its columns even
  // before its first run.
  QueryDataSet(const PostgresDataSource& owner, std::shared_ptr<const PreparedQuery> query,
               std::int64_t max_rows)
      : owner_(owner),
        query_(std::move(query)),
        max_rows_(max_rows),
        plans_(PlanColumns(query_->name, query_->columns, {})) {
    for (const ColumnPlan& plan : plans_) DefineField(plan.name, plan.kind);
  }

  const PostgresDataSource& Owner() const { return owner_; }

  void Run(const host::TParams* params) {
    // Clearing comes before the steps that can raise, so a failed refresh does not end with the
    // previous run's rows.
    Clear();
    BoundValues values(query_->name, query_->parameters, params);
    const PostgresConnection& connection = owner_.connection_;
    PGconn* handle = connection.Handle();
    Result result;
    {
      // Registered before the stop check: a request that came earlier is seen by the check, and
      // one that comes later finds the interruption in place. The enclosing block ends it once the
      // results are taken, so it does not reach into the storing of rows.
      PostgresConnection::Cancellable cancellable(connection);
      connection.RefuseAfterStop(query_->name);
      // When sending fails, `result` stays null and the Check below raises the connection's error.
      if (PQsendQueryPrepared(handle, query_->statement.c_str(), values.Count(), values.Values(),
                              nullptr, nullptr, /*resultFormat=*/0) != 0) {
        // One statement, one result; the connection is idle once all are taken.
        for (;;) {
          connection.AwaitResult();
          Result next(PQgetResult(handle));
          if (next == nullptr) break;
          // The first result is kept for Check; a further one is cleared as `next` goes out of
          // scope, while the loop reads on to the null that makes the connection idle.
          if (result == nullptr) result = std::move(next);
        }
      }
    }
    connection.Check(result.get(), PGRES_TUPLES_OK, query_->name);
    RowAppender appender(*this, /*concurrent=*/false);
    RowLoader loader(*query_, plans_, appender);
    const int tuples = PQntuples(result.get());
    // A negative max_rows_ means no limit, and 0 stores no row. The limit cuts what is stored, not
    // what is fetched: the server has already sent the whole result.
    for (int t = 0; t < tuples && (max_rows_ < 0 || t < max_rows_); ++t) {
      loader.Append(result.get(), t, t + 1);
    }
    appender.Finish();
    First();
  }

 private:
  // A reference, so the data source must outlive its datasets: a refresh uses the owner's
  // connection.
  const PostgresDataSource& owner_;
  std::shared_ptr<const PreparedQuery> query_;
  std::int64_t max_rows_;
  std::vector<ColumnPlan> plans_;
};

PostgresDataSource::PostgresDataSource(const DataSourceOptions& options)
    : connection_(options.target, options.statement_timeout),
      catalog_(options.catalog, "postgresql") {}

PostgresDataSource::~PostgresDataSource() = default;

// Makes a new server statement on each call; Prepared adds the cache. The connection must be idle,
// because the steps here are blocking calls of their own. The checks go from cheap to costly:
// positional parameters are refused before the server is asked at all.
std::shared_ptr<const PostgresDataSource::PreparedQuery> PostgresDataSource::Compile(
    std::string_view name) {
  connection_.RefuseAfterStop(name);
  NumberedSql numbered = NumberParameters(catalog_.Text(name));
  if (numbered.positional) {
    throw host::EDatabaseError("stored query '" + std::string(name) +
                               "' uses a positional parameter; stored queries bind by name "
                               "(:name)");
  }
  auto query = std::make_shared<PreparedQuery>();
  query->name = std::string(name);
  // Takes the next number without counting it yet. If the prepare fails, the server holds no
  // statement of this name and a later call can use it.
  query->statement = "rwprint_" + std::to_string(compilations_ + 1);
  query->parameters = std::move(numbered.names);
  PGconn* handle = connection_.Handle();
  // No parameter types are given, so the server infers them from the query and reads the bound
  // texts accordingly.
  Result prepared(PQprepare(handle, query->statement.c_str(), numbered.sql.c_str(), 0, nullptr));
  connection_.Check(prepared.get(), PGRES_COMMAND_OK, name);
  // Counted as soon as the server holds the statement: a query refused further down still occupies
  // its name, and preparing another under the same name would fail.
  ++compilations_;
  RefuseWriting(*query, static_cast<int>(query->parameters.size()));
  Result described(PQdescribePrepared(handle, query->statement.c_str()));
  connection_.Check(described.get(), PGRES_COMMAND_OK, name);
  const int columns = PQnfields(described.get());
  if (columns == 0) {
    // Not a query: COPY (which writes a server file, runs a program, or
    // leaves the connection copying out), a transaction's control, SET.
    // None is run.
    throw host::EDatabaseError("stored query '" + std::string(name) +
                               "' returns no columns; a stored query is a query that only reads");
  }
  for (int c = 0; c < columns; ++c) {
    const Oid type = PQftype(described.get(), c);
    // Here own_kind is empty for a type without a field kind. That is not an error yet: the column
    // goes on to PlanColumns with its type name.
    ResultColumn column{PQfname(described.get(), c), FieldKindOfType(type), ""};
    if (!column.own_kind) {
      // Only a type without a kind needs its name, for the message.
      const std::string oid = std::to_string(type);
      const char* values[] = {oid.c_str()};
      Result named(PQexecParams(handle, "SELECT format_type($1::oid, NULL)", 1, nullptr, values,
                                nullptr, nullptr, 0));
      // If the lookup fails, the number itself stands in, as "oid 16".
      column.type_name =
          PQresultStatus(named.get()) == PGRES_TUPLES_OK && PQntuples(named.get()) == 1
              ? PQgetvalue(named.get(), 0, 0)
              : "oid " + oid;
    }
    query->columns.push_back(std::move(column));
    query->types.push_back(type);
  }
  return query;
}

void PostgresDataSource::RefuseWriting(const PreparedQuery& query, int parameters) {
  // The plan tells a statement that would write (an INSERT ... RETURNING, a
  // writing CTE) or lock rows now, before anything prints, as SQLite tells
  // when it compiles; the read-only transaction refuses what the plan cannot
  // show (nextval) when it runs. A plan that cannot be made is left to the
  // execution to report.
  std::string explain = "EXPLAIN (FORMAT JSON) EXECUTE " + query.statement;
  // EXECUTE wants one argument for each parameter, and NULL is valid for any type. Two parameters
  // give "(NULL, NULL)"; none give no parentheses. EXPLAIN without ANALYZE plans the statement and
  // does not run it.
  for (int i = 0; i < parameters; ++i) explain += i == 0 ? "(NULL" : ", NULL";
  if (parameters > 0) explain += ")";
  Result plan(PQexec(connection_.Handle(), explain.c_str()));
  if (PQresultStatus(plan.get()) != PGRES_TUPLES_OK || PQntuples(plan.get()) != 1) return;
  std::string_view text = PQgetvalue(plan.get(), 0, 0);
  // Looks for the node names exactly as the server spaces its JSON. A string literal in the query
  // cannot match by accident, because JSON escapes the quotes inside it. SELECT ... FOR UPDATE
  // shows up as LockRows.
  if (text.find("\"Node Type\": \"ModifyTable\"") != std::string_view::npos ||
      text.find("\"Node Type\": \"LockRows\"") != std::string_view::npos) {
    throw host::EDatabaseError("stored query '" + query.name +
                               "' would write; a stored query may only read");
  }
}

// A query enters the cache only after Compile has succeeded, so one that failed is compiled again
// at the next request. Datasets share ownership of the entry.
std::shared_ptr<const PostgresDataSource::PreparedQuery> PostgresDataSource::Prepared(
    std::string_view name) {
  if (auto it = prepared_.find(name); it != prepared_.end()) return it->second;
  std::shared_ptr<const PreparedQuery> query = Compile(name);
  prepared_.emplace(std::string(name), query);
  return query;
}

// Fills the cache that Execute uses, so a faulty query raises here instead of at its first
// execution. Load does not benefit, as it compiles for itself.
void PostgresDataSource::Prepare(std::string_view name) { Prepared(name); }

// Streams the whole result into a new dataset. The fields are defined at the first row, or after
// the last result when there was none. On an error the connection is drained before the exception
// leaves, so that the data source stays usable for the next query.
std::unique_ptr<host::MemDataSet> PostgresDataSource::Load(
    std::string_view name, const host::TParams* params, const std::vector<FieldDefinition>& fields,
    const std::function<void(std::int64_t rows)>& progress) {
  std::shared_ptr<const PreparedQuery> query = Compile(name);
  BoundValues values(query->name, query->parameters, params);

  PGconn* handle = connection_.Handle();
  // Lives until the function returns, so a stop request can cancel at any point of the streaming.
  // As in QueryDataSet::Run, it comes before the stop check so that no request slips between the
  // two.
  PostgresConnection::Cancellable cancellable(connection_);
  connection_.RefuseAfterStop(query->name);
  // One row at a time: the result is never held whole beside the dataset.
  if (PQsendQueryPrepared(handle, query->statement.c_str(), values.Count(), values.Values(),
                          nullptr, nullptr, /*resultFormat=*/0) == 0) {
    // Check returns only for a result with the expected status, so with null it raises and the
    // code below is not reached.
    connection_.Check(nullptr, PGRES_TUPLES_OK, query->name);
  }
  // Takes effect only between the send and the first PQgetResult; later, libpq would gather the
  // whole result in memory.
  PQsetSingleRowMode(handle);
  // The columns are planned once the statement has started without an
  // error, so that a statement that would write says so, as on SQLite, and
  // before any row is read.
  std::vector<ColumnPlan> plans;
  auto dataset = std::make_unique<host::MemDataSet>();
  // Taking the rows apart overlaps with storing them.
  std::optional<RowAppender> appender;
  // The declaration order matters: the loader refers to the plans and the appender, and the
  // appender to the dataset. Destruction runs backwards, so on an exception the loader and then
  // the appender go before what they refer to.
  std::optional<RowLoader> loader;
  std::int64_t rows = 0;
  // A failure is raised once the connection is idle again: every result of
  // the statement is read first.
  Result failure;
  for (;;) {
    connection_.AwaitResult();
    Result result(PQgetResult(handle));
    if (result == nullptr) break;
    const ExecStatusType status = PQresultStatus(result.get());
    // After a failure the loop only reads on to the final null; the first failure is the one
    // reported.
    if (failure != nullptr) continue;
    if (status == PGRES_SINGLE_TUPLE) {
      // Counted before the row is stored, so that messages number rows from 1.
      ++rows;
      try {
        // Set up inside the try, so a column that cannot be planned also cancels the statement and
        // drains the connection.
        if (!loader) {
          plans = PlanColumns(query->name, query->columns, fields);
          for (const ColumnPlan& plan : plans) dataset->DefineField(plan.name, plan.kind);
          appender.emplace(*dataset, /*concurrent=*/true);
          loader.emplace(*query, plans, *appender);
        }
        loader->Append(result.get(), 0, rows);
      } catch (...) {
        // The rest of the rows are not wanted: stop the statement, then let
        // the connection drain.
        char error[256];
        PGcancel* cancel = PQgetCancel(handle);
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
        // libpq accepts no new command until PQgetResult has returned null. The cancel above keeps
        // this short, as the server stops sending; its cancellation error is dropped in favour of
        // the exception in hand.
        while (Result(PQgetResult(handle)) != nullptr) {
        }
        throw;
      }
      if (progress && rows % kProgressEvery == 0) progress(rows);
    } else if (status != PGRES_TUPLES_OK) {
      // In single-row mode a successful statement ends with an empty PGRES_TUPLES_OK result, which
      // takes neither branch. Any other status is a failure, kept until the loop has ended.
      failure = std::move(result);
    }
  }
  // The second test covers a connection that was lost without a failed result: `failure` is null
  // then, and Check raises from the connection's state.
  if (failure != nullptr || PQstatus(handle) != CONNECTION_OK) {
    connection_.Check(failure.get(), PGRES_TUPLES_OK, query->name);
  }
  if (appender) appender->Finish();
  // No row came, so the plan was not made yet. Making it now gives an empty dataset its fields and
  // still checks them against the query's columns.
  if (!loader) {
    plans = PlanColumns(query->name, query->columns, fields);
    for (const ColumnPlan& plan : plans) dataset->DefineField(plan.name, plan.kind);
  }
  // The closing call tells the total, also when it is 0 or was just told: 16384 rows are reported
  // twice.
  if (progress) progress(rows);
  return dataset;
}

std::unique_ptr<host::DataSet> PostgresDataSource::Execute(std::string_view name,
                                                           const host::TParams* params,
                                                           const host::QueryOptions& options) {
  // The listener hears of the call before anything can raise, so refused and failing queries are
  // announced too.
  if (listener_ != nullptr) listener_->OnExecute(name, params);
  RefuseOtherConnection(name, options);
  auto dataset = std::make_unique<QueryDataSet>(*this, Prepared(name), options.max_rows);
  // Without `open` the query is prepared and the fields are defined, but nothing runs; Refresh can
  // fill the dataset later.
  if (options.open) dataset->Run(params);
  return dataset;
}

// Runs the dataset's own prepared statement again with new parameters, without compiling. The last
// argument has no effect here.
void PostgresDataSource::Refresh(host::DataSet& dataset, const host::TParams* params, bool) {
  if (listener_ != nullptr) listener_->OnRefresh(params);
  auto* query = dynamic_cast<QueryDataSet*>(&dataset);
  // A dataset from another data source is refused as well: its statement was prepared on that
  // source's connection.
  if (query == nullptr || &query->Owner() != this) {
    throw host::EDatabaseError("RefreshSQL needs a dataset that ExecutarSQL returned");
  }
  query->Run(params);
}

std::unique_ptr<DataSource> OpenPostgresDataSource(const DataSourceOptions& options) {
  return std::make_unique<PostgresDataSource>(options);
}

}  // namespace runner
