/*
 * Turns the rows of a stepped SQLite statement into typed dataset cells, and converts date-times
 * between ISO text and host values. ResultColumns maps declared types to field kinds, and
 * DefineFields creates the fields from those or from a plan; that comes first, because LoadRows
 * refuses a dataset whose field count differs from the statement's column count. LoadRows then
 * steps the statement, checks a value's storage class against its field's kind and hands it to a
 * RowAppender. A value that doesn't fit ends the load with an exception naming query, column and
 * row.
 */
#include "runner/sqlite_loader.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/text.h"
#include "runner/row_appender.h"
#include "runner/sqlite_database.h"

namespace runner {

namespace {

// Rows between two progress calls, 16384. LoadRows adds a last call with the total, so 40000 rows
// report 16384, 32768 and 40000.
constexpr std::int64_t kProgressEvery = 1 << 14;

// Reads exactly `count` decimal digits starting at `from`, with no sign or space accepted. The
// length test comes first, so callers may ask past the end of the text and get false. On a bad
// character `value` holds the digits read before it, so use it after true alone.
bool Digits(std::string_view text, std::size_t from, std::size_t count, int& value) {
  if (from + count > text.size()) return false;
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

std::string StorageClassName(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "an integer";
    case SQLITE_FLOAT:
      return "a real number";
    case SQLITE_TEXT:
      return "a text";
    case SQLITE_BLOB:
      return "a blob";
  }
  return "a value";
}

// Adds the query and column names to `problem`. `row` counts from 1, because LoadRows increments
// its counter before it reads the row's cells.
[[noreturn]] void Misfit(const Statement& statement, int column, std::int64_t row,
                         const std::string& problem) {
  ThrowMisfit(statement.QueryName(), sqlite3_column_name(statement.Handle(), column), row, problem);
}

// The value as a message shows it: a blob as its SQL literal X'...', any
// other value as quoted text with control characters written \xNN (a NUL or
// an escape sequence from the data must not reach the terminal), both cut
// after 40 bytes.
std::string Quoted(sqlite3_stmt* statement, int column) {
  // A blob byte takes two hex digits, so kShown / 2 = 20 bytes fill the 40 characters. The bytes
  // 0A FF come out as X'0AFF'; a blob of 21 bytes shows its first 20 and ends in ...'.
  constexpr std::size_t kShown = 40;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string quoted;
  if (sqlite3_column_type(statement, column) == SQLITE_BLOB) {
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    quoted = "X'";
    for (std::size_t i = 0; i < size && i < kShown / 2; ++i) {
      quoted += kHex[bytes[i] >> 4];
      quoted += kHex[bytes[i] & 0xf];
    }
    return quoted + (size > kShown / 2 ? "...'" : "'");
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return QuotedValue(
      std::string_view(text != nullptr ? text : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
}

// The value as text (numbers converted by SQLite), valid until the next step.
std::string_view Text(sqlite3_value* value) {
  // The text call must come before the byte count: it may convert a number to text in place, and
  // the count then refers to that text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return std::string_view(text != nullptr ? text : "",
                          static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

}  // namespace

host::FieldKind FieldKindOfDeclaredType(const char* declared_type) {
  if (declared_type == nullptr) return host::FieldKind::kText;
  std::string type = host::UpperCase(declared_type);
  // INT is tested before the other types, as in SQLite's affinity rules, so "FLOATING POINT"
  // becomes an integer field because of the INT in POINT. Moving this test below the float one
  // would change that.
  if (type.find("INT") != std::string::npos) return host::FieldKind::kInteger;
  std::string_view bare(type);
  while (!bare.empty() && bare.back() == ' ') bare.remove_suffix(1);
  while (!bare.empty() && bare.front() == ' ') bare.remove_prefix(1);
  // Dates are compared whole, with outer spaces removed, whereas the other types match on a part
  // of the name. "DATE" gives a date-time field, but "DATE(10)" falls through to text.
  if (bare == "DATE" || bare == "DATETIME" || bare == "TIMESTAMP") {
    return host::FieldKind::kDateTime;
  }
  if (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos ||
      type.find("DOUB") != std::string::npos) {
    return host::FieldKind::kFloat;
  }
  return host::FieldKind::kText;
}

// `value` is written on success alone. The accepted lengths are 10 (date), 16 (with minutes), 19
// (with seconds) and 21 or more (with a fraction).
bool ParseIsoDateTime(std::string_view text, host::TDateTime& value) {
  int year = 0, month = 0, day = 0;
  if (text.size() < 10 || !Digits(text, 0, 4, year) || text[4] != '-' ||
      !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day)) {
    return false;
  }
  host::TDateTime date = 0;
  if (!host::TryEncodeDate(year, month, day, date)) return false;
  double seconds_of_day = 0;
  if (text.size() > 10) {
    int hour = 0, minute = 0, second = 0;
    // Digits checks its own bounds, but text[13] is read directly, so the length test has to stand
    // before it.
    if ((text[10] != ' ' && text[10] != 'T') || !Digits(text, 11, 2, hour) || text.size() < 16 ||
        text[13] != ':' || !Digits(text, 14, 2, minute)) {
      return false;
    }
    double fraction = 0;
    if (text.size() > 16) {
      if (text[16] != ':' || !Digits(text, 17, 2, second)) return false;
      if (text.size() > 19) {
        // A point needs at least one digit after it, so "12:30:05." is refused. In the loop below,
        // ".25" adds 2 * 0.1 and then 5 * 0.01.
        if (text[19] != '.' || text.size() == 20) return false;
        double scale = 0.1;
        for (std::size_t i = 20; i < text.size(); ++i, scale /= 10) {
          if (text[i] < '0' || text[i] > '9') return false;
          fraction += (text[i] - '0') * scale;
        }
      }
    }
    // Upper bounds are enough, since Digits can't produce a negative number. 24:00 and a leap
    // second written :60 are refused.
    if (hour > 23 || minute > 59 || second > 59) return false;
    seconds_of_day = hour * 3600.0 + minute * 60.0 + second + fraction;
  }
  // Before day 0 the time of day is the fraction's absolute value.
  double time = seconds_of_day / 86400.0;
  // For 18:00 the time is 0.75: day 2 gives 2.75 and day -2 gives -2.75. Adding it to a negative
  // day would yield -1.25, which reads as 06:00 on day -1.
  value = date >= 0 ? date + time : date - time;
  return true;
}

std::string IsoDateTimeText(host::TDateTime value) {
  host::DateParts parts = host::DecodeDate(value);
  long long ms = host::TimeOfDayMs(value);
  char text[32];
  int size = std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
  // Milliseconds decide whether a time is written, but whole seconds are what is written. 45296789
  // ms gives 45296 s and so 12:34:56, the 789 ms being dropped; 500 ms after midnight still writes
  // 00:00:00.
  if (ms != 0) {
    long long seconds = ms / 1000;
    size += std::snprintf(text + size, sizeof text - static_cast<std::size_t>(size),
                          " %02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  }
  return std::string(text, static_cast<std::size_t>(size));
}

std::vector<ResultColumn> ResultColumns(const Statement& statement) {
  sqlite3_stmt* handle = statement.Handle();
  int columns = sqlite3_column_count(handle);
  std::vector<ResultColumn> result;
  result.reserve(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    const char* name = sqlite3_column_name(handle, c);
    const char* type = sqlite3_column_decltype(handle, c);
    // SQLite gives no declared type for an expression such as count(*). Such a column gets the
    // text kind, and "(none)" stands in for its type.
    result.push_back({name != nullptr ? name : "", FieldKindOfDeclaredType(type),
                      type != nullptr ? type : "(none)"});
  }
  return result;
}

void DefineFields(const Statement& statement, host::MemDataSet& dataset) {
  // own_kind can be dereferenced without a test because ResultColumns fills it for each column.
  // The names can be moved out, since the vector is a temporary that lives until the loop ends.
  for (ResultColumn& column : ResultColumns(statement)) {
    dataset.DefineField(std::move(column.name), *column.own_kind);
  }
}

void DefineFields(const std::vector<ColumnPlan>& plans, host::MemDataSet& dataset) {
  for (const ColumnPlan& plan : plans) dataset.DefineField(plan.name, plan.kind);
}

std::int64_t LoadRows(Statement& statement, host::MemDataSet& dataset, const LoadOptions& options) {
  sqlite3_stmt* handle = statement.Handle();
  const int columns = sqlite3_column_count(handle);
  // Cells are addressed by column index below, so a differing count would put values in wrong
  // fields or outside the dataset. This is tested before the first step, when no row has been
  // added.
  if (columns != dataset.FieldCount()) {
    throw host::EDatabaseError("stored query '" + statement.QueryName() + "' returns " +
                               std::to_string(columns) + " columns where its dataset has " +
                               std::to_string(dataset.FieldCount()) + " fields");
  }
  std::vector<host::FieldKind> kinds(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) kinds[static_cast<std::size_t>(c)] = dataset.Fields(c).Kind();
  // The contract's checks, by column: a NULL refused, an integer kept to 32
  // bits.
  std::vector<char> required(static_cast<std::size_t>(columns), 0);
  // Both flag vectors start at 0, so without a plan, or for columns beyond its end, NULLs are
  // accepted and integers keep 64 bits.
  std::vector<char> int32(static_cast<std::size_t>(columns), 0);
  if (options.plans != nullptr) {
    for (int c = 0; c < columns && c < static_cast<int>(options.plans->size()); ++c) {
      required[static_cast<std::size_t>(c)] =
          (*options.plans)[static_cast<std::size_t>(c)].required;
      int32[static_cast<std::size_t>(c)] = (*options.plans)[static_cast<std::size_t>(c)].int32;
    }
  }

  RowAppender appender(dataset, options.concurrent);
  std::int64_t rows = 0;
  // The limit is tested before Step, so the statement isn't run one row further than asked; with
  // max_rows 0 it isn't stepped at all.
  while ((options.max_rows < 0 || rows < options.max_rows) && statement.Step()) {
    ++rows;
    appender.BeginRow();
    for (int c = 0; c < columns; ++c) {
      // The column's value object, read with the sqlite3_value_* functions:
      // one API call less per read than sqlite3_column_*, and safe here since
      // the connection is used by this thread alone.
      sqlite3_value* value = sqlite3_column_value(handle, c);
      // The storage class is read before any conversion, because SQLite leaves a value's type
      // undefined after converting it. The messages below use this saved copy.
      const int type = sqlite3_value_type(value);
      if (type == SQLITE_NULL) {
        if (required[static_cast<std::size_t>(c)]) {
          ThrowNullInRequiredField(statement.QueryName(), sqlite3_column_name(handle, c), rows);
        }
        continue;  // Append left the cell null
      }
      switch (kinds[static_cast<std::size_t>(c)]) {
        case host::FieldKind::kInteger: {
          std::int64_t integer = 0;
          if (type == SQLITE_INTEGER) {
            integer = sqlite3_value_int64(value);
          } else if (type == SQLITE_FLOAT) {
            double real = sqlite3_value_double(value);
            // A real is taken when it is whole and in range: 3.0 loads as 3, 3.5 is refused. The
            // bound 9.2e18 lies just below 2^63 (about 9.223e18), which keeps the cast defined,
            // and infinity fails it too.
            if (real != std::trunc(real) || !(std::fabs(real) < 9.2e18)) {
              Misfit(statement, c, rows,
                     "the real number " + Quoted(handle, c) + " does not fit an integer field");
            }
            integer = static_cast<std::int64_t>(real);
          } else {
            Misfit(statement, c, rows,
                   StorageClassName(type) + " " + Quoted(handle, c) + " is not an integer");
          }
          // Tested after conversion, so a whole real such as 3000000000.0 is held to the 32-bit
          // range like a stored integer.
          if (int32[static_cast<std::size_t>(c)] && !Fits32Bits(integer)) {
            ThrowOutside32Bits(statement.QueryName(), sqlite3_column_name(handle, c), rows,
                               integer);
          }
          appender.Integer(c, integer);
          break;
        }
        case host::FieldKind::kFloat:
          // Integers are welcome here and widen to double; a text is refused even when it looks
          // like a number, such as '1.5'.
          if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
            Misfit(statement, c, rows,
                   StorageClassName(type) + " " + Quoted(handle, c) + " is not a number");
          }
          appender.Number(c, sqlite3_value_double(value));
          break;
        case host::FieldKind::kDateTime: {
          host::TDateTime date = 0;
          // The type test comes first, so a number in a date column is refused rather than turned
          // into text and parsed.
          if (type != SQLITE_TEXT || !ParseIsoDateTime(Text(value), date)) {
            Misfit(statement, c, rows,
                   Quoted(handle, c) + " is not a date (YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS])");
          }
          appender.Number(c, date);
          break;
        }
        case host::FieldKind::kText:
          // This kind accepts all storage classes: numbers arrive in SQLite's text form, and a
          // blob's bytes are taken as text unchanged.
          appender.Text(c, Text(value));
          break;
      }
    }
    if (options.progress && rows % kProgressEvery == 0) options.progress(rows);
  }
  // Closes the appender before the total is reported and returned. An exception in the loop skips
  // this call, so the dataset then isn't a complete result.
  appender.Finish();
  if (options.progress) options.progress(rows);
  return rows;
}

}  // namespace runner
