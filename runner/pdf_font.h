// A font for the PDF format, found by family name through fontconfig and
// opened with FreeType, as a cairo font face that keeps what it needs alive.
#ifndef RUNNER_PDF_FONT_H_
#define RUNNER_PDF_FONT_H_

#include <cairo.h>

#include <string>

namespace runner {

struct PdfFontFaces {
  cairo_font_face_t* regular = nullptr;  // owned: one reference each
  cairo_font_face_t* bold = nullptr;
  // The files the faces come from, for a reader of their own.
  std::string regular_path, bold_path;
  int regular_index = 0, bold_index = 0;
  double advance_em = 0.6;  // the advance of a character, in ems (monospaced)
  PdfFontFaces() = default;
  ~PdfFontFaces();
  PdfFontFaces(const PdfFontFaces&) = delete;
  PdfFontFaces& operator=(const PdfFontFaces&) = delete;
};

// Opens `family` in its regular and bold faces (the regular face where the
// family has no bold one). Raises host::Exception "the PDF font 'FAMILY' is
// not installed ..." when fontconfig has no font of that family, or the file
// it names does not open.
void OpenPdfFont(const std::string& family, PdfFontFaces& faces);

}  // namespace runner

#endif  // RUNNER_PDF_FONT_H_
