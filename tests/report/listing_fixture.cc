/*
 * Turns a short list of dependents into a main dataset, a recording report over it and a query
 * service that answers the org-chart lookup from a map. Report and service write to one log, so
 * section calls and queries appear in the trace in the order they happen. The constructor sets
 * options that a test may override before it prints.
 */
#include "tests/report/listing_fixture.h"

#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/params.h"
#include "report/morvalde.h"
#include "tests/support/main_query.h"

namespace testing_support {

using host::FieldKind;
using host::Variant;

std::vector<FieldSpec> ListingFields() { return MainQueryFields(); }

Listing::Listing(const std::vector<Dependent>& dependents) : queries_(nullptr) {
  std::vector<std::vector<Variant>> rows;
  for (const Dependent& d : dependents) {
    rows.push_back({d.empresa, "Empresa " + std::to_string(d.empresa), d.estab,
                    "Filial " + std::to_string(d.estab), d.classif, "Registro " + d.classif,
                    d.contrato, d.funcionario, d.dependente, d.nome,
                    Variant::DateTime(host::EncodeDate(2015, 6, 1)), 2, Variant(), 14, 1, 21,
                    Variant(), Variant()});
  }
  data_ = MakeDataSet(ListingFields(), rows);
  report_ = std::make_unique<RecordingReport>(data_.get());
  report_log_ = &report_->Log();
  queries_ = MemQueryService(report_log_);
  queries_.Define("CalculoEvento19", {{"DescrOrgan", FieldKind::kText}},
                  [this](const host::TParams* params) -> std::vector<std::vector<Variant>> {
                    // Counts from 1, so the default 0 matches no run; the count goes on over
                    // repeated prints of one listing.
                    if (++lookups_ == fail_lookup_at_) {
                      throw host::EDatabaseError("lookup failed");
                    }
                    // The third parameter is the classification, "1.01.001" in [1,1,"1.01.001"].
                    auto it = descriptions_.find(params->Items(2).Value().AsText());
                    if (it == descriptions_.end()) return {};
                    return {{it->second}};
                  });
  SetParam("pDataEmissao", "31/12/2024");
  SetParam("pIdadeInicial", "0");
  SetParam("pIdadeFinal", "99");
  SetParam("pSomenteSF", "0");
  SetParam("pSomenteIR", "0");
  SetParam("pTipo", "2");
}

void Listing::Print() {
  report_log_->Clear();
  // Declared before the module, so the service is still installed while the module is destroyed.
  host::ScopedQueryService installed(queries_);
  std::unique_ptr<host::TrwBaseDll> module = report::TMorvaldeClass().Create(*report_);
  module->ImprimirInterno();
}

}  // namespace testing_support
