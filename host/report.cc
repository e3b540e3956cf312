/*
 * Defines the report classes' constructors and destructors, and the dataset getter that raises
 * rather than dereference an unset pointer.
 */
#include "host/report.h"

#include "host/exceptions.h"

namespace host {

TpqPowerQuery::TpqPowerQuery() = default;
TpqPowerQuery::~TpqPowerQuery() = default;

TrwReport::TrwReport() = default;
TrwReport::~TrwReport() = default;

DataSet& TrwReport::MainDataSet() const {
  if (main_dataset_ == nullptr) throw Exception("The running report has no main dataset");
  return *main_dataset_;
}

}  // namespace host
