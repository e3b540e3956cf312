// The page model: where every printed line goes, page by page. It alone
// paginates; the text and PDF renderers draw the pages it hands them.
//
// A page starts with the layout's page header, laid out on the record of the
// page's first line; then, when the page continues groups that are open (an
// establishment, an org-chart unit, an employee), one continuation line per
// group, outermost first, as many as leave room for what opens the page;
// then the printed sections' lines. A page holds at most `page_lines` lines,
// header included. A section whose lines do not fit starts the next page (a
// section longer than a whole page body is split), and so does a section
// that asks for more lines left than the page has ("needs"). A section that
// keeps with the next (an employee line) goes to the page where the first
// line of the next section goes. A page end request (SetCSLIsPageEnd(true))
// makes the next section start a new page; SetPageNo(n) makes the next page
// number n + 1 and starts a new numbering run there. A spacer line that
// would open a page's body is left out.
//
// "Paginas" is the last page number of a page's numbering run, known only
// when the run ends: at a page-number restart that takes effect, or at
// Finish. The model keeps the open run compactly (per line its layout line
// and record number; the texts of the values the module changes; per page
// its header's record and continuation lines) and hands the run's pages to
// the renderer when the run ends, rendering each line then. A run costs some
// twelve bytes a line, not its pages.
//
// Group lines (sections with a "group") open and close the groups that
// continuation lines name and the outline shows; a total line is laid out on
// the record of the line before it, and a line that opens a group stays on
// the page of the section after it (report_definition.h).
#ifndef RUNNER_PAGE_MODEL_H_
#define RUNNER_PAGE_MODEL_H_

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runner/bound_layout.h"
#include "runner/report_sink.h"

namespace host {
class MemDataSet;
class TpqPowerParam;
}  // namespace host

namespace runner {

class PageRenderer;
class PieceWorkers;
struct ReportDefinition;

class PageModel : public ReportSink {
 public:
  // Compiles and binds the layout of `definition` (see bound_layout.h);
  // `print_time` is what "Impressao" shows. Borrows `params` (read here),
  // `dataset` and `renderer`, which must outlive the model. Raises
  // host::Exception for a layout that does not bind, and for `page_lines`
  // too small to hold the page header and a line.
  PageModel(const ReportDefinition& definition, const host::TpqPowerParam& params,
            const host::MemDataSet& dataset, PageRenderer& renderer, int page_lines,
            std::string print_time);
  ~PageModel() override;

  void OnSetValues(std::string_view name, std::string_view text) override;
  void OnObjectCaption(std::string_view object, std::string_view caption) override;
  // Raises host::Exception for a section the layout does not have.
  void OnPrintSection(int section) override;
  // As OnPrintSection, laid out on stored record `record` of the dataset
  // (host::MemDataSet::kNoRecord: none) rather than its current one.
  void PrintSection(int section, std::uint32_t record);
  // Raises as OnPrintSection does for a section the layout does not have.
  // Reads only the layout, which does not change: safe on any thread.
  void CheckSection(int section) const;
  void OnPageEnd(bool page_end) override;
  void OnPageNo(int page) override;
  void OnProgress(int, int, bool) override {}

  // Lays out what is held back, hands the open run's pages to the renderer
  // and finishes it. Call once, when the module has printed (also after a
  // stop: the pages printed so far make the last run).
  void Finish();

  // Pages begun so far.
  int Pages() const { return pages_; }

 private:
  // One entry of the open run's log, in the order of the module's calls.
  struct Event {
    enum Kind : std::uint8_t { kDropped, kLine, kValue, kPage, kContinued };
    Kind kind;
    std::uint16_t a;  // kLine: line id; kValue: slot; kPage: header lines shown (bits)
    std::uint32_t b;  // kLine, kPage: record; kValue, kContinued: text in the arena
    std::uint32_t c;  // kPage: page number
  };
  // A line waiting for its place: its event in the log and what placing it
  // does to the open groups.
  struct Placed {
    std::size_t event;
    bool spacer;
    int group_level;   // -1: no group line
    bool opens;        // a group line that opens its group (not a total)
    bool may_lead;     // a spacer or header that may go ahead of a long chain
    int needs;         // the section's "needs", on its first line
    std::string text;  // a group line's text
  };
  struct OpenGroup {
    int level;
    std::string text;
  };
  // What the replay of the runs carries from one page to the next.
  struct ReplayState {
    BoundLayout::Values values;  // as the replay has reached them
    int ordinal = 0;             // pages begun
    std::uint32_t outline_record;
    bool outline_started = false;
  };

  void Log(Event event);
  std::uint32_t Store(std::string_view text);
  // Lays out the waiting lines: a chain of sections kept together, ending
  // with one that does not keep with the next.
  void Place();
  // The lines that waiting lines [from, end) need together on a page: as
  // many as they are, or more where a section's "needs" says so.
  int Needs(std::size_t from) const;
  // Lays out waiting lines [from, to), which need `count` lines together; a
  // page opened for them leaves `need_on_open` lines under its continuation
  // lines.
  void PlaceLines(std::size_t from, std::size_t to, int count, int need_on_open);
  void Flush();
  void OpenPage(std::size_t before, int need);
  void Apply(const Placed& line);
  void EndRun(std::size_t end);
  // Renders `count` events of a run to `renderer` from `state`, which it
  // advances; reads only the layout, the dataset and its arguments.
  void Replay(const Event* events, std::size_t count, const std::string& arena, int run_last_number,
              ReplayState& state, PageRenderer& renderer, BoundLayout::Scratch& scratch) const;
  // `state` after `count` events, without rendering them.
  void Advance(const Event* events, std::size_t count, const std::string& arena,
               ReplayState& state) const;
  // Hands events [0, end) of the log, a whole run, to the workers in pieces.
  void SubmitRun(std::size_t end);
  std::unique_ptr<BoundLayout::Scratch> TakeScratch();
  void ReturnScratch(std::unique_ptr<BoundLayout::Scratch> scratch);

  BoundLayout layout_;
  PageRenderer& renderer_;
  const int page_lines_;

  // Values as the module set them.
  BoundLayout::Values live_;

  std::vector<Event> log_;
  std::string arena_;
  // Lines waiting for their place: a keep-with-next chain and the section
  // being placed.
  std::vector<Placed> waiting_;
  std::uint32_t last_record_;
  std::vector<OpenGroup> groups_;

  bool page_open_ = false;
  bool page_end_requested_ = false;
  bool restart_pending_ = false;
  int lines_on_page_ = 0;
  int top_lines_ = 0;  // header and continuation lines of the page
  int header_lines_ = 0;
  int pages_ = 0;
  int next_page_number_ = 1;
  int run_pages_ = 0;
  int run_last_number_ = 0;

  // The replay, as far as the runs handed out have taken it.
  ReplayState replay_;
  const bool outline_;  // the renderer keeps an outline
  BoundLayout::Scratch replay_scratch_;
  fmt::memory_buffer line_;

  // Rendering in pieces: the workers, and the scratch they render with.
  std::unique_ptr<PieceWorkers> workers_;
  std::mutex scratch_mutex_;
  std::vector<std::unique_ptr<BoundLayout::Scratch>> spare_scratch_;
};

}  // namespace runner

#endif  // RUNNER_PAGE_MODEL_H_
