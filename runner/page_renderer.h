// What draws the pages that the page model lays out: the text format, the
// PDF format. A renderer only draws: which line goes on which page, the
// page numbers and the outline are the page model's (page_model.h).
//
// The page model calls, for each page in order: BeginPage, then Bookmark and
// Line in the order of the page's lines from the top, then EndPage; after
// the last page, Finish. Any call may raise host::Exception (a write
// failure, for one); the run then fails and its output is discarded.
#ifndef RUNNER_PAGE_RENDERER_H_
#define RUNNER_PAGE_RENDERER_H_

#include <memory>
#include <string_view>

#include "runner/report_definition.h"

namespace runner {

struct PageStart {
  int ordinal = 0;  // 1 for the document's first page
  int number = 0;   // the page number the page shows
  int count = 0;    // the last page number of its numbering run
};

class PageRenderer {
 public:
  virtual ~PageRenderer() = default;

  virtual void BeginPage(const PageStart& page) = 0;
  // One line, without its line end or trailing blanks; may be empty.
  virtual void Line(std::string_view text, LineStyle style) = 0;
  // An outline entry, `level` 1 at the top, for the line that comes next.
  virtual void Bookmark(int level, std::string_view title) = 0;
  // Whether the renderer keeps an outline: the page model works out the
  // entries only for one that does.
  virtual bool KeepsOutline() const = 0;
  virtual void EndPage() = 0;
  virtual void Finish() = 0;

  // A piece to draw some pages in; null for a renderer that draws only in
  // the document's order.
  virtual std::unique_ptr<PageRenderer> NewPiece() { return nullptr; }
  // Adds the pages of `piece`, one of this renderer's NewPiece, drawn.
  virtual void AddPiece(PageRenderer&) {}
};

}  // namespace runner

#endif  // RUNNER_PAGE_RENDERER_H_
