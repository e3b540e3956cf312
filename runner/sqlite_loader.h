// Loading the rows of a SQLite statement into a host::MemDataSet.
//
// A field's kind comes from the declared type of its result column
// (sqlite3_column_decltype), with SQLite's own affinity rules:
//
//   declared type contains INT                     integer
//   DATE, DATETIME or TIMESTAMP                    date-time, stored as ISO 8601
//                                                  text: YYYY-MM-DD, optionally
//                                                  with " HH:MM" or " HH:MM:SS"
//   contains REAL, FLOA or DOUB                    float
//   anything else, or none (an expression column)  text
//
// A field the report declares (field_contract.h) loads by its declared kind
// instead, with the contract's checks.
//
// NULL reads as an empty value of any kind, except in a required field. A value that does not fit
// its kind (a text in an integer column, a date that is not a date) is an error naming the query,
// the column and the row, never a silent 0.
#ifndef RUNNER_SQLITE_LOADER_H_
#define RUNNER_SQLITE_LOADER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dataset.h"
#include "host/date_time.h"
#include "runner/field_contract.h"

namespace host {
class MemDataSet;
}  // namespace host

namespace runner {

class Statement;

// The field kind of a declared column type (null for none), as above.
host::FieldKind FieldKindOfDeclaredType(const char* declared_type);

// Parses an ISO 8601 date or date-time as above ('T' also separates the
// time, and seconds may carry a fraction). False for anything else, an
// impossible date or time included.
bool ParseIsoDateTime(std::string_view text, host::TDateTime& value);
// The ISO text of a date-time: "YYYY-MM-DD", then " HH:MM:SS" when the time
// of day is not midnight. Raises host::EConvertError outside the valid dates.
std::string IsoDateTimeText(host::TDateTime value);

// The result columns of `statement`, with the kinds of their declared types.
std::vector<ResultColumn> ResultColumns(const Statement& statement);

// Defines one field per result column of `statement`, named as the column and
// of the kind of its declared type. The dataset must have no field yet.
void DefineFields(const Statement& statement, host::MemDataSet& dataset);
// Defines one field per planned column, of its planned kind.
void DefineFields(const std::vector<ColumnPlan>& plans, host::MemDataSet& dataset);

struct LoadOptions {
  // Rows to read at most; negative: every row.
  std::int64_t max_rows = -1;
  // Called now and then (every few thousand rows) with the rows read so far.
  std::function<void(std::int64_t rows)> progress;
  // The columns' plan (null: the fields' kinds alone, no contract checks).
  const std::vector<ColumnPlan>* plans = nullptr;
  // Fills the dataset on a thread of its own while the statement steps
  // (row_appender.h): for a query of many rows, such as the main query.
  bool concurrent = false;
};

// Runs `statement` (bound, not yet stepped) and appends every row to
// `dataset`, whose fields match the statement's columns (DefineFields).
// Returns the rows read. Raises host::EDatabaseError for a value that does not
// fit its field, and what Statement::Step raises.
std::int64_t LoadRows(Statement& statement, host::MemDataSet& dataset,
                      const LoadOptions& options = {});

}  // namespace runner

#endif  // RUNNER_SQLITE_LOADER_H_
