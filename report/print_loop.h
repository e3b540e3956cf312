// The listing's printing: captions, group headers, rows and totals.
//
// The report lays out nothing itself. It writes text parameters the layout
// shows and asks the running report to print the numbered sections below.
// "C1".."C5" hold the column captions (empty texts outside the columned
// list) and the layout object "Etiqueta28" a rule of 150 underscores when
// there are establishment or org-chart groups.
//
// Group lines of level L are indented by 3 × (L − 3) blanks; totals carry
// the level's whole caption ("Total da Filial: "), headers the caption
// without "Total da"/"Total do" (a later header keeps the blank before it),
// then the key, " - " and the description.
#ifndef REPORT_PRINT_LOOP_H_
#define REPORT_PRINT_LOOP_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {
class DataSet;
class TrwBaseDll;
class TrwReport;
}  // namespace host

namespace report {

// The layout sections the listing prints, by their numbers in the report's
// layout.
//
// A dependent line of the columned list (ListKind 2).
inline constexpr int kSectionColumnedDependent = 8;
// An employee line, before the first dependent of each employee.
inline constexpr int kSectionEmployee = 9;
// A dependent line of the other list form.
inline constexpr int kSectionDependent = 10;
// A spacer before a group header that follows a group change.
inline constexpr int kSectionGroupSpacer = 12;
// A group header or total line, showing "pCabecalho".
inline constexpr int kSectionGroupLine = 13;

// Where a header's piece of its level's total caption begins: a first
// header leaves out "Total da " or "Total do " (9 characters), a later
// header one character less, so that it keeps the blank before the piece.
inline constexpr std::size_t kFirstHeaderCaptionFrom = 9;
inline constexpr std::size_t kLaterHeaderCaptionFrom = 8;

class GroupLevels;
class RowTable;
struct FieldPositions;
struct ReportSettings;

// The three line texts of level L from LevelCurrent.
std::string FirstHeaderText(const GroupLevels& levels, std::int32_t L);
std::string LaterHeaderText(const GroupLevels& levels, std::int32_t L);
std::string TotalText(const GroupLevels& levels, std::int32_t L);

// Prints the whole listing over `rows`, which stands on row 1. Ends when the
// rows run out or a row's record is not found (every total printed), when
// the user stops at a progress report (no total), or by an exception.
void PrintListing(host::TrwReport& report, host::TrwBaseDll& module, host::DataSet& dataset,
                  const ReportSettings& settings, const FieldPositions& positions, RowTable& rows,
                  GroupLevels& levels);

}  // namespace report

#endif  // REPORT_PRINT_LOOP_H_
