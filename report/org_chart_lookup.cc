/*
 * Looks up a unit's description by running a stored query and reading its first record. The
 * parameter list and the dataset are kept between calls and tested separately, so each is created
 * once and then reused.
 */
#include "report/org_chart_lookup.h"

#include "host/exceptions.h"
#include "host/stored_query.h"

namespace report {

std::string OrgChartLookup::Describe(std::int32_t company, std::int32_t establishment,
                                     std::string_view classification) {
  if (!params_) {
    params_ = std::make_unique<host::TParams>();
    params_->CreateParam(host::FieldKind::kInteger, "pCodigoEmpresa", host::ParamType::kInput)
        .SetAsInteger(company);
    params_->CreateParam(host::FieldKind::kInteger, "pCodigoEstab", host::ParamType::kInput)
        .SetAsInteger(establishment);
    params_->CreateParam(host::FieldKind::kText, "pClassifOrgan", host::ParamType::kInput)
        .SetAsString(classification);
  } else {
    // Set by position: 0, 1 and 2 must follow the order of the CreateParam calls above.
    params_->Items(0).SetAsInteger(company);
    params_->Items(1).SetAsInteger(establishment);
    params_->Items(2).SetAsString(classification);
  }
  // If an earlier open failed, the parameters already exist but dataset_ is still null, so this
  // call tries the open again.
  if (!dataset_) {
    dataset_ =
        host::ExecutarSQL("CalculoEvento19", params_.get(), true, true, -1, "", nullptr, true);
    if (!dataset_) throw host::EDatabaseError("Stored query 'CalculoEvento19' gave no dataset");
  } else {
    host::RefreshSQL(*dataset_, params_.get(), true);
  }
  dataset_->First();
  return dataset_->FieldByName("DescrOrgan").AsString();
}

OrgChartLookup::~OrgChartLookup() {
  host::DestruirSQL(dataset_);
  params_.reset();
}

}  // namespace report
