// The renderer of a run's pages, by its output format (text or PDF), with
// what the PDF format records of the run: paper (the layout's, or the
// command line's), title, subject (the parameters as printed), producer and
// creation date.
#ifndef RUNNER_PAGE_RENDERERS_H_
#define RUNNER_PAGE_RENDERERS_H_

#include <memory>
#include <string>

#include "runner/command_line.h"
#include "runner/page_renderer.h"
#include "runner/print_time.h"
#include "runner/report_definition.h"

namespace host {
class TpqPowerParam;
}  // namespace host

namespace runner {

class Output;

// The program and its version, as the PDF format names its producer.
std::string ProgramVersion();

// Borrows `output`. Raises host::Exception as MakePdfRenderer does; the
// trace format has no page renderer (host::Exception).
std::unique_ptr<PageRenderer> MakePageRenderer(const Options& options,
                                               const ReportDefinition& definition,
                                               const host::TpqPowerParam& params,
                                               const PrintTime& printed, Output& output);

}  // namespace runner

#endif  // RUNNER_PAGE_RENDERERS_H_
