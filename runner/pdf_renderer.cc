// The PDF format: pages laid out here, on the caller's thread, into runs of
// glyphs (FreeType gives the glyph indices), and turned into content
// streams and compressed by a few threads of the renderer's own, each
// taking the next page, which write them in the pages' order: the writer
// (and the output) is touched by one thread at a time, and by the caller's
// only in Finish, after the threads end. So writing pages overlaps laying
// out the next ones; a few pages wait between the two at most.
#include "runner/pdf_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <utf8proc.h>

#include <algorithm>
#include <cmath>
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
#include "runner/pdf_writer.h"
#include "runner/stop_request.h"

namespace runner {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
// Threads that write pages, at most: compressing a page's content costs
// about as much as laying it out.
constexpr unsigned kMostWriters = 3;
// Pages laid out and not yet taken by a writing thread, at most.
constexpr std::size_t kPagesWaiting = 8;
// zlib's level for the pages' content streams.
constexpr int kContentLevel = 1;

// A face's character map, read with a FreeType face of its own.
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

  // The characters looked up so far that the face has a glyph for.
  PdfGlyphCharacters Characters() const {
    PdfGlyphCharacters characters;
    for (std::size_t code = 0; code < latin_.size(); ++code) {
      if (latin_[code] != kUnknown && latin_[code] != 0) {
        characters.emplace_back(latin_[code], static_cast<char32_t>(code));
      }
    }
    for (const auto& [code, glyph] : others_) {
      if (glyph != 0) characters.emplace_back(glyph, static_cast<char32_t>(code));
    }
    return characters;
  }

 private:
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::vector<std::uint32_t> latin_;
  std::unordered_map<utf8proc_int32_t, std::uint32_t> others_;
};

// One page as the writing thread writes it, in PDF coordinates (points
// from the bottom left).
struct Page {
  int ordinal = 0;
  // Glyphs set one column apart from where their run starts.
  struct Run {
    double x, y;
    std::uint32_t begin, end;  // in glyphs
  };
  std::vector<std::uint16_t> glyphs[2];  // regular, bold
  std::vector<Run> runs[2];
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
    for (int face = 0; face < 2; ++face) {
      glyphs[face].clear();
      runs[face].clear();
    }
    rules.clear();
    marks.clear();
  }
};

// `value` with two decimals, as a content stream's number.
void AppendNumber(std::string& out, double value) {
  long hundredths = std::lround(value * 100);
  if (hundredths < 0) {
    out += '-';
    hundredths = -hundredths;
  }
  char digits[24];
  int n = 0;
  long whole = hundredths / 100;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  while (n > 0) out += digits[--n];
  const int fraction = static_cast<int>(hundredths % 100);
  if (fraction != 0) {
    out += '.';
    out += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) out += static_cast<char>('0' + fraction % 10);
  }
}

// A byte of a literal string: the delimiters escaped, and a carriage
// return, which a reader would take for a line end.
void AppendStringByte(std::string& out, unsigned char byte) {
  switch (byte) {
    case '(':
    case ')':
    case '\\':
      out += '\\';
      out += static_cast<char>(byte);
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      out += static_cast<char>(byte);
  }
}

// The content stream of `page`, its text in `font_size`, into `out`.
void PageContent(const Page& page, double font_size, std::string& out) {
  out.clear();
  out += "BT\n";
  for (int face = 0; face < 2; ++face) {
    if (page.runs[face].empty()) continue;
    out += face == 0 ? "/F1 " : "/F2 ";
    AppendNumber(out, font_size);
    out += " Tf\n";
    const std::vector<std::uint16_t>& glyphs = page.glyphs[face];
    for (const Page::Run& run : page.runs[face]) {
      out += "1 0 0 1 ";
      AppendNumber(out, run.x);
      out += ' ';
      AppendNumber(out, run.y);
      out += " Tm (";
      for (std::uint32_t g = run.begin; g < run.end; ++g) {
        AppendStringByte(out, static_cast<unsigned char>(glyphs[g] >> 8));
        AppendStringByte(out, static_cast<unsigned char>(glyphs[g] & 0xFF));
      }
      out += ") Tj\n";
    }
  }
  out += "ET\n";
  if (!page.rules.empty()) {
    out += "0.6 w\n";
    for (const Page::Rule& rule : page.rules) {
      AppendNumber(out, rule.x0);
      out += ' ';
      AppendNumber(out, rule.y);
      out += " m ";
      AppendNumber(out, rule.x1);
      out += ' ';
      AppendNumber(out, rule.y);
      out += " l\n";
    }
    out += "S\n";
  }
}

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
  double Top(int line) const { return margin_top_ + line * line_pitch_; }
  void Glyphs(std::string_view text, double baseline, bool bold);

  // The writing threads.
  void WritePages();
  void Fail();
  void Stop();

  PdfDocument document_;
  PdfFontFaces faces_;
  std::unique_ptr<GlyphMap> glyph_maps_[2];
  std::uint32_t space_glyphs_[2] = {0, 0};

  double width_ = 0, height_ = 0;
  double margin_top_ = 0, margin_left_ = 0;
  double column_ = 0, line_pitch_ = 0, font_size_ = 0;
  int line_ = 0;
  std::unique_ptr<Page> page_;
  std::string normalized_;
  std::unique_ptr<PdfWriter> writer_;

  // Between the two threads.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Page>> waiting_;  // laid out, to write
  std::vector<std::unique_ptr<Page>> spare_;   // written, to reuse
  bool no_more_pages_ = false;
  std::uint64_t taken_ = 0;    // pages taken by the writing threads
  std::uint64_t written_ = 0;  // pages written: the next to write is the one taken then
  std::exception_ptr writing_error_;
  std::vector<std::thread> writing_;
};

PdfRenderer::PdfRenderer(const PdfDocument& document, Output& output)
    : document_(document),
      faces_(OpenPdfFont(document.paper.font)),
      page_(std::make_unique<Page>()) {
  glyph_maps_[0] =
      std::make_unique<GlyphMap>(faces_.regular.path, faces_.regular.index, document.paper.font);
  glyph_maps_[1] =
      std::make_unique<GlyphMap>(faces_.bold.path, faces_.bold.index, document.paper.font);
  for (int face = 0; face < 2; ++face) space_glyphs_[face] = (*glyph_maps_[face])(' ');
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
  font_size_ = column_ / faces_.advance_em();
  line_pitch_ = printable_height / std::max(1, document.page_lines);

  writer_ = std::make_unique<PdfWriter>(output, width_, height_);
  {
    // A stop request is answered by the thread that runs the module.
    StopRequest::ThreadStart quiet;
    const unsigned writers =
        std::clamp(std::thread::hardware_concurrency(), 2u, kMostWriters + 1) - 1;
    for (unsigned i = 0; i < writers; ++i) writing_.emplace_back(&PdfRenderer::WritePages, this);
  }
}

PdfRenderer::~PdfRenderer() {
  {
    // Pages not yet taken when the run ends early go nowhere: the output is
    // discarded.
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.clear();
  }
  Stop();
}

void PdfRenderer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    no_more_pages_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : writing_) thread.join();
  writing_.clear();
}

void PdfRenderer::BeginPage(const PageStart& page) {
  line_ = 0;
  page_->Clear();
  page_->ordinal = page.ordinal;
}

void PdfRenderer::Glyphs(std::string_view text, double baseline, bool bold) {
  std::vector<std::uint16_t>& glyphs = page_->glyphs[bold];
  std::vector<Page::Run>& runs = page_->runs[bold];
  GlyphMap& glyph_of = *glyph_maps_[bold];
  const double y = height_ - baseline;
  // A glyph continues the open run where it takes the column after the
  // run's last glyph; a space continues a run, and opens none.
  bool open = false;
  int next_column = 0;
  auto put = [&](std::uint32_t glyph, int column) {
    if (!open || column != next_column) {
      const auto at = static_cast<std::uint32_t>(glyphs.size());
      runs.push_back({margin_left_ + column * column_, y, at, at});
      open = true;
    }
    glyphs.push_back(static_cast<std::uint16_t>(glyph));
    runs.back().end = static_cast<std::uint32_t>(glyphs.size());
    next_column = column + 1;
  };
  int column = 0;
  int last_column = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Most characters of a listing are ASCII: those skip the call.
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto code = byte < 0x80 ? static_cast<utf8proc_int32_t>(text[i++])
                                  : static_cast<utf8proc_int32_t>(host::NextCodePoint(text, i));
    if (code == ' ') {
      if (open && column == next_column) put(space_glyphs_[bold], column);
      ++column;
      continue;
    }
    int width = code < 0x80 ? 1 : utf8proc_charwidth(code);
    if (width < 0) width = 1;
    // A mark that Unicode cannot join to its letter goes over the letter.
    const int at = width == 0 ? last_column : column;
    put(glyph_of(code), at);
    last_column = at;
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
                            height_ - (top + line_pitch_ / 2)});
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
  page_->marks.push_back(
      {level, std::string(title), height_ - std::max(0.0, Top(line_) - line_pitch_)});
}

void PdfRenderer::EndPage() {
  std::unique_ptr<Page> next;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < kPagesWaiting || writing_error_; });
    if (writing_error_) std::rethrow_exception(writing_error_);
    waiting_.push_back(std::move(page_));
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  changed_.notify_all();
  page_ = next ? std::move(next) : std::make_unique<Page>();
}

void PdfRenderer::WritePages() {
  std::string content;
  for (;;) {
    std::unique_ptr<Page> page;
    std::uint64_t turn = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !waiting_.empty() || no_more_pages_ || writing_error_; });
      if (waiting_.empty() || writing_error_) return;
      page = std::move(waiting_.front());
      waiting_.pop_front();
      turn = taken_++;
    }
    changed_.notify_all();
    try {
      PageContent(*page, font_size_, content);
      const std::string deflated = Deflate(content, kContentLevel);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return written_ == turn || writing_error_; });
        if (writing_error_) return;
      }
      // This thread's turn: the others wait for it to end.
      for (const Page::Mark& mark : page->marks) {
        writer_->AddOutlineEntry(mark.level, mark.title, page->ordinal, margin_left_, mark.y);
      }
      writer_->AddPage(deflated);
    } catch (...) {
      Fail();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++written_;
      spare_.push_back(std::move(page));
    }
    changed_.notify_all();
  }
}

void PdfRenderer::Fail() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!writing_error_) writing_error_ = std::current_exception();
    waiting_.clear();
  }
  changed_.notify_all();
}

void PdfRenderer::Finish() {
  Stop();
  if (writing_error_) std::rethrow_exception(writing_error_);
  const PdfGlyphCharacters characters[2] = {glyph_maps_[0]->Characters(),
                                            glyph_maps_[1]->Characters()};
  writer_->Finish(faces_, characters,
                  PdfDocumentInfo{document_.title, document_.subject, document_.producer,
                                  document_.producer, document_.creation_date});
}

}  // namespace

std::unique_ptr<PageRenderer> MakePdfRenderer(const PdfDocument& document, Output& output) {
  return std::make_unique<PdfRenderer>(document, output);
}

}  // namespace runner
