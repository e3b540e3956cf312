// The listing's order: the accepted records' sort values in a table.
//
// The main dataset arrives in the order of the host's query. The report
// copies the sort values of every accepted record into RowTable, has the
// host sort it, and then visits the records in table order by locating, for
// each row, the record with the row's company, contract and dependent codes.
//
// Columns, in sort order (N is the last column index, 2 to 6):
//   "CodigoEmpresa"; "CodigoEstab" from BreakDepth 4; "ClassifOrgan" from
//   BreakDepth 5 (cut to OrgLevelCount levels unless that is 0); with
//   OrderByName the employee's name (accents removed, upper case) and the
//   dependent's name as stored; then "CodigoFuncContr" and "CodigoDepend".
#ifndef REPORT_ROW_TABLE_H_
#define REPORT_ROW_TABLE_H_

#include <cstdint>

#include "host/variant_array.h"

namespace host {
class DataSet;
}  // namespace host

namespace report {

struct ReportSettings;

// Positions of the ten fields the listing reads after the filter, looked
// up by name once per report.
struct FieldPositions {
  int CodigoEmpresa;
  int CodigoEstab;
  int ClassifOrgan;
  int CodigoFuncContr;
  int NomeFunc;
  int NomeEmpresa;
  int NomeEstab;
  int DescrOrgan;
  int CodigoDepend;
  int NomeDepend;
};

// Looks the ten fields up in their fixed order, whatever the settings:
// EDatabaseError "Field 'X' not found" for the first one missing.
FieldPositions CacheFieldPositions(const host::DataSet& dataset);

class RowTable {
 public:
  // Collects the rows from the dataset's current record to its end (the
  // first accepted record, where switching the filter on left it), sorts
  // them and positions the dataset on row 1. The dataset must yield exactly
  // RecordCount records from there: one more fails with the variant array's
  // index error.
  RowTable(host::DataSet& dataset, const FieldPositions& positions, const ReportSettings& settings);
  RowTable(const RowTable&) = delete;
  RowTable& operator=(const RowTable&) = delete;

  // Moves the dataset to the record of row RowCursor and sets HaveRow to
  // whether it was found.
  void PosicionarLinha();

  // Moves on to the next row: RowCursor one further and, while it stays
  // within RecordCount, the dataset to that row's record (PosicionarLinha).
  // Past the last row HaveRow is false and the dataset stays on the last
  // row's record.
  void NextRow();

  std::int32_t RecordCount = 0;
  std::int32_t N = 2;
  host::VariantArray SortColumnMap;
  host::VariantArray Rows;  // the sorted table: rows 1..RecordCount, columns 0..N
  std::int32_t RowCursor = 1;
  bool HaveRow = false;

 private:
  host::DataSet& dataset_;
};

}  // namespace report

#endif  // REPORT_ROW_TABLE_H_
