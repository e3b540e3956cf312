// What a running report does with the module's calls: lay them out as pages
// (PageModel, which the text and PDF renderers draw) or record them
// (TraceWriter).
//
// PrintingReport forwards each call of the module to its sink, in order, as
// it comes. A sink may raise: the exception goes back into the module, which
// cleans up and lets it reach the host's main.
#ifndef RUNNER_REPORT_SINK_H_
#define RUNNER_REPORT_SINK_H_

#include <string_view>

namespace runner {

class ReportSink {
 public:
  virtual ~ReportSink() = default;

  // The module stored `text` under report parameter `name` (SetValues).
  virtual void OnSetValues(std::string_view name, std::string_view text) = 0;
  // The module set the caption of layout object `object`.
  virtual void OnObjectCaption(std::string_view object, std::string_view caption) = 0;
  // Print layout section `section` now, on the main dataset's current record.
  virtual void OnPrintSection(int section) = 0;
  // With true, the next section starts a new page.
  virtual void OnPageEnd(bool page_end) = 0;
  // The next page is numbered `page` + 1.
  virtual void OnPageNo(int page) = 0;
  // A progress report and the answer given to it (true: stop).
  virtual void OnProgress(int current, int total, bool stop) = 0;
};

}  // namespace runner

#endif  // RUNNER_REPORT_SINK_H_
