// Test doubles of a host: a running report that records every call a module
// makes, and a stored-query service over in-memory tables.
//
// The record is one line per call, in order, in a form made for expected
// listings in tests:
//
//   SetValues pCabecalho="   Total da Filial: 1 - Matriz"
//   RepObjCaption Etiqueta28=""
//   RepPrintSection 13 [1,100,2]      the current record's CodigoEmpresa,
//                                     CodigoFuncContr, CodigoDepend
//   SetCSLIsPageEnd true
//   SetPageNo 0
//   CSLShowProgress 2/10
//   ExecutarSQL CalculoEvento19 [1,2,"1.01"]
//   RefreshSQL [1,3,"1.02"]
#ifndef TESTS_SUPPORT_RECORDING_REPORT_H_
#define TESTS_SUPPORT_RECORDING_REPORT_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/mem_dataset.h"
#include "host/params.h"
#include "host/report.h"
#include "host/stored_query.h"

namespace testing_support {

class Recorder {
 public:
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  const std::vector<std::string>& Lines() const { return lines_; }
  // The lines joined by newlines, each ending in one.
  std::string Text() const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

class RecordingReport : public host::TrwReport {
 public:
  explicit RecordingReport(host::DataSet* dataset = nullptr);
  ~RecordingReport() override;

  Recorder& Log() { return log_; }
  // CSLShowProgress answers true when its current value equals `current`.
  void StopAt(int current) { stop_at_ = current; }
  // Records section prints only (no progress, captions or parameters), for
  // tests that look at the printed lines alone.
  void SetSectionsOnly(bool sections_only) { sections_only_ = sections_only; }

  void RepPrintSection(int section) override;
  bool CSLShowProgress(int current, int total) override;
  void SetCSLIsPageEnd(bool page_end) override;
  void SetPageNo(int page) override;
  std::string SetObjectCaption(std::string_view object, std::string_view caption) override;

  // What a printed section 13 shows: its "pCabecalho" text. Filled for every
  // section print.
  struct Printed {
    int section;
    std::string header;  // "pCabecalho" at the time of the print
    std::string keys;    // "[company,contract,dependent]"
  };
  const std::vector<Printed>& Sections() const { return sections_; }

 private:
  std::string CurrentKeys() const;

  Recorder log_;
  std::optional<int> stop_at_;
  bool sections_only_ = false;
  std::vector<Printed> sections_;
};

// Builds a MemDataSet from field definitions and rows of variants.
struct FieldSpec {
  std::string name;
  host::FieldKind kind;
};
std::unique_ptr<host::MemDataSet> MakeDataSet(const std::vector<FieldSpec>& fields,
                                              const std::vector<std::vector<host::Variant>>& rows);

// A stored-query service whose queries are functions from the parameter
// list to rows. Records ExecutarSQL and RefreshSQL calls in `log`.
class MemQueryService : public host::QueryService {
 public:
  using Query = std::function<std::vector<std::vector<host::Variant>>(const host::TParams*)>;

  explicit MemQueryService(Recorder* log = nullptr) : log_(log) {}
  void Define(std::string name, std::vector<FieldSpec> fields, Query query);

  std::unique_ptr<host::DataSet> Execute(std::string_view name, const host::TParams* params,
                                         const host::QueryOptions& options) override;
  void Refresh(host::DataSet& dataset, const host::TParams* params, bool reopen) override;

  int Executions() const { return executions_; }
  int Refreshes() const { return refreshes_; }
  // Datasets returned by Execute and not yet freed.
  int OpenDataSets() const { return *open_; }

 private:
  struct Definition {
    std::vector<FieldSpec> fields;
    Query query;
  };
  class QueryDataSet;

  Recorder* log_;
  std::map<std::string, Definition> definitions_;
  int executions_ = 0;
  int refreshes_ = 0;
  std::shared_ptr<int> open_ = std::make_shared<int>(0);
};

// "[1,2,\"1.01\"]" for a parameter list.
std::string ParamsText(const host::TParams* params);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_RECORDING_REPORT_H_
