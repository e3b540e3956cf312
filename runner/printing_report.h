// The running report that rwprint hands to the module.
//
// PrintingReport implements the printing operations of host::TrwReport by
// forwarding each call, in order, to a ReportSink (the text renderer or the
// trace), and asks a StopPolicy whether to stop at each progress call. It
// owns the report's parameters (through TpqPowerQuery) and borrows the main
// dataset, the sink and the stop policy, which the caller keeps alive while
// the module prints.
#ifndef RUNNER_PRINTING_REPORT_H_
#define RUNNER_PRINTING_REPORT_H_

#include <string>
#include <string_view>

#include "host/report.h"

namespace runner {

class ReportSink;
class StopPolicy;

class PrintingReport : public host::TrwReport {
 public:
  explicit PrintingReport(StopPolicy& stop_policy);
  ~PrintingReport() override;

  // Borrowed; must be set before the module prints.
  void SetSink(ReportSink* sink) { sink_ = sink; }

  void RepPrintSection(int section) override;
  bool CSLShowProgress(int current, int total) override;
  void SetCSLIsPageEnd(bool page_end) override;
  void SetPageNo(int page) override;
  std::string SetObjectCaption(std::string_view object, std::string_view caption) override;

  // While alive, the module's parameter writes (SetValues) reach the sink.
  // Only the module's calls are watched: the host fills parameters outside
  // such a scope.
  class ModuleCallScope {
   public:
    explicit ModuleCallScope(PrintingReport& report);
    ~ModuleCallScope();
    ModuleCallScope(const ModuleCallScope&) = delete;
    ModuleCallScope& operator=(const ModuleCallScope&) = delete;

   private:
    PrintingReport& report_;
  };

 private:
  ReportSink& Sink() const;

  StopPolicy& stop_policy_;
  ReportSink* sink_ = nullptr;
};

}  // namespace runner

#endif  // RUNNER_PRINTING_REPORT_H_
