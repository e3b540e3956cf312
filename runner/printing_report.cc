/*
 * Passes the module's printing calls on to the sink, which is looked up at each call, so a call
 * made before SetSink raises instead of being lost.
 */
#include "runner/printing_report.h"

#include "host/exceptions.h"
#include "runner/progress.h"
#include "runner/report_sink.h"

namespace runner {

PrintingReport::PrintingReport(StopPolicy& stop_policy) : stop_policy_(stop_policy) {}

PrintingReport::~PrintingReport() = default;

ReportSink& PrintingReport::Sink() const {
  if (sink_ == nullptr) throw host::Exception("the running report has no output");
  return *sink_;
}

void PrintingReport::RepPrintSection(int section) { Sink().OnPrintSection(section); }

bool PrintingReport::CSLShowProgress(int current, int total) {
  // The policy answers first, so that the sink receives the same decision the module gets.
  bool stop = stop_policy_.Update(current, total);
  Sink().OnProgress(current, total, stop);
  return stop;
}

void PrintingReport::SetCSLIsPageEnd(bool page_end) { Sink().OnPageEnd(page_end); }

void PrintingReport::SetPageNo(int page) { Sink().OnPageNo(page); }

std::string PrintingReport::SetObjectCaption(std::string_view object, std::string_view caption) {
  Sink().OnObjectCaption(object, caption);
  return std::string(caption);
}

PrintingReport::ModuleCallScope::ModuleCallScope(PrintingReport& report) : report_(report) {
  // Looked up before the callback is installed: without a sink this raises and leaves the
  // parameters untouched.
  ReportSink& sink = report.Sink();
  report.GetParams().SetOnSetValues(
      [&sink](std::string_view name, std::string_view text) { sink.OnSetValues(name, text); });
}

// The callback refers to the sink, so it must not outlive the scope.
PrintingReport::ModuleCallScope::~ModuleCallScope() { report_.GetParams().SetOnSetValues({}); }

}  // namespace runner
