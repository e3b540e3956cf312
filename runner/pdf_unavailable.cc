// PDF output in a build without the PDF library.
#include "host/exceptions.h"
#include "runner/pdf_renderer.h"

namespace runner {

bool PdfOutputAvailable() { return false; }

std::unique_ptr<PageRenderer> MakePdfRenderer(const PdfDocument&, Output&) {
  throw host::Exception("this build of rwprint has no PDF output (it was built without cairo)");
}

}  // namespace runner
