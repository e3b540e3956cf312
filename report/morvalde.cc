#include "report/morvalde.h"

#include "host/dataset.h"
#include "host/exceptions.h"
#include "host/power_param.h"
#include "host/report.h"
#include "host/text.h"
#include "report/eligibility_filter.h"
#include "report/group_levels.h"
#include "report/org_chart_lookup.h"
#include "report/print_loop.h"
#include "report/row_table.h"
#include "report/settings.h"

namespace report {

std::string TMorvalde::Versao() { return std::string(kVersao); }

void TMorvalde::DoParamChange(host::TObject*, host::TpqParamItem*) {}

void TMorvalde::DoParamEnter(host::TObject*, host::TpqParamItem*) {}

void TMorvalde::DoParamExit(host::TObject*, host::TpqParamItem* param) {
  if (param == nullptr || !host::SameText(param->Name(), "pIdadeFinal")) return;
  host::TpqPowerParam& params = Report().GetParams();
  std::int32_t initial = params.EdFindFieldControl("pIdadeInicial").GetAsInteger();
  std::int32_t final_age = params.EdFindFieldControl("pIdadeFinal").GetAsInteger();
  if (initial > final_age) {
    throw host::EParam(params.Param("pIdadeinicial"),
                       "A Idade Inicial não pode ser superior que a Idade Final!");
  }
}

void TMorvalde::DoFilterRecord(host::DataSet& dataset, bool& accept) {
  if (!window_) window_.emplace(FDataEmissao, FIdadeIni, FIdadeFin);
  FilterDependent(dataset, Report().GetParams(), *window_, filter_fields_, accept);
}

namespace {

// Removes the record filter on every way out once the dataset has been
// touched: filtering switched off and the event cleared, whether or not one
// was installed.
class FilterRemoval {
 public:
  explicit FilterRemoval(host::DataSet& dataset) : dataset_(dataset) {}
  ~FilterRemoval() {
    dataset_.SetFiltered(false);
    dataset_.SetOnFilterRecord(nullptr);
  }
  FilterRemoval(const FilterRemoval&) = delete;
  FilterRemoval& operator=(const FilterRemoval&) = delete;

 private:
  host::DataSet& dataset_;
};

}  // namespace

void TMorvalde::ImprimirInterno() {
  const ReportSettings settings = ReadReportSettings(Report().GetParams());
  FIdadeIni = settings.FIdadeIni;
  FIdadeFin = settings.FIdadeFin;
  FDataEmissao = settings.FDataEmissao;
  window_.emplace(FDataEmissao, FIdadeIni, FIdadeFin);

  host::DataSet& dataset = MainDataSet();
  dataset.First();
  const bool has_record = !dataset.Eof();
  FilterRemoval filter_removal(dataset);
  if (has_record) {
    // The filter's answer depends on the record alone, and what it keeps
    // between records (the window's limits, the fields' positions) is
    // shared safely: the dataset may evaluate it for several records at
    // once.
    dataset.SetOnFilterRecord(
        [this](host::DataSet& filtered, bool& accept) { DoFilterRecord(filtered, accept); },
        host::FilterCalls::kConcurrent);
    dataset.SetFiltered(true);
  }
  if (dataset.RecordCount() <= 0) host::Abort();

  const FieldPositions positions = CacheFieldPositions(dataset);
  RowTable rows(dataset, positions, settings);
  // The org-chart descriptions' stored query: opened by the first lookup,
  // released when this scope ends, on every way out and before the filter
  // is removed.
  OrgChartLookup lookup;
  GroupLevels levels(dataset, positions, settings, lookup);
  PrintListing(Report(), *this, dataset, settings, positions, rows, levels);
}

const host::TrwBaseDllClass& TMorvaldeClass() {
  static const host::ClassOf<TMorvalde> kClass("TMorvalde");
  return kClass;
}

}  // namespace report
