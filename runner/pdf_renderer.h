// The PDF format: the page model's pages as a PDF document.
//
// Lines are set in a monospaced font embedded in the document (DejaVu Sans
// Mono by default, found through fontconfig), sized so that the paper's
// `columns` fill the printable width, one line every printable height /
// `page_lines`, so that the pages hold the same lines as the text format's.
// Text stays text: a reader selects, copies and searches it with its
// accented characters. Styles from the layout: bold lines in the font's bold
// face, a rule drawn across the line's width instead of its characters. The
// outline (bookmarks) comes from the page model; the document information
// holds the title, the subject, the creation date and the producer.
//
// The document goes to `output` as pages end (memory does not grow with the
// page count). A build without the PDF library compiles pdf_unavailable.cc
// instead, where MakePdfRenderer raises "this build of rwprint has no PDF
// output".
#ifndef RUNNER_PDF_RENDERER_H_
#define RUNNER_PDF_RENDERER_H_

#include <memory>
#include <string>

#include "runner/page_renderer.h"
#include "runner/report_definition.h"

namespace runner {

class Output;

struct PdfDocument {
  PaperDefinition paper;
  int page_lines = 66;
  std::string title;
  std::string subject;
  std::string producer;       // "rwprint 1.1.0"
  std::string creation_date;  // ISO 8601, "2024-06-15T14:05:00Z"
};

// Whether this build has PDF output.
bool PdfOutputAvailable();

// Borrows `output`, which must outlive the renderer. Raises host::Exception
// when the font (regular or bold) is not installed, or without PDF output.
std::unique_ptr<PageRenderer> MakePdfRenderer(const PdfDocument& document, Output& output);

}  // namespace runner

#endif  // RUNNER_PDF_RENDERER_H_
