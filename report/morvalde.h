// TMorvalde: the report of employees' dependents.
//
// One instance prints one report: it is constructed through its class
// reference for a running report, ImprimirInterno prints, and the instance is
// freed. The parameter dialog calls the three dialog events; only leaving
// "pIdadeFinal" checks anything (the age range).
//
// ImprimirInterno reads the report parameters, installs DoFilterRecord as the
// main dataset's record filter, orders the accepted records and prints them
// grouped by company, establishment and org-chart unit. It catches nothing:
// every failure leaves as the framework's exception after the clean-up (the
// stored query released, the filter removed). A selection with no record
// ends with the silent abort (EAbort).
#ifndef REPORT_MORVALDE_H_
#define REPORT_MORVALDE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/base_dll.h"
#include "host/date_time.h"
#include "report/eligibility_filter.h"

namespace host {
class DataSet;
class TObject;
class TpqParamItem;
}  // namespace host

namespace report {

class TMorvalde : public host::TrwBaseDll {
 public:
  using host::TrwBaseDll::TrwBaseDll;

  // The report's version text, as Versao gives it.
  static constexpr std::string_view kVersao = "[versao: 1.0.27.1]";
  static std::string Versao();

  void ImprimirInterno() override;
  void DoParamChange(host::TObject* sender, host::TpqParamItem* param) override;
  void DoParamEnter(host::TObject* sender, host::TpqParamItem* param) override;
  // Leaving "pIdadeFinal" with an initial age above the final age raises
  // EParam at the "pIdadeInicial" item.
  void DoParamExit(host::TObject* sender, host::TpqParamItem* param) override;

  // The record filter of the main dataset: leaves `accept` alone for a
  // dependent the report lists and sets it to false for any other. It
  // selects by the age window ImprimirInterno built from the three fields
  // below.
  void DoFilterRecord(host::DataSet& dataset, bool& accept);

 private:
  host::TDateTime FDataEmissao = 0;
  std::int32_t FIdadeIni = 0;
  std::int32_t FIdadeFin = 0;
  // The age window of the three fields above, built once they are read.
  std::optional<AgeWindow> window_;
  FilterFields filter_fields_;
};

// The class reference of TMorvalde.
const host::TrwBaseDllClass& TMorvaldeClass();

}  // namespace report

#endif  // REPORT_MORVALDE_H_
