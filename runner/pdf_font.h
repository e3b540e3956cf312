// A font for the PDF format, found by family name through fontconfig and
// read with FreeType: the files of its regular and bold faces and the
// metrics that a PDF's font descriptor gives a reader.
#ifndef RUNNER_PDF_FONT_H_
#define RUNNER_PDF_FONT_H_

#include <string>

namespace runner {

// One face. Metrics are in thousandths of an em, as a PDF's glyph space.
struct PdfFace {
  std::string path;  // a TrueType file (one face, not a collection)
  int index = 0;
  std::string postscript_name;  // "DejaVuSansMono-Bold"
  bool bold = false;
  // Every character's advance (the font is monospaced), in whole thousandths.
  double advance = 600;
  int bbox[4] = {0, 0, 0, 0};
  int ascent = 0, descent = 0, cap_height = 0;
};

struct PdfFontFaces {
  PdfFace regular, bold;
  // The advance of a character in ems.
  double advance_em() const { return regular.advance / 1000.0; }
};

// Finds `family` in its regular and bold faces (the regular face where the
// family has no bold one). Raises host::Exception "the PDF font 'FAMILY' is
// not installed ..." when fontconfig has no font of that family or the file
// it names does not open, and "... cannot be embedded ..." when the file is
// not a TrueType font a PDF can hold whole.
PdfFontFaces OpenPdfFont(const std::string& family);

}  // namespace runner

#endif  // RUNNER_PDF_FONT_H_
