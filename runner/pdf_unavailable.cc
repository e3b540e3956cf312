// PDF output in a build without the PDF library (MORVALDE_WITH_PDF off).
#include "runner/build_features.h"
#include "runner/pdf_renderer.h"

namespace runner {

std::unique_ptr<PageRenderer> MakePdfRenderer(const PdfDocument&, Output&) {
  RequireFeature(kPdfRenderer);
  return nullptr;
}

}  // namespace runner
