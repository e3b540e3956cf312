// The report's options, read once from its parameters.
//
// Every option reaches the report as a named text parameter. They are read
// once, at the start of a printing, and converted with a default when the
// text does not convert, so reading them never fails: a mistyped age gives
// 0 and an unreadable issue date gives day 0.
//
//   "pIdadeInicial"  FIdadeIni, default 0
//   "pIdadeFinal"    FIdadeFin, default 0
//   "pDataEmissao"   FDataEmissao (short date format), default day 0
//   "pQuebra"        BreakDepth = value (default 1) + 2: 1 company, 2 also
//                    establishment, 3 also org chart
//   "pNivelOrg"      OrgLevelCount, default 0: org-chart levels grouped
//   "pQuebraPagina"  PageBreakLevel = value (default 1) + 2, never above
//                    "pQuebra" + 2
//   "poStep_1"       OrderByName when exactly 1 (default 0)
//   "pTipo"          ListKind, default 1; 2 selects the columned list
#ifndef REPORT_SETTINGS_H_
#define REPORT_SETTINGS_H_

#include <cstdint>

#include "host/date_time.h"

namespace host {
class TpqPowerParam;
}  // namespace host

namespace report {

struct ReportSettings {
  host::TDateTime FDataEmissao = 0;
  std::int32_t FIdadeIni = 0;
  std::int32_t FIdadeFin = 0;
  // The deepest group level: 3 company, 4 establishment, 5 and deeper the
  // org-chart levels.
  std::int32_t BreakDepth = 3;
  std::int32_t OrgLevelCount = 0;
  // A change at this group level or a coarser one starts a new page; below
  // 3, no change does.
  std::int32_t PageBreakLevel = 3;
  bool OrderByName = false;
  std::int32_t ListKind = 1;
};

// Reads the eight options in their fixed order. The page-break cap applies
// before the org-chart levels deepen BreakDepth, so with "pQuebra" 3 no
// level below the first org-chart level ever starts a page. Arithmetic on
// extreme values wraps around as 32-bit integers do, which only ever yields
// settings that fail later with a variant array error.
ReportSettings ReadReportSettings(const host::TpqPowerParam& params);

}  // namespace report

#endif  // REPORT_SETTINGS_H_
