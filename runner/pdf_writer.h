// The PDF file itself: pages as they come, then the fonts, the outline, the
// page tree, the document information and the cross-reference table.
//
// The writer knows the file's structure, not the drawing: a page arrives as
// its content stream, already deflated, which sets its text in /F1 (the
// regular face) and /F2 (the bold face), each a Type 0 font whose two-byte
// codes are the TrueType file's glyph indices (Identity-H), every glyph one
// column (the face's advance) wide. The fonts are embedded whole, with a
// ToUnicode map of the glyphs used so that a reader copies and searches the
// characters that were printed.
//
// Pages are written as they are added: what the writer keeps grows with the
// page count by the file offsets of two objects a page, and with the
// outline. Everything goes through `output`; its write errors are raised
// from the call that writes.
#ifndef RUNNER_PDF_WRITER_H_
#define RUNNER_PDF_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/pdf_font.h"

namespace runner {

class Output;

// `data` in zlib's format at `level` (1 fastest to 9 smallest), as a PDF's
// FlateDecode filter reads it. Safe on any thread.
std::string Deflate(std::string_view data, int level);

// A date as the PDF writes it: "D:20240615140500Z", "D:20240615140500-03'00'".
std::string PdfDate(std::string_view iso);
// A PDF text string: printable ASCII in parentheses, escaped; any other
// text as UTF-16BE with its byte order mark, in hexadecimal.
std::string PdfTextString(std::string_view utf8);

struct PdfDocumentInfo {
  std::string title;
  std::string subject;
  std::string creator;
  std::string producer;
  std::string creation_date;  // ISO 8601: "2024-06-15T14:05:00Z", "...-03:00"
};

// The characters that a face's glyphs were printed for: {glyph, code point}.
using PdfGlyphCharacters = std::vector<std::pair<std::uint32_t, char32_t>>;

class PdfWriter {
 public:
  // Borrows `output`, which must outlive the writer, and writes the file's
  // header. Every page is `width` by `height` points.
  PdfWriter(Output& output, double width, double height);
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Writes the next page, whose content stream is `deflated_content`.
  void AddPage(std::string_view deflated_content);
  int PageCount() const { return pages_; }

  // An outline entry that opens page `page` (1 for the first) at `x`, `y`
  // (points from the bottom left), `level` 1 at the top. An entry nests
  // under the last entry of the level above it; a level that skips one
  // counts as the next level down. Entries at the top level are shown open.
  void AddOutlineEntry(int level, std::string_view title, int page, double x, double y);

  // Writes the rest and ends the file (a document without pages gets a
  // blank one). `characters[0]` and `[1]` are the regular and the bold
  // face's. Raises host::Exception when a font file cannot be read.
  void Finish(const PdfFontFaces& faces, const PdfGlyphCharacters (&characters)[2],
              const PdfDocumentInfo& info);

 private:
  struct OutlineEntry {
    std::string title;  // as a PDF text string
    int page;
    float x, y;
    int parent = -1, first = -1, last = -1, previous = -1, next = -1;
    bool open = false;
  };

  int NewObject();
  void BeginObject(int id);
  void Write(std::string_view bytes);
  void WriteStream(int id, std::string_view dictionary, std::string_view deflated);
  void WriteFont(int type0_id, const PdfFace& face, const PdfGlyphCharacters& characters);
  void WriteOutline();

  Output& output_;
  std::uint64_t offset_ = 0;
  std::vector<std::uint64_t> object_offsets_;  // by object number, from 1
  std::string media_box_;
  int pages_ = 0;
  std::vector<OutlineEntry> outline_;
  std::vector<int> open_levels_;        // the last entry of each level, down to the newest
  int top_first_ = -1, top_last_ = -1;  // the top level's entries
  std::string buffer_;
};

}  // namespace runner

#endif  // RUNNER_PDF_WRITER_H_
