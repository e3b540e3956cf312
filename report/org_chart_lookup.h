// The org-chart description lookup through the host's stored query
// "CalculoEvento19".
//
// The query is opened on the first lookup, with a parameter list of
// "pCodigoEmpresa" (integer), "pCodigoEstab" (integer) and "pClassifOrgan"
// (text), and every later lookup only sets the three values and runs it
// again on the same dataset. Both belong to this object, which releases
// them when it goes: the query's dataset through DestruirSQL, then the
// parameter list. One lookup lives for one printing, so that a report's
// stored query is released on every way out of it.
#ifndef REPORT_ORG_CHART_LOOKUP_H_
#define REPORT_ORG_CHART_LOOKUP_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/dataset.h"
#include "host/params.h"

namespace report {

class OrgChartLookup {
 public:
  OrgChartLookup() = default;
  ~OrgChartLookup();
  OrgChartLookup(const OrgChartLookup&) = delete;
  OrgChartLookup& operator=(const OrgChartLookup&) = delete;

  // The "DescrOrgan" of the query's first record for this unit; the empty
  // text when the query finds none. Failures of the stored query propagate.
  std::string Describe(std::int32_t company, std::int32_t establishment,
                       std::string_view classification);

 private:
  std::unique_ptr<host::TParams> params_;
  std::unique_ptr<host::DataSet> dataset_;
};

}  // namespace report

#endif  // REPORT_ORG_CHART_LOOKUP_H_
