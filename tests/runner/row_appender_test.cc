// The rows a data source reads, stored by RowAppender on its filling thread:
// the same dataset as one filled on the reader's thread. Run under
// ThreadSanitizer too (the tsan preset).
#include "runner/row_appender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "host/mem_dataset.h"
#include "host/threads.h"
#include "runner/sqlite_database.h"
#include "runner/sqlite_loader.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

using host::FieldKind;
using host::MemDataSet;

// Every field of every record as text, "-" for null.
std::string Dump(const MemDataSet& data) {
  std::string dump;
  for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(data.StoredRecordCount()); ++r) {
    for (int f = 0; f < data.FieldCount(); ++f) {
      if (data.IsNullIn(r, f)) {
        dump += "-";
      } else if (data.Fields(f).Kind() == FieldKind::kInteger) {
        dump += std::to_string(data.IntegerIn(r, f));
      } else if (data.Fields(f).Kind() == FieldKind::kText) {
        dump += data.TextIn(r, f);
      } else {
        dump += std::to_string(data.NumberIn(r, f));
      }
      dump += '|';
    }
    dump += '\n';
  }
  return dump;
}

void Define(MemDataSet& data) {
  data.DefineField("Codigo", FieldKind::kInteger);
  data.DefineField("Nome", FieldKind::kText);
  data.DefineField("Salario", FieldKind::kFloat);
  data.DefineField("Nascimento", FieldKind::kDateTime);
}

// Rows of every kind, with nulls, repeated and distinct texts and now and
// then a text long enough to send its batch early.
void Fill(RowAppender& appender, int rows) {
  for (int r = 0; r < rows; ++r) {
    appender.BeginRow();
    if (r % 7 != 3) appender.Integer(0, r * 1000003LL - 5000000000LL);
    if (r % 11 != 5) {
      appender.Text(1, r % 997 == 0 ? std::string(100000, static_cast<char>('a' + r % 26))
                                    : "Nome " + std::to_string(r % 50 == 0 ? r : r % 50));
    }
    if (r % 13 != 0) appender.Number(2, r * 0.25);
    appender.Number(3, 40000 + r % 365);
  }
}

TEST(RowAppender, FillsTheSameRowsOnItsThreadAsOnTheReaders) {
  constexpr int kRows = 50000;
  MemDataSet direct;
  Define(direct);
  {
    RowAppender appender(direct, /*concurrent=*/false);
    EXPECT_FALSE(appender.Concurrent());
    Fill(appender, kRows);
    appender.Finish();
  }
  MemDataSet filled;
  Define(filled);
  {
    RowAppender appender(filled, /*concurrent=*/true);
    EXPECT_EQ(appender.Concurrent(), host::WorkerThreads() > 1);
    Fill(appender, kRows);
    appender.Finish();
  }
  ASSERT_EQ(filled.StoredRecordCount(), kRows);
  EXPECT_EQ(Dump(filled), Dump(direct));
}

TEST(RowAppender, AReaderThatStopsEarlyLeavesNoThreadBehind) {
  // The reader fails halfway (its exception unwinds past the appender):
  // the filling thread ends with what it has, and the dataset is whole.
  MemDataSet data;
  Define(data);
  {
    RowAppender appender(data, /*concurrent=*/true);
    Fill(appender, 10000);
  }
  EXPECT_LE(data.StoredRecordCount(), 10000);
  for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(data.StoredRecordCount()); ++r) {
    if (r % 11 != 5) {
      ASSERT_FALSE(data.TextIn(r, 1).empty()) << r;
    }
  }
}

TEST(RowAppender, ASqliteLoadFillsAlikeEitherWay) {
  testing_support::TempDir dir;
  const std::filesystem::path file = dir / "rows.db";
  runner_testing::ExecuteSql(
      file,
      "CREATE TABLE t (i INTEGER, s TEXT, r REAL, d DATE);"
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 30000) "
      "INSERT INTO t SELECT CASE WHEN x % 9 = 0 THEN NULL ELSE x END, 'name ' || (x % 40), "
      "x / 4.0, date('2000-01-01', '+' || (x % 5000) || ' days') FROM n;");
  Database database = Database::OpenReadOnly(file);
  std::string dumps[2];
  for (int concurrent = 0; concurrent < 2; ++concurrent) {
    Statement statement(database, "SELECT * FROM t", "q");
    MemDataSet data;
    DefineFields(statement, data);
    LoadOptions options;
    options.concurrent = concurrent != 0;
    std::int64_t reported = 0;
    options.progress = [&](std::int64_t rows) { reported = rows; };
    EXPECT_EQ(LoadRows(statement, data, options), 30000);
    EXPECT_EQ(reported, 30000);
    dumps[concurrent] = Dump(data);
  }
  EXPECT_EQ(dumps[1], dumps[0]);
}

}  // namespace
}  // namespace runner
