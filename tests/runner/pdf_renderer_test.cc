// The PDF renderer's writing threads: pages laid out on the caller's thread
// and written by several others must come out whole and in order, the same
// bytes however the threads interleave (the tsan preset runs this).
#include "runner/pdf_renderer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "runner/atomic_output.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

std::string Render(const std::filesystem::path& path, int pages) {
  PdfDocument document;
  document.page_lines = 20;
  document.title = "LISTA";
  document.producer = "rwprint test";
  document.creation_date = "2024-06-15T14:05:00Z";
  {
    std::unique_ptr<Output> output = Output::ToFile(path);
    std::unique_ptr<PageRenderer> renderer = MakePdfRenderer(document, *output);
    for (int p = 1; p <= pages; ++p) {
      renderer->BeginPage({p, p, pages});
      if (p % 50 == 1) renderer->Bookmark(1, "Empresa " + std::to_string(p / 50 + 1));
      renderer->Line("Página " + std::to_string(p), LineStyle::kBold);
      renderer->Line(std::string(150, '_'), LineStyle::kRule);
      for (int l = 0; l < 17; ++l) {
        renderer->Line("   " + std::to_string(p * 100 + l) + "  Conceição Ana Lúcia",
                       LineStyle::kPlain);
      }
      renderer->EndPage();
    }
    renderer->Finish();
    output->Commit();
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PdfRendererThreads, PagesWrittenOnSeveralThreadsComeOutWholeAndInOrder) {
  testing_support::TempDir dir;
  const std::string first = Render(dir.Path() / "a.pdf", 600);
  const std::string second = Render(dir.Path() / "b.pdf", 600);
  ASSERT_EQ(first.rfind("%PDF-", 0), 0u);
  EXPECT_NE(first.find("%%EOF", first.size() - 8), std::string::npos);
  EXPECT_EQ(Count(first, "/Type /Page /Parent"), 600u);
  EXPECT_TRUE(first == second) << "two renderings of the same pages differ";
}

}  // namespace
}  // namespace runner
