#include "runner/text_renderer.h"

#include "runner/atomic_output.h"

namespace runner {

void TextRenderer::BeginPage(const PageStart& page) {
  if (page.ordinal > 1) output_.Put('\f');
}

void TextRenderer::Line(std::string_view text, LineStyle) {
  output_.Write(text);
  output_.Put('\n');
}

}  // namespace runner
