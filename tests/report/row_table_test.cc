// Tests of the row table: its columns for each group and order setting, and
// the walk over its rows.
#include "report/row_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/mem_dataset.h"
#include "report/settings.h"
#include "tests/report/listing_fixture.h"
#include "tests/support/environment.h"

namespace {

using report::FieldPositions;
using report::ReportSettings;
using report::RowTable;
using testing_support::Listing;

// The names of the fields whose values fill the table's columns, in order.
std::string Columns(const host::DataSet& data, const RowTable& rows) {
  std::string names;
  // N is the index of the last column, not the number of columns, so the loop includes it. Company
  // groups by code give three names, at columns 0 to 2.
  for (int c = 0; c <= rows.N; ++c) {
    if (c > 0) names += ",";
    // Each entry of the map is a field's position in the dataset, held as a variant. It names the
    // right field only in the dataset whose positions the table was built with.
    names += data.Fields(rows.SortColumnMap.Get(c).AsInteger()).FieldName();
  }
  return names;
}

// The keys of the dataset's current record: company, contract, dependent.
std::string CurrentKeys(const host::DataSet& data) {
  // This reads the dataset, not the table, so it shows which record the walk over the rows has
  // made current.
  return data.FieldByName("CodigoEmpresa").AsString() + "," +
         data.FieldByName("CodigoFuncContr").AsString() + "," +
         data.FieldByName("CodigoDepend").AsString();
}

// Depth 3 gives the company column alone, 4 adds CodigoEstab and 5 adds ClassifOrgan. Depth 7 adds
// no further column. Order by name puts the two names before the two codes and keeps the codes, so
// people with equal names still differ in their cells.
TEST(RowTableTest, ColumnsFollowTheGroupsAndTheOrder) {
  struct Case {
    const char* name;
    const char* columns;
    std::int32_t BreakDepth;
    std::int32_t OrgLevelCount;
    bool OrderByName;
  };
  const Case cases[] = {
      {"company, by code", "CodigoEmpresa,CodigoFuncContr,CodigoDepend", 3, 0, false},
      {"establishment, by code", "CodigoEmpresa,CodigoEstab,CodigoFuncContr,CodigoDepend", 4, 0,
       false},
      {"whole org chart, by code",
       "CodigoEmpresa,CodigoEstab,ClassifOrgan,CodigoFuncContr,CodigoDepend", 5, 0, false},
      {"three org-chart levels still one column, by name",
       "CodigoEmpresa,CodigoEstab,ClassifOrgan,NomeFunc,NomeDepend,CodigoFuncContr,CodigoDepend", 7,
       3, true},
      {"company, by name", "CodigoEmpresa,NomeFunc,NomeDepend,CodigoFuncContr,CodigoDepend", 3, 0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One record is enough, because only the choice of columns is checked here and not the rows.
    Listing listing({{1, 1, "1.01.001", 10, "Ana", 1}});
    host::MemDataSet& data = listing.Data();
    ReportSettings settings;
    settings.BreakDepth = c.BreakDepth;
    settings.OrgLevelCount = c.OrgLevelCount;
    settings.OrderByName = c.OrderByName;
    data.First();
    const FieldPositions positions = report::CacheFieldPositions(data);
    RowTable rows(data, positions, settings);
    EXPECT_EQ(Columns(data, rows), c.columns);
  }
}

// The records are given out of order, so the expected list can only come from walking the sorted
// rows, not the order in which they were added.
TEST(RowTableTest, NextRowWalksTheSortedRowsAndStopsPastTheLast) {
  Listing listing(
      {{2, 1, "1", 20, "Rui", 1}, {1, 1, "1", 10, "Ana", 2}, {1, 1, "1", 10, "Ana", 1}});
  host::MemDataSet& data = listing.Data();
  data.First();
  RowTable rows(data, report::CacheFieldPositions(data), ReportSettings{});
  std::vector<std::string> visited;
  // The table starts on row 1 with that row's record current, so the body reads first and moves on
  // afterwards. Calling NextRow first would lose "1: 1,10,1".
  while (rows.HaveRow) {
    visited.push_back(std::to_string(rows.RowCursor) + ": " + CurrentKeys(data));
    rows.NextRow();
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"1: 1,10,1", "2: 1,10,2", "3: 2,20,1"}));
  // The cursor ends one past the three rows, while the dataset is not moved with it.
  EXPECT_EQ(rows.RowCursor, 4);
  EXPECT_EQ(CurrentKeys(data), "2,20,1") << "past the last row the dataset stays on its record";
}

TEST(RowTableTest, NextRowToARowWhoseRecordIsGoneEndsTheRows) {
  Listing listing(
      {{1, 1, "1", 10, "Ana", 1}, {1, 1, "1", 10, "Ana", 2}, {1, 1, "1", 20, "Rui", 1}});
  host::MemDataSet& data = listing.Data();
  data.First();
  RowTable rows(data, report::CacheFieldPositions(data), ReportSettings{});
  // Row 1 must be there at the start, or the false HaveRow at the end would not show that NextRow
  // caused it.
  ASSERT_TRUE(rows.HaveRow);
  // Row 2's record no longer visible.
  data.SetOnFilterRecord([](host::DataSet& d, bool& accept) {
    accept = d.FieldByName("CodigoDepend").AsInteger() != 2;
  });
  // The filter goes on after the table is built, so the table still has a row for the hidden
  // record. Row 3's record passes the filter, yet the walk ends at row 2 and does not skip ahead.
  data.SetFiltered(true);
  rows.NextRow();
  EXPECT_EQ(rows.RowCursor, 2);
  EXPECT_FALSE(rows.HaveRow);
}

// The table is filled in stretches on worker threads when it is large; run
// under ThreadSanitizer (the tsan preset) this also checks that filling it
// so is safe.
TEST(RowTableTest, ATableFilledOnSeveralThreadsEqualsOneFilledInOrder) {
  std::vector<testing_support::Dependent> dependents;
  for (int i = 0; i < 60000; ++i) {
    // Three dependents in a row share an employee. For i = 7 the employee is 2, which gives
    // company 3, establishment 1, org-chart code 1.02.002, employee code 3 and dependent 2. Names
    // repeat every 97 employees, but employee code and dependent number together are unique, so no
    // two records tie on every key.
    const int employee = i / 3;
    dependents.push_back({1 + employee % 3, 1 + employee % 2,
                          "1.0" + std::to_string(employee % 4) + ".00" + std::to_string(i % 5),
                          employee + 1,
                          "Jo\xC3\xA3o N\xC3\xBAmero " + std::to_string(employee % 97), i % 3 + 1,
                          "Dependente " + std::to_string(i % 89)});
  }
  ReportSettings settings;
  settings.BreakDepth = 7;
  settings.OrgLevelCount = 2;
  settings.OrderByName = true;
  auto cells = [&](const char* threads) {
    // Set before the listing and the table are made, so that both are built under this thread
    // count.
    testing_support::ScopedEnvironment workers("RWHOST_THREADS", threads);
    Listing listing(dependents);
    host::MemDataSet& data = listing.Data();
    data.First();
    RowTable rows(data, report::CacheFieldPositions(data), settings);
    std::vector<std::string> text;
    // Rows count from 1 and columns from 0, and both upper bounds are included.
    for (int r = 1; r <= rows.RecordCount; ++r) {
      std::string row;
      for (int c = 0; c <= rows.N; ++c) {
        const host::Variant& cell = rows.Rows.Get(r, c);
        // The kind is written beside the text, so an integer 1 and a text "1" do not pass as equal
        // cells.
        row += std::to_string(static_cast<int>(cell.Kind())) + ":" + cell.AsText() + "|";
      }
      text.push_back(std::move(row));
    }
    return text;
  };
  const std::vector<std::string> in_order = cells("1");
  const std::vector<std::string> shared_out = cells("4");
  // Without this check two empty tables would pass, since the loop below would compare nothing.
  ASSERT_EQ(in_order.size(), dependents.size());
  for (std::size_t r = 0; r < in_order.size(); ++r) {
    // Stops at the first differing row, so that one shift does not report thousands of failures.
    ASSERT_EQ(shared_out[r], in_order[r]) << "row " << r + 1;
  }
}

}  // namespace
