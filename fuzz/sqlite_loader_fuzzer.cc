// Fuzz target: rwprint's loading of SQLite rows into a MemDataSet.
//
// Each input becomes a small database file: one table whose columns have
// declared types from the input (the usual ones, odd spellings, or any
// text) and up to 8 rows of values of every storage class (integers, reals
// including NaN and infinities, texts that look like dates or not, blobs,
// nulls). The file is then opened read-only as rwprint opens its database,
// and "SELECT * FROM t" goes through DefineFields and LoadRows. A value that
// does not fit its field is an error (host::Exception); any other exception,
// a crash, a sanitizer report or a leak is a finding. A date that loads
// prints back, with IsoDateTimeText, to a text that loads to the same second.
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "runner/sqlite_database.h"
#include "runner/sqlite_loader.h"
#include "tests/support/fuzz_check.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::Fail;

// The run's database file, in a folder of its own that goes at exit.
const std::string& DatabaseFile() {
  static const testing_support::TempDir folder;
  static const std::string file = (folder / "loader.db").string();
  return file;
}

void Exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    Fail(sqlite3_errmsg(db));
  }
}

std::string Quote(const std::string& text, char quote) {
  std::string quoted(1, quote);
  for (char c : text) {
    if (c == quote) quoted += quote;
    if (c != '\0') quoted += c;
  }
  return quoted + quote;
}

std::string ConsumeDeclaredType(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return "";  // no declared type
    case 1: {
      // Any words: letters, digits (not first) and blanks.
      std::string type;
      for (char c : in.ConsumeRandomLengthString(12)) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ';
        if (letter || (c >= '0' && c <= '9' && !type.empty())) type += c;
      }
      return type;
    }
    default:
      return in.PickValueInArray<std::string>(
          {"INTEGER", "int", "BIGINT", "DATE", " datetime ", "TIMESTAMP", "DATE TIME", "REAL",
           "FLOAT", "DOUBLE PRECISION", "TEXT", "VARCHAR(40)", "BLOB", "POINT", "Date"});
  }
}

std::string ConsumeDateText(FuzzedDataProvider& in) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", in.ConsumeIntegralInRange(0, 10000),
                in.ConsumeIntegralInRange(0, 13), in.ConsumeIntegralInRange(0, 32));
  std::string date = text;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return date;
    case 1:
      std::snprintf(text, sizeof text, " %02d:%02d", in.ConsumeIntegralInRange(0, 24),
                    in.ConsumeIntegralInRange(0, 60));
      return date + text;
    case 2:
      std::snprintf(text, sizeof text, "T%02d:%02d:%02d", in.ConsumeIntegralInRange(0, 24),
                    in.ConsumeIntegralInRange(0, 60), in.ConsumeIntegralInRange(0, 60));
      return date + text;
    default:
      return date + " 23:59:59." + in.ConsumeRandomLengthString(12);
  }
}

void BindValue(FuzzedDataProvider& in, sqlite3_stmt* insert, int parameter) {
  switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0:
      sqlite3_bind_null(insert, parameter);
      break;
    case 1:
      sqlite3_bind_int64(insert, parameter, in.ConsumeIntegral<std::int64_t>());
      break;
    case 2: {
      const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
      double value;
      __builtin_memcpy(&value, &bits, sizeof value);
      sqlite3_bind_double(insert, parameter, value);
      break;
    }
    case 3:
      sqlite3_bind_double(insert, parameter, in.ConsumeFloatingPointInRange(-1e19, 1e19));
      break;
    case 4: {
      const std::string text = ConsumeDateText(in);
      sqlite3_bind_text(insert, parameter, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT);
      break;
    }
    case 5: {
      const std::string bytes = in.ConsumeRandomLengthString(32);
      sqlite3_bind_blob(insert, parameter, bytes.data(), static_cast<int>(bytes.size()),
                        SQLITE_TRANSIENT);
      break;
    }
    default: {
      const std::string text = in.ConsumeRandomLengthString(32);
      sqlite3_bind_text(insert, parameter, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT);
      break;
    }
  }
}

// Writes the input's table into the database file.
void WriteDatabase(FuzzedDataProvider& in, const std::string& file) {
  std::remove(file.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) Fail("cannot create the database");
  Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
  const int columns = in.ConsumeIntegralInRange(1, 6);
  std::string create = "CREATE TABLE t(";
  std::string insert = "INSERT INTO t VALUES(";
  for (int c = 0; c < columns; ++c) {
    // Column names as the input gives them, duplicates (in letter case) too.
    std::string name = in.ConsumeBool() ? "c" + std::to_string(c) : in.ConsumeRandomLengthString(8);
    if (name.empty()) name = "c" + std::to_string(c);
    create += (c > 0 ? ", " : "") + Quote(name, '"') + " " + ConsumeDeclaredType(in);
    insert += c > 0 ? ", ?" : "?";
  }
  if (sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    // Duplicate column names: a table of one plain column instead.
    Exec(db, "CREATE TABLE t(c0 INTEGER)");
    insert = "INSERT INTO t VALUES(?";
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    Fail(sqlite3_errmsg(db));
  }
  const int parameters = sqlite3_bind_parameter_count(statement);
  const int rows = in.ConsumeIntegralInRange(0, 8);
  for (int r = 0; r < rows; ++r) {
    for (int p = 1; p <= parameters; ++p) BindValue(in, statement, p);
    // A row a constraint of the fuzzed declaration refuses (NOT NULL,
    // UNIQUE) is left out.
    sqlite3_step(statement);
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

void CheckDates(host::MemDataSet& data) {
  for (data.First(); !data.Eof(); data.Next()) {
    for (int f = 0; f < data.FieldCount(); ++f) {
      const host::Field& field = data.Fields(f);
      if (field.Kind() != host::FieldKind::kDateTime || field.IsNull()) continue;
      const host::TDateTime value = field.AsDateTime();
      const std::string text = runner::IsoDateTimeText(value);
      host::TDateTime again = 0;
      if (!runner::ParseIsoDateTime(text, again)) Fail("a loaded date does not print as a date");
      if (host::DateOf(again) != host::DateOf(value) ||
          host::TimeOfDayMs(value) / 1000 != host::TimeOfDayMs(again) / 1000) {
        Fail("a loaded date prints as another date");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string& file = DatabaseFile();
  WriteDatabase(in, file);
  host::MemDataSet dataset;
  try {
    runner::Database database = runner::Database::OpenReadOnly(file);
    runner::Statement statement(database, "SELECT * FROM t", "Fuzz");
    runner::DefineFields(statement, dataset);
    runner::LoadOptions options;
    options.max_rows = in.ConsumeBool() ? -1 : in.ConsumeIntegralInRange(0, 8);
    runner::LoadRows(statement, dataset, options);
  } catch (const host::Exception&) {
    return 0;
  }
  CheckDates(dataset);
  return 0;
}
