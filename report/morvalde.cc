#include "report/morvalde.h"

#include "host/exceptions.h"
#include "host/power_param.h"
#include "host/report.h"
#include "host/text.h"

namespace report {

std::string TMorvalde::Versao() { return "[versao: 1.0.27.1]"; }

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

void TMorvalde::DoFilterRecord(host::DataSet&, bool&) {}

void TMorvalde::ImprimirInterno() {}

const host::TrwBaseDllClass& TMorvaldeClass() {
  static const host::ClassOf<TMorvalde> kClass("TMorvalde");
  return kClass;
}

}  // namespace report
