/*
 * Picks the renderer for the run's output format. Text needs only the output, while PDF first has
 * a PdfDocument filled from the layout's definition, the command line's options, the parameter
 * values and the print time; a format that is neither raises.
 */
#include "runner/page_renderers.h"

#include "host/exceptions.h"
#include "host/power_param.h"
#include "runner/pdf_renderer.h"
#include "runner/text_renderer.h"
#include "runner/version.h"

namespace runner {

std::string ProgramVersion() { return "rwprint " + std::string(kVersion); }

std::unique_ptr<PageRenderer> MakePageRenderer(const Options& options,
                                               const ReportDefinition& definition,
                                               const host::TpqPowerParam& params,
                                               const PrintTime& printed, Output& output) {
  if (options.format == OutputFormat::kText) return std::make_unique<TextRenderer>(output);
  if (options.format != OutputFormat::kPdf) {
    throw host::Exception("the trace format draws no pages");
  }
  PdfDocument document;
  document.paper = definition.paper;
  // Size and orientation are overridden separately, so giving only one keeps the layout's other.
  if (!options.paper.empty()) document.paper.size = options.paper;
  if (!options.orientation.empty()) document.paper.orientation = options.orientation;
  document.page_lines = options.page_lines;
  document.title = definition.title;
  for (const ParameterDefinition& parameter : definition.parameters) {
    // Parameters A and B with values 1 and 2 give "A=1, B=2"; the first adds no separator.
    if (!document.subject.empty()) document.subject += ", ";
    document.subject += parameter.name + "=" + params.GetValues(parameter.name);
  }
  document.producer = ProgramVersion();
  document.creation_date = PrintTimeIso(printed);
  return MakePdfRenderer(document, output);
}

}  // namespace runner
