/*
 * Turns the report's text parameters into numbers and derives the group depth from them. The order
 * matters at the end, where the page-break cap uses the depth before it is extended.
 */
#include "report/settings.h"

#include "host/power_param.h"
#include "host/text.h"

namespace report {

namespace {

// Adds as unsigned because signed overflow is undefined.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

ReportSettings ReadReportSettings(const host::TpqPowerParam& params) {
  ReportSettings s;
  s.FIdadeIni = host::StrToIntDef(params.GetValues("pIdadeInicial"), 0);
  s.FIdadeFin = host::StrToIntDef(params.GetValues("pIdadeFinal"), 0);
  s.FDataEmissao = host::StrToDateDef(params.GetValues("pDataEmissao"), 0);
  s.BreakDepth = WrappingAdd(host::StrToIntDef(params.GetValues("pQuebra"), 1), 2);
  s.OrgLevelCount = host::StrToIntDef(params.GetValues("pNivelOrg"), 0);
  s.PageBreakLevel = WrappingAdd(host::StrToIntDef(params.GetValues("pQuebraPagina"), 1), 2);
  s.OrderByName = host::StrToIntDef(params.GetValues("poStep_1"), 0) == 1;
  s.ListKind = host::StrToIntDef(params.GetValues("pTipo"), 1);
  // With "pQuebra" 3, "pNivelOrg" 2 and "pQuebraPagina" 9, PageBreakLevel drops from 11 to 5, and
  // BreakDepth then grows from 5 to 6.
  if (s.BreakDepth < s.PageBreakLevel) s.PageBreakLevel = s.BreakDepth;
  if (s.BreakDepth >= 5 && s.OrgLevelCount > 0) {
    s.BreakDepth = WrappingAdd(WrappingAdd(s.BreakDepth, s.OrgLevelCount), -1);
  }
  return s;
}

}  // namespace report
