// The PDF format on cairo: its PDF surface writes each page as it ends and
// embeds a subset of the font at the end; FreeType gives the glyphs.
#include "runner/pdf_renderer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <utf8proc.h>

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <vector>

#include "host/exceptions.h"
#include "runner/atomic_output.h"
#include "runner/pdf_font.h"
#include "runner/pdf_info.h"

namespace runner {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
// What is kept of the document's end, to read its trailer.
constexpr std::size_t kTailKept = 4096;

class PdfRenderer : public PageRenderer {
 public:
  PdfRenderer(const PdfDocument& document, Output& output);
  ~PdfRenderer() override;

  void BeginPage(const PageStart& page) override;
  void Line(std::string_view text, LineStyle style) override;
  void Bookmark(int level, std::string_view title) override;
  bool KeepsOutline() const override { return true; }
  void EndPage() override;
  void Finish() override;

 private:
  static cairo_status_t WriteOut(void* closure, const unsigned char* data, unsigned int length);
  void Check();
  double Top(int line) const { return margin_top_ + line * line_pitch_; }
  std::uint32_t GlyphOf(FT_Face face, utf8proc_int32_t code, bool bold);
  void Glyphs(std::string_view text, double baseline, FT_Face face, bool bold);
  void Draw();

  PdfDocument document_;
  Output& output_;
  std::exception_ptr write_error_;
  std::uint64_t written_ = 0;
  std::string tail_;

  PdfFontFaces faces_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_scaled_font_t* regular_ = nullptr;  // borrowed from cr_'s font cache
  cairo_scaled_font_t* bold_ = nullptr;
  FT_Face regular_face_ = nullptr;
  FT_Face bold_face_ = nullptr;

  double width_ = 0, height_ = 0;
  double margin_top_ = 0, margin_left_ = 0;
  double column_ = 0, line_pitch_ = 0, font_size_ = 0;
  int ordinal_ = 0;
  int line_ = 0;
  std::vector<int> outline_;  // the open entry of each level
  // The page's glyphs by face (regular, bold) and its rules, drawn when the
  // page ends: cairo's cost is mostly per call, and a call per page and face
  // costs a third of a call per line.
  std::vector<cairo_glyph_t> glyphs_[2];
  struct Rule {
    double x0, x1, y;
  };
  std::vector<Rule> rules_;
  std::vector<std::uint32_t> latin_glyphs_[2];
  std::unordered_map<utf8proc_int32_t, std::uint32_t> other_glyphs_[2];
  std::string normalized_;
  bool finished_ = false;
};

PdfRenderer::PdfRenderer(const PdfDocument& document, Output& output)
    : document_(document), output_(output) {
  OpenPdfFont(document.paper.font, faces_);
  double short_side = document.paper.size == "letter" ? 612.0 : 210.0 * kPointsPerMm;
  double long_side = document.paper.size == "letter" ? 792.0 : 297.0 * kPointsPerMm;
  const bool landscape = document.paper.orientation == "landscape";
  width_ = landscape ? long_side : short_side;
  height_ = landscape ? short_side : long_side;
  margin_top_ = document.paper.margin_top_mm * kPointsPerMm;
  margin_left_ = document.paper.margin_left_mm * kPointsPerMm;
  const double printable_width =
      width_ - margin_left_ - document.paper.margin_right_mm * kPointsPerMm;
  const double printable_height =
      height_ - margin_top_ - document.paper.margin_bottom_mm * kPointsPerMm;
  if (printable_width <= 0 || printable_height <= 0) {
    throw host::Exception("the layout's paper margins leave no room to print");
  }
  column_ = printable_width / document.paper.columns;
  font_size_ = column_ / faces_.advance_em;
  line_pitch_ = printable_height / std::max(1, document.page_lines);

  surface_ = cairo_pdf_surface_create_for_stream(&PdfRenderer::WriteOut, this, width_, height_);
  cr_ = cairo_create(surface_);
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, document.title.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_SUBJECT, document.subject.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, document.producer.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE,
                                 document.creation_date.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_MOD_DATE,
                                 document.creation_date.c_str());

  cairo_set_font_size(cr_, font_size_);
  cairo_set_font_face(cr_, faces_.bold);
  bold_ = cairo_scaled_font_reference(cairo_get_scaled_font(cr_));
  cairo_set_font_face(cr_, faces_.regular);
  regular_ = cairo_scaled_font_reference(cairo_get_scaled_font(cr_));
  regular_face_ = cairo_ft_scaled_font_lock_face(regular_);
  bold_face_ = cairo_ft_scaled_font_lock_face(bold_);
  if (regular_face_ == nullptr || bold_face_ == nullptr) {
    throw host::Exception("the PDF font '" + document.paper.font + "' cannot be used");
  }
  cairo_set_line_width(cr_, 0.6);
  Check();
}

PdfRenderer::~PdfRenderer() {
  if (regular_face_ != nullptr) cairo_ft_scaled_font_unlock_face(regular_);
  if (bold_face_ != nullptr) cairo_ft_scaled_font_unlock_face(bold_);
  if (regular_ != nullptr) cairo_scaled_font_destroy(regular_);
  if (bold_ != nullptr) cairo_scaled_font_destroy(bold_);
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) {
    // An unfinished document goes nowhere: the output is discarded anyway.
    if (!finished_) write_error_ = std::make_exception_ptr(host::Exception("discarded"));
    cairo_surface_destroy(surface_);
  }
}

cairo_status_t PdfRenderer::WriteOut(void* closure, const unsigned char* data,
                                     unsigned int length) {
  auto* self = static_cast<PdfRenderer*>(closure);
  if (self->write_error_) return CAIRO_STATUS_WRITE_ERROR;
  try {
    std::string_view bytes(reinterpret_cast<const char*>(data), length);
    self->output_.Write(bytes);
    self->written_ += length;
    if (bytes.size() >= kTailKept) {
      self->tail_.assign(bytes.substr(bytes.size() - kTailKept));
    } else {
      self->tail_.append(bytes);
      if (self->tail_.size() > 2 * kTailKept) self->tail_.erase(0, self->tail_.size() - kTailKept);
    }
  } catch (...) {
    self->write_error_ = std::current_exception();
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

void PdfRenderer::Check() {
  if (write_error_) std::rethrow_exception(write_error_);
  cairo_status_t status = cairo_status(cr_);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface_);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw host::Exception(std::string("cannot write the PDF: ") + cairo_status_to_string(status));
  }
}

void PdfRenderer::BeginPage(const PageStart& page) {
  ordinal_ = page.ordinal;
  line_ = 0;
  glyphs_[0].clear();
  glyphs_[1].clear();
  rules_.clear();
}

std::uint32_t PdfRenderer::GlyphOf(FT_Face face, utf8proc_int32_t code, bool bold) {
  if (code >= 0 && code < 0x2000) {
    std::vector<std::uint32_t>& table = latin_glyphs_[bold];
    if (table.empty()) table.assign(0x2000, 0xFFFFFFFFu);
    std::uint32_t& glyph = table[static_cast<std::size_t>(code)];
    if (glyph == 0xFFFFFFFFu) glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
    return glyph;
  }
  auto [it, added] = other_glyphs_[bold].try_emplace(code, 0);
  if (added) it->second = code < 0 ? 0 : FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
  return it->second;
}

void PdfRenderer::Glyphs(std::string_view text, double baseline, FT_Face face, bool bold) {
  std::vector<cairo_glyph_t>& glyphs = glyphs_[bold];
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  int column = 0;
  double last_x = margin_left_;
  for (std::size_t i = 0; i < text.size();) {
    utf8proc_int32_t code = bytes[i];
    std::size_t length = 1;
    if (code >= 0x80) {
      utf8proc_ssize_t read =
          utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &code);
      if (read <= 0) {
        code = 0xFFFD;
      } else {
        length = static_cast<std::size_t>(read);
      }
    }
    i += length;
    if (code == ' ') {
      ++column;
      continue;
    }
    int width = code < 0x80 ? 1 : utf8proc_charwidth(code);
    if (width < 0) width = 1;
    const double x = width == 0 ? last_x : margin_left_ + column * column_;
    glyphs.push_back({GlyphOf(face, code, bold), x, baseline});
    last_x = x;
    column += width;
  }
}

void PdfRenderer::Line(std::string_view text, LineStyle style) {
  const double top = Top(line_++);
  if (text.empty()) return;
  if (style == LineStyle::kRule) {
    // Drawn across the columns the line's characters take.
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      columns += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    }
    rules_.push_back({margin_left_, margin_left_ + static_cast<double>(columns) * column_,
                      top + line_pitch_ / 2});
    return;
  }
  const bool bold = style == LineStyle::kBold;
  // Marks stored apart from their letters are joined to them, as a reader
  // copying the text expects, where Unicode has the joined character.
  bool plain = true;
  for (char c : text) plain = plain && static_cast<unsigned char>(c) < 0xCC;
  if (!plain) {
    utf8proc_uint8_t* composed = nullptr;
    utf8proc_ssize_t size = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                         static_cast<utf8proc_ssize_t>(text.size()), &composed,
                                         static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE));
    if (size >= 0 && composed != nullptr) {
      normalized_.assign(reinterpret_cast<const char*>(composed), static_cast<std::size_t>(size));
      text = normalized_;
    }
    std::free(composed);
  }
  // The baseline sits where the font's ascent, centred in the line, puts it.
  const double baseline = top + line_pitch_ * 0.5 + font_size_ * 0.35;
  Glyphs(text, baseline, bold ? bold_face_ : regular_face_, bold);
}

void PdfRenderer::Draw() {
  for (int bold = 0; bold < 2; ++bold) {
    if (glyphs_[bold].empty()) continue;
    cairo_set_scaled_font(cr_, bold != 0 ? bold_ : regular_);
    cairo_show_glyphs(cr_, glyphs_[bold].data(), static_cast<int>(glyphs_[bold].size()));
  }
  for (const Rule& rule : rules_) {
    cairo_move_to(cr_, rule.x0, rule.y);
    cairo_line_to(cr_, rule.x1, rule.y);
  }
  if (!rules_.empty()) cairo_stroke(cr_);
}

void PdfRenderer::Bookmark(int level, std::string_view title) {
  level = std::clamp(level, 1, static_cast<int>(outline_.size()) + 1);
  const int parent = level == 1 ? CAIRO_PDF_OUTLINE_ROOT : outline_[level - 2];
  const std::string link = "page=" + std::to_string(ordinal_) + " pos=[" +
                           std::to_string(margin_left_) + " " +
                           std::to_string(std::max(0.0, Top(line_) - line_pitch_)) + "]";
  std::string name(title);
  int id = cairo_pdf_surface_add_outline(
      surface_, parent, name.c_str(), link.c_str(),
      level == 1 ? CAIRO_PDF_OUTLINE_FLAG_OPEN : static_cast<cairo_pdf_outline_flags_t>(0));
  outline_.resize(static_cast<std::size_t>(level - 1));
  outline_.push_back(id);
}

void PdfRenderer::EndPage() {
  Draw();
  cairo_show_page(cr_);
  Check();
}

void PdfRenderer::Finish() {
  if (ordinal_ == 0) {
    // A document has a page: an empty listing gives a blank one.
    cairo_show_page(cr_);
  }
  cairo_surface_finish(surface_);
  finished_ = true;
  Check();
  PdfInfo info{document_.title, document_.subject, document_.producer, document_.producer,
               document_.creation_date};
  output_.Write(PdfInfoUpdate(tail_, written_, info));
}

}  // namespace

bool PdfOutputAvailable() { return true; }

std::unique_ptr<PageRenderer> MakePdfRenderer(const PdfDocument& document, Output& output) {
  return std::make_unique<PdfRenderer>(document, output);
}

}  // namespace runner
