// A small listing to print in tests: dependents of a few employees, with a
// recording report, an in-memory org-chart lookup and the report's options.
#ifndef TESTS_REPORT_LISTING_FIXTURE_H_
#define TESTS_REPORT_LISTING_FIXTURE_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/mem_dataset.h"
#include "host/stored_query.h"
#include "tests/support/recording_report.h"

namespace testing_support {

struct Dependent {
  int empresa;
  int estab;
  std::string classif;
  int contrato;
  std::string funcionario;
  int dependente;
  std::string nome = "Dependente";
};

// Every dependent passes the age window and no SF or IR rule applies, so
// the options under test alone decide what prints.
class Listing {
 public:
  explicit Listing(const std::vector<Dependent>& dependents);

  // Org-chart descriptions the lookup query knows; an unknown
  // classification gives no record.
  void Describe(std::string classif, std::string description) {
    descriptions_[std::move(classif)] = std::move(description);
  }
  void SetParam(const std::string& name, const std::string& value) {
    report_->GetParams().SetValues(name, value);
  }
  // Makes the lookup query raise at its `n`-th run (1-based).
  void FailLookupAt(int n) { fail_lookup_at_ = n; }

  // Prints through the report class; exceptions propagate.
  void Print();

  RecordingReport& Report() { return *report_; }
  host::MemDataSet& Data() { return *data_; }
  MemQueryService& Queries() { return queries_; }
  std::string Trace() const { return report_log_->Text(); }

 private:
  std::unique_ptr<host::MemDataSet> data_;
  std::unique_ptr<RecordingReport> report_;
  Recorder* report_log_;
  MemQueryService queries_;
  std::map<std::string, std::string> descriptions_;
  int lookups_ = 0;
  int fail_lookup_at_ = 0;
};

// The fields of the main dataset, in the host query's order.
std::vector<FieldSpec> ListingFields();

}  // namespace testing_support

#endif  // TESTS_REPORT_LISTING_FIXTURE_H_
