/*
 * Writes pages as plain text, straight to the output or by way of TextPiece, which gathers the
 * same characters in a string. Pieces hold no position of their own, so they must be added in page
 * order.
 */
#include "runner/text_renderer.h"

#include <string>

#include "runner/atomic_output.h"

namespace runner {

namespace {

// Some pages of text, drawn in memory.
class TextPiece : public PageRenderer {
 public:
  void BeginPage(const PageStart& page) override {
    // Goes by the ordinal, not by whether the piece is empty: a piece that starts at ordinal 5
    // opens with the form feed that parts it from the piece before.
    if (page.ordinal > 1) text_.push_back('\f');
  }
  void Line(std::string_view text, LineStyle) override {
    text_.append(text);
    text_.push_back('\n');
  }
  void Bookmark(int, std::string_view) override {}
  bool KeepsOutline() const override { return false; }
  void EndPage() override {}
  void Finish() override {}

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

void TextRenderer::BeginPage(const PageStart& page) {
  if (page.ordinal > 1) output_.Put('\f');
}

void TextRenderer::Line(std::string_view text, LineStyle) {
  output_.Write(text);
  output_.Put('\n');
}

std::unique_ptr<PageRenderer> TextRenderer::NewPiece() { return std::make_unique<TextPiece>(); }

void TextRenderer::AddPiece(PageRenderer& piece) {
  // The cast is unchecked, so the piece must be one that NewPiece made.
  output_.Write(static_cast<const TextPiece&>(piece).Text());
}

}  // namespace runner
