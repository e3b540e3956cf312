// The text format: the page model's pages as lines of text.
//
// Lines end in "\n"; pages are separated by a form feed at the start of
// every page but the first. Styles do not show: a rule prints as its
// characters. The text goes to `output` as the pages come, or, drawn in
// pieces (page_renderer.h), as each piece is added: a piece holds its pages'
// text in memory, and adding it writes it as one block.
#ifndef RUNNER_TEXT_RENDERER_H_
#define RUNNER_TEXT_RENDERER_H_

#include <string_view>

#include "runner/page_renderer.h"

namespace runner {

class Output;

class TextRenderer : public PageRenderer {
 public:
  // Borrows `output`, which must outlive the renderer.
  explicit TextRenderer(Output& output) : output_(output) {}

  void BeginPage(const PageStart& page) override;
  void Line(std::string_view text, LineStyle style) override;
  void Bookmark(int, std::string_view) override {}
  bool KeepsOutline() const override { return false; }
  void EndPage() override {}
  void Finish() override {}
  std::unique_ptr<PageRenderer> NewPiece() override;
  void AddPiece(PageRenderer& piece) override;

 private:
  Output& output_;
};

}  // namespace runner

#endif  // RUNNER_TEXT_RENDERER_H_
