// The PDF format on cairo: its PDF surface writes each page as it ends and
// embeds a subset of the font at the end; FreeType gives the glyphs.
//
// Drawing is most of a PDF's cost, and cairo's: a page's glyphs are laid
// out here, on the caller's thread, and drawn by a thread of the renderer's
// own, which alone touches the cairo objects (and the output) until Finish,
// so that drawing one page overlaps laying out the next ones. A few pages
// wait between the two at most.
#include "runner/pdf_renderer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <utf8proc.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/exceptions.h"
#include "host/text.h"
#include "runner/atomic_output.h"
#include "runner/pdf_font.h"
#include "runner/pdf_info.h"
#include "runner/stop_request.h"

namespace runner {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
// What is kept of the document's end, to read its trailer.
constexpr std::size_t kTailKept = 4096;
// Pages laid out and not yet drawn, at most.
constexpr std::size_t kPagesWaiting = 8;

// A face's character map, read with a FreeType face of its own (cairo's
// faces belong to the drawing thread).
class GlyphMap {
 public:
  GlyphMap(const std::string& path, int index, const std::string& family) {
    if (FT_Init_FreeType(&library_) != 0 ||
        FT_New_Face(library_, path.c_str(), index, &face_) != 0) {
      throw host::Exception("the PDF font '" + family + "' cannot be read from " + path);
    }
    latin_.assign(0x2000, kUnknown);
  }
  ~GlyphMap() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  GlyphMap(const GlyphMap&) = delete;
  GlyphMap& operator=(const GlyphMap&) = delete;

  std::uint32_t operator()(utf8proc_int32_t code) {
    if (code >= 0 && code < static_cast<utf8proc_int32_t>(latin_.size())) {
      std::uint32_t& glyph = latin_[static_cast<std::size_t>(code)];
      if (glyph == kUnknown) glyph = FT_Get_Char_Index(face_, static_cast<FT_ULong>(code));
      return glyph;
    }
    auto [it, added] = others_.try_emplace(code, 0);
    if (added && code >= 0) it->second = FT_Get_Char_Index(face_, static_cast<FT_ULong>(code));
    return it->second;
  }

 private:
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::vector<std::uint32_t> latin_;
  std::unordered_map<utf8proc_int32_t, std::uint32_t> others_;
};

// One page as the drawing thread draws it.
struct Page {
  int ordinal = 0;
  std::vector<cairo_glyph_t> glyphs[2];  // regular, bold
  struct Rule {
    double x0, x1, y;
  };
  std::vector<Rule> rules;
  struct Mark {
    int level;
    std::string title;
    double y;
  };
  std::vector<Mark> marks;
  void Clear() {
    glyphs[0].clear();
    glyphs[1].clear();
    rules.clear();
    marks.clear();
  }
};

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
  // Raises what went wrong in cairo or in the output, if anything did.
  void Check();
  double Top(int line) const { return margin_top_ + line * line_pitch_; }
  void Glyphs(std::string_view text, double baseline, bool bold);

  // The drawing thread.
  void DrawPages();
  void Draw(const Page& page);
  void Stop();

  PdfDocument document_;
  Output& output_;
  std::exception_ptr write_error_;
  std::uint64_t written_ = 0;
  std::string tail_;

  PdfFontFaces faces_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_scaled_font_t* scaled_[2] = {nullptr, nullptr};  // regular, bold
  std::unique_ptr<GlyphMap> glyph_maps_[2];

  double width_ = 0, height_ = 0;
  double margin_top_ = 0, margin_left_ = 0;
  double column_ = 0, line_pitch_ = 0, font_size_ = 0;
  int ordinal_ = 0;
  int line_ = 0;
  std::unique_ptr<Page> page_;
  std::string normalized_;
  std::vector<int> outline_;  // the drawing thread's open entry of each level
  bool finished_ = false;

  // Between the two threads.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Page>> waiting_;  // laid out, to draw
  std::vector<std::unique_ptr<Page>> spare_;   // drawn, to reuse
  bool no_more_pages_ = false;
  std::exception_ptr drawing_error_;
  std::thread drawing_;
};

PdfRenderer::PdfRenderer(const PdfDocument& document, Output& output)
    : document_(document), output_(output), page_(std::make_unique<Page>()) {
  OpenPdfFont(document.paper.font, faces_);
  glyph_maps_[0] =
      std::make_unique<GlyphMap>(faces_.regular_path, faces_.regular_index, document.paper.font);
  glyph_maps_[1] =
      std::make_unique<GlyphMap>(faces_.bold_path, faces_.bold_index, document.paper.font);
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
  scaled_[1] = cairo_scaled_font_reference(cairo_get_scaled_font(cr_));
  cairo_set_font_face(cr_, faces_.regular);
  scaled_[0] = cairo_scaled_font_reference(cairo_get_scaled_font(cr_));
  cairo_set_line_width(cr_, 0.6);
  Check();
  {
    // A stop request is answered by the thread that runs the module.
    StopRequest::ThreadStart quiet;
    drawing_ = std::thread(&PdfRenderer::DrawPages, this);
  }
}

PdfRenderer::~PdfRenderer() {
  Stop();
  for (cairo_scaled_font_t* scaled : scaled_) {
    if (scaled != nullptr) cairo_scaled_font_destroy(scaled);
  }
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) {
    // An unfinished document goes nowhere: the output is discarded anyway.
    if (!finished_) write_error_ = std::make_exception_ptr(host::Exception("discarded"));
    cairo_surface_destroy(surface_);
  }
}

void PdfRenderer::Stop() {
  if (!drawing_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    no_more_pages_ = true;
  }
  changed_.notify_all();
  drawing_.join();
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
  page_->Clear();
  page_->ordinal = page.ordinal;
}

void PdfRenderer::Glyphs(std::string_view text, double baseline, bool bold) {
  std::vector<cairo_glyph_t>& glyphs = page_->glyphs[bold];
  GlyphMap& glyph_of = *glyph_maps_[bold];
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
    // A mark that Unicode cannot join to its letter goes over the letter.
    const double x = width == 0 ? last_x : margin_left_ + column * column_;
    glyphs.push_back({glyph_of(code), x, baseline});
    last_x = x;
    column += width;
  }
}

void PdfRenderer::Line(std::string_view text, LineStyle style) {
  const double top = Top(line_++);
  if (text.empty()) return;
  if (style == LineStyle::kRule) {
    // Drawn across the columns the line's characters take.
    const std::size_t columns = host::CodePointCount(text);
    page_->rules.push_back({margin_left_, margin_left_ + static_cast<double>(columns) * column_,
                            top + line_pitch_ / 2});
    return;
  }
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
  Glyphs(text, top + line_pitch_ * 0.5 + font_size_ * 0.35, style == LineStyle::kBold);
}

void PdfRenderer::Bookmark(int level, std::string_view title) {
  page_->marks.push_back({level, std::string(title), std::max(0.0, Top(line_) - line_pitch_)});
}

void PdfRenderer::EndPage() {
  std::unique_ptr<Page> next;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < kPagesWaiting || drawing_error_; });
    if (drawing_error_) std::rethrow_exception(drawing_error_);
    waiting_.push_back(std::move(page_));
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  changed_.notify_all();
  page_ = next ? std::move(next) : std::make_unique<Page>();
}

void PdfRenderer::DrawPages() {
  for (;;) {
    std::unique_ptr<Page> page;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !waiting_.empty() || no_more_pages_; });
      if (waiting_.empty()) return;
      page = std::move(waiting_.front());
      waiting_.pop_front();
    }
    changed_.notify_all();
    try {
      Draw(*page);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      drawing_error_ = std::current_exception();
      waiting_.clear();
      changed_.notify_all();
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(page));
  }
}

void PdfRenderer::Draw(const Page& page) {
  for (const Page::Mark& mark : page.marks) {
    const int level = std::clamp(mark.level, 1, static_cast<int>(outline_.size()) + 1);
    const int parent = level == 1 ? CAIRO_PDF_OUTLINE_ROOT : outline_[level - 2];
    const std::string link = "page=" + std::to_string(page.ordinal) + " pos=[" +
                             std::to_string(margin_left_) + " " + std::to_string(mark.y) + "]";
    int id = cairo_pdf_surface_add_outline(
        surface_, parent, mark.title.c_str(), link.c_str(),
        level == 1 ? CAIRO_PDF_OUTLINE_FLAG_OPEN : static_cast<cairo_pdf_outline_flags_t>(0));
    outline_.resize(static_cast<std::size_t>(level - 1));
    outline_.push_back(id);
  }
  for (int bold = 0; bold < 2; ++bold) {
    if (page.glyphs[bold].empty()) continue;
    cairo_set_scaled_font(cr_, scaled_[bold]);
    cairo_show_glyphs(cr_, page.glyphs[bold].data(), static_cast<int>(page.glyphs[bold].size()));
  }
  for (const Page::Rule& rule : page.rules) {
    cairo_move_to(cr_, rule.x0, rule.y);
    cairo_line_to(cr_, rule.x1, rule.y);
  }
  if (!page.rules.empty()) cairo_stroke(cr_);
  cairo_show_page(cr_);
  Check();
}

void PdfRenderer::Finish() {
  Stop();
  if (drawing_error_) std::rethrow_exception(drawing_error_);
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

std::unique_ptr<PageRenderer> MakePdfRenderer(const PdfDocument& document, Output& output) {
  return std::make_unique<PdfRenderer>(document, output);
}

}  // namespace runner
