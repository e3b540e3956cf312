/*
 * Checks how rows travel from a SQLite file into an in-memory dataset. Database opens the file,
 * Statement compiles one SQL text on it, DefineFields derives the dataset's fields from the
 * statement, and LoadRows steps the statement and copies its rows; the loader tests keep that
 * order on one statement and one dataset. The helpers for column types and ISO dates are tested
 * alone on tables of cases. Errors are compared by their text, so its wording is part of what
 * these tests fix.
 */
#include "runner/sqlite_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "runner/sqlite_database.h"
#include "runner/stop_request.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

using host::FieldKind;
using runner_testing::ExecuteSql;
using runner_testing::WriteFile;
using testing::HasSubstr;
using testing_support::MessageOf;
using testing_support::TempDir;

// The match ignores case and finds INT inside a longer text such as "UNSIGNED BIG INT". It departs
// from SQLite's affinities elsewhere: DATE, DATETIME and TIMESTAMP, which SQLite treats as
// NUMERIC, become date fields, and NUMERIC itself becomes a text field.
TEST(FieldKinds, FollowTheDeclaredType) {
  struct Case {
    const char* declared;
    FieldKind kind;
  };
  const std::vector<Case> cases = {
      {"INTEGER", FieldKind::kInteger},
      {"int", FieldKind::kInteger},
      {"BIGINT", FieldKind::kInteger},
      {"UNSIGNED BIG INT", FieldKind::kInteger},
      {"DATE", FieldKind::kDateTime},
      {"date", FieldKind::kDateTime},
      {"DATETIME", FieldKind::kDateTime},
      {"TIMESTAMP", FieldKind::kDateTime},
      {"REAL", FieldKind::kFloat},
      {"FLOAT", FieldKind::kFloat},
      {"DOUBLE PRECISION", FieldKind::kFloat},
      {"TEXT", FieldKind::kText},
      {"VARCHAR(40)", FieldKind::kText},
      {"NUMERIC", FieldKind::kText},
      {"BLOB", FieldKind::kText},
      {"", FieldKind::kText},
      // "INT" wins, as in SQLite's affinity rules: "POINT" holds it.
      {"POINT", FieldKind::kInteger},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FieldKindOfDeclaredType(c.declared), c.kind)
        << "declared type '" << c.declared << "'";
  }
  EXPECT_EQ(FieldKindOfDeclaredType(nullptr), FieldKind::kText) << "an expression column";
}

// A text needs a full YYYY-MM-DD. A time may follow after a blank or a T, with at least hours and
// minutes, then seconds, then a fraction.
TEST(IsoDates, ParseDatesAndTimes) {
  struct Case {
    const char* text;
    bool valid;
    // A valid text's date and time of day.
    int year = 0, month = 0, day = 0;
    long long ms = 0;
  };
  // Many cases sit on an edge: 2024 is a leap year and 2023 is not, so February 29 passes once and
  // fails once; 24:00 and 12:60 are one past the last hour and minute. The expected time counts
  // milliseconds from midnight: 13:45 is 49,500 seconds, so 49,500,000.
  const std::vector<Case> cases = {
      {"2024-06-15", true, 2024, 6, 15},
      {"2024-02-29", true, 2024, 2, 29},
      {"0001-01-01", true, 1, 1, 1},
      {"9999-12-31", true, 9999, 12, 31},
      {"2024-06-15 13:45", true, 2024, 6, 15, (13 * 3600 + 45 * 60) * 1000LL},
      {"2024-06-15 13:45:30", true, 2024, 6, 15, (13 * 3600 + 45 * 60 + 30) * 1000LL},
      {"2024-06-15T08:00:00", true, 2024, 6, 15, 8 * 3600 * 1000LL},
      {"2024-06-15 08:00:00.500", true, 2024, 6, 15, 8 * 3600 * 1000LL + 500},
      {"1899-12-29 06:00", true, 1899, 12, 29, 6 * 3600 * 1000LL},
      {"2023-02-29", false},
      {"2024-13-01", false},
      {"2024-00-10", false},
      {"15/06/2024", false},
      {"2024-6-15", false},
      {"2024-06-15 24:00", false},
      {"2024-06-15 12:60", false},
      {"2024-06-15 12", false},
      {"2024-06-15x", false},
      {"2024-06-15 12:00:00.", false},
      {"", false},
      {"yesterday", false},
  };
  for (const Case& c : cases) {
    host::TDateTime value = 0;
    bool valid = ParseIsoDateTime(c.text, value);
    EXPECT_EQ(valid, c.valid) << "'" << c.text << "'";
    // A refused text leaves no value worth decoding, and a text accepted by mistake has no
    // expected parts to compare with.
    if (!valid || !c.valid) continue;
    host::DateParts parts = host::DecodeDate(value);
    EXPECT_EQ(parts.year, c.year) << c.text;
    EXPECT_EQ(parts.month, c.month) << c.text;
    EXPECT_EQ(parts.day, c.day) << c.text;
    EXPECT_EQ(host::TimeOfDayMs(value), c.ms) << c.text;
  }
}

TEST(IsoDates, TextOfADateRoundTrips) {
  for (const char* text : {"2024-06-15", "1899-12-30", "2024-06-15 13:45:30", "0001-01-01"}) {
    host::TDateTime value = 0;
    ASSERT_TRUE(ParseIsoDateTime(text, value)) << text;
    EXPECT_EQ(IsoDateTimeText(value), text);
  }
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Plain values, then NULLs only, then edge values: -9007199254740993 is -(2^53 + 1), which a
    // double cannot hold, and the same row has a date with a time, an integer for the REAL column
    // and a text for the NUMERIC one.
    ExecuteSql(file_,
               "CREATE TABLE t (i INTEGER, d DATE, r REAL, s TEXT, n NUMERIC);"
               "INSERT INTO t VALUES (1, '2024-06-15', 1.5, 'Conceição', 7);"
               "INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL);"
               "INSERT INTO t VALUES (-9007199254740993, '2024-06-15 08:30', 2, '', 'x');");
  }

  // Runs the whole path for one SQL text and drops the dataset, for callers that want the
  // exception. The statement is declared after the database and so destroyed first; SQLite wants
  // statements finalized before their connection closes.
  void Load(const std::string& sql) {
    Database database = Database::OpenReadOnly(file_);
    Statement statement(database, sql, "q");
    host::MemDataSet dataset;
    DefineFields(statement, dataset);
    LoadRows(statement, dataset);
  }

  TempDir dir_;
  std::filesystem::path file_ = dir_ / "t.db";
};

TEST_F(LoaderTest, ReadsEveryKindAndNulls) {
  Database database = Database::OpenReadOnly(file_);
  Statement statement(database, "SELECT i, d, r, s, n, i + 1 AS e FROM t", "q");
  host::MemDataSet data;
  DefineFields(statement, data);
  EXPECT_EQ(LoadRows(statement, data), 3);
  ASSERT_EQ(data.FieldCount(), 6);
  EXPECT_EQ(data.Fields(0).Kind(), FieldKind::kInteger);
  EXPECT_EQ(data.Fields(1).Kind(), FieldKind::kDateTime);
  EXPECT_EQ(data.Fields(2).Kind(), FieldKind::kFloat);
  EXPECT_EQ(data.Fields(3).Kind(), FieldKind::kText);
  EXPECT_EQ(data.Fields(4).Kind(), FieldKind::kText);
  EXPECT_EQ(data.Fields(5).Kind(), FieldKind::kText) << "an expression has no declared type";
  EXPECT_EQ(data.Fields(5).FieldName(), "e");

  // Moves to the first row explicitly, so the checks do not depend on where loading leaves the
  // cursor. Rows are expected in insertion order, the rowid order of this table.
  data.First();
  EXPECT_EQ(data.FieldByName("i").AsInteger(), 1);
  EXPECT_EQ(data.FieldByName("d").AsDateTime(), host::EncodeDate(2024, 6, 15));
  EXPECT_EQ(data.FieldByName("r").AsFloat(), 1.5);
  EXPECT_EQ(data.FieldByName("s").AsString(), "Conceição");
  EXPECT_EQ(data.FieldByName("n").AsString(), "7");
  data.Next();
  for (int f = 0; f < 5; ++f) EXPECT_TRUE(data.Fields(f).IsNull()) << data.Fields(f).FieldName();
  data.Next();
  // A detour through a double would round this to -9007199254740992.
  EXPECT_EQ(data.FieldByName("i").AsLargeInt(), -9007199254740993LL) << "all 64 bits";
  EXPECT_EQ(host::TimeOfDayMs(data.FieldByName("d").AsDateTime()), (8 * 3600 + 30 * 60) * 1000LL);
  EXPECT_EQ(data.FieldByName("r").AsFloat(), 2.0) << "an integer in a REAL column";
  EXPECT_FALSE(data.FieldByName("s").IsNull()) << "the empty text is no NULL";
}

TEST_F(LoaderTest, AValueThatDoesNotFitItsKindNamesColumnAndRow) {
  // Column types are affinities in SQLite, not constraints: a value that does not convert is
  // stored as it is. So 'abc' stays a text and 1.5 a real in the INTEGER column, and 20240101 an
  // integer in the DATE column. The new table numbers its rows 1 to 5 in insertion order, and the
  // cases pick them by that rowid.
  ExecuteSql(file_,
             "CREATE TABLE bad (i INTEGER, d DATE, r REAL);"
             "INSERT INTO bad VALUES (1, '2024-01-01', 1.0);"
             "INSERT INTO bad VALUES (2, '2024-02-30', 1.0);"
             "INSERT INTO bad VALUES ('abc', '2024-01-01', 1.0);"
             "INSERT INTO bad VALUES (1.5, '2024-01-01', 'x');"
             "INSERT INTO bad VALUES (3, 20240101, 1.0);");
  struct Case {
    std::string sql;
    std::string message;
  };
  // The row in a message counts the rows the query returned, from 1, and is not the rowid: rowid 3
  // fetched alone is row 1. The first case returns two rows and fails on the second.
  const std::vector<Case> cases = {
      {"SELECT d FROM bad WHERE rowid <= 2",
       "stored query 'q', column 'd', row 2: '2024-02-30' is not a date"},
      {"SELECT i FROM bad WHERE rowid = 3",
       "stored query 'q', column 'i', row 1: a text 'abc' is not an integer"},
      {"SELECT i FROM bad WHERE rowid = 4",
       "stored query 'q', column 'i', row 1: the real number '1.5' does not fit an integer field"},
      {"SELECT r FROM bad WHERE rowid = 4",
       "stored query 'q', column 'r', row 1: a text 'x' is not a number"},
      {"SELECT d FROM bad WHERE rowid = 5",
       "stored query 'q', column 'd', row 1: '20240101' is not a date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_THAT(MessageOf<host::EDatabaseError>([&] { Load(c.sql); }), HasSubstr(c.message));
  }
}

TEST_F(LoaderTest, StopsAtMaxRowsAndReportsProgress) {
  Database database = Database::OpenReadOnly(file_);
  Statement statement(database, "SELECT i FROM t", "q");
  host::MemDataSet data;
  DefineFields(statement, data);
  LoadOptions options;
  options.max_rows = 2;
  // No row count is -1, so this value would show that progress was never called. Each call
  // overwrites it, which leaves the last report to check.
  std::int64_t reported = -1;
  options.progress = [&](std::int64_t rows) { reported = rows; };
  EXPECT_EQ(LoadRows(statement, data, options), 2);
  EXPECT_EQ(data.StoredRecordCount(), 2);
  EXPECT_EQ(reported, 2) << "the last report gives the total";
}

TEST(Database, OpensOnlyRealSqliteFilesAndReadOnly) {
  TempDir dir;
  WriteFile(dir / "empty.db", "");
  WriteFile(dir / "text.db", "this is not a database, just some text to read\n");
  struct Case {
    std::filesystem::path file;
    std::string message;
  };
  // SQLite itself takes an empty file for a new database, and it does not read a file's header
  // until the first access. OpenReadOnly therefore has to look into the file before it returns, or
  // these cases would not fail here.
  const std::vector<Case> cases = {
      {dir / "missing.db", "no such file"},
      {dir / "empty.db", "the file is empty"},
      {dir / "text.db", "file is not a database"},
      {dir.Path(), "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string message =
        MessageOf<host::EDatabaseError>([&] { Database::OpenReadOnly(c.file); });
    EXPECT_THAT(message, HasSubstr(c.file.string()));
    EXPECT_THAT(message, HasSubstr(c.message));
  }

  ExecuteSql(dir / "real.db", "CREATE TABLE t (i INTEGER);");
  Database database = Database::OpenReadOnly(dir / "real.db");
  // The connection refuses writes, and a statement that would write is
  // refused before it runs.
  EXPECT_EQ(sqlite3_exec(database.Handle(), "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr),
            SQLITE_READONLY);
  const std::string message = MessageOf<host::EDatabaseError>([&] {
    Statement write(database, "INSERT INTO t VALUES (1)", "w");
    write.Step();
  });
  EXPECT_THAT(message, HasSubstr("stored query 'w'"));
  EXPECT_THAT(message, HasSubstr("would write"));
}

TEST(Statement, CompilesExactlyOneStatement) {
  TempDir dir;
  ExecuteSql(dir / "t.db", "CREATE TABLE t (i INTEGER);");
  Database database = Database::OpenReadOnly(dir / "t.db");
  EXPECT_NO_THROW(Statement(database, "SELECT i FROM t; -- the rows\n /* done */ ;", "q"));
  struct Case {
    std::string sql;
    std::string message;
  };
  // SQLite compiles just the first statement of a text, and it reports success with no statement
  // for a text of comments alone. Statement has to detect the first and the last case itself; the
  // two between carry SQLite's own message after the query's name.
  const std::vector<Case> cases = {
      {"SELECT i FROM t; SELECT 2", "stored query 'q' holds more than one SQL statement"},
      {"SELECT nope FROM t", "stored query 'q': no such column: nope"},
      {"SELEC i", "stored query 'q': near \"SELEC\""},
      {"-- nothing", "stored query 'q' holds no SQL statement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_THAT(MessageOf<host::EDatabaseError>([&] { Statement(database, c.sql, "q"); }),
                HasSubstr(c.message));
  }
}

// A stop request ends a query as an interruption wherever it lands, also
// while SQLite compiles it: its parser stops at the interruption, and the
// statement fails to compile.
TEST(InterruptibleStatements, AStopAtAnyPointOfAQueryInterruptsIt) {
  TempDir dir;
  ExecuteSql(dir / "t.db", "CREATE TABLE t (i INTEGER); INSERT INTO t VALUES (1), (2);");
  Database database = Database::OpenReadOnly(dir / "t.db");
  // The recursive part has no end condition, so count(*) never gets its result and the first Step
  // cannot return by itself. A lost interruption shows as a test that hangs, not as a failed
  // comparison.
  const std::string endless =
      "SELECT i FROM t WHERE (WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n)"
      " SELECT count(*) FROM n) > 0";
  enum class When { kBeforeTheGuard, kBeforeCompiling, kWhileCompiling, kBeforeTheFirstStep };
  struct Case {
    const char* name;
    When when;
  };
  const Case cases[] = {
      {"before the statements are made interruptible", When::kBeforeTheGuard},
      {"before the statement is compiled", When::kBeforeCompiling},
      {"while the statement is compiled", When::kWhileCompiling},
      {"between compiling and the first step", When::kBeforeTheFirstStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StopRequest listening;
    EXPECT_EQ(MessageOf<QueryInterrupted>([&] {
                if (c.when == When::kBeforeTheGuard) runner_testing::PressCtrlC();
                InterruptibleStatements interruptible(database);
                // SQLite forgets an interruption as it starts compiling when
                // no statement runs, so one that lands while it compiles is
                // shown here by a statement that runs meanwhile.
                std::optional<Statement> running;
                if (c.when == When::kWhileCompiling) {
                  // The table holds two rows, so after one Step this statement is still in the
                  // middle of its result and counts as running while the next one is compiled.
                  running.emplace(database, "SELECT i FROM t", "running");
                  ASSERT_TRUE(running->Step());
                }
                // Both cases press at the same place; what tells them apart is whether `running`
                // is active.
                if (c.when == When::kBeforeCompiling || c.when == When::kWhileCompiling) {
                  runner_testing::PressCtrlC();
                }
                Statement statement(database, endless, "q");
                if (c.when == When::kBeforeTheFirstStep) runner_testing::PressCtrlC();
                while (statement.Step()) {
                }
              }),
              "stored query 'q' was interrupted by the user");
  }
}

}  // namespace
}  // namespace runner
