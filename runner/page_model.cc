/*
 * Turns the module's print calls into pages, in two phases. The calls append values and lines to
 * an event log, and Place decides where pages break, inserting page events in front of the lines
 * that open them. A run of pages ends when the numbering restarts or the report finishes; only
 * then is its last page number known, so EndRun replays the log, directly or in pieces on workers.
 * live_ holds the values for the first phase, replay_ for the second. Waiting lines refer to
 * events by index, so an insertion or removal in the log must adjust waiting_.
 */
#include "runner/page_model.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/threads.h"
#include "runner/page_renderer.h"
#include "runner/piece_workers.h"

namespace runner {

namespace {

// Pages of a piece rendered on a worker: some hundred kilobytes of text.
constexpr int kPagesPerPiece = 48;

// Workers that draw pieces, at most. The module gives a piece every few
// milliseconds and a worker draws one in less, so more workers would only
// hold more pieces (and a malloc arena each) at the run's peak of memory.
constexpr unsigned kMostPieceWorkers = 4;

std::string_view TrimLeft(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

}  // namespace

PageModel::PageModel(const ReportDefinition& definition, const host::TpqPowerParam& params,
                     const host::MemDataSet& dataset, PageRenderer& renderer, int page_lines,
                     std::string print_time)
    : layout_(definition, params, dataset, std::move(print_time)),
      renderer_(renderer),
      page_lines_(page_lines),
      live_(layout_.InitialValues()),
      last_record_(host::MemDataSet::kNoRecord),
      replay_{layout_.InitialValues(), 0, host::MemDataSet::kNoRecord, false},
      outline_(renderer.KeepsOutline()) {
  if (page_lines_ <= static_cast<int>(layout_.Header().size())) {
    throw host::Exception(
        "a page of " + std::to_string(page_lines_) + " lines cannot hold the page header of " +
        std::to_string(layout_.Header().size()) + " lines and a line of the report");
  }
  // The module's thread is one of the cores.
  const unsigned threads = host::WorkerThreads();
  if (threads > 1) {
    // Without a piece from the renderer there are no workers, and EndRun replays on the calling
    // thread. With 3 threads two workers are asked for, with 8 four.
    if (std::unique_ptr<PageRenderer> probe = renderer_.NewPiece()) {
      workers_ =
          std::make_unique<PieceWorkers>(renderer_, std::min(threads - 1, kMostPieceWorkers));
      if (workers_->Threads() == 0) workers_.reset();
    }
  }
}

PageModel::~PageModel() {
  // The workers' pieces use the rest of the model: they go first.
  workers_.reset();
}

void PageModel::Log(Event event) { log_.push_back(event); }

// The returned offset points at a 4-byte size followed by the text: "abc" stored at 0 takes 7
// bytes, and the next text begins at 7.
std::uint32_t PageModel::Store(std::string_view text) {
  auto at = static_cast<std::uint32_t>(arena_.size());
  auto size = static_cast<std::uint32_t>(text.size());
  arena_.append(reinterpret_cast<const char*>(&size), sizeof size);
  arena_.append(text);
  return at;
}

namespace {

std::string_view ArenaText(const std::string& arena, std::uint32_t at) {
  std::uint32_t size = 0;
  std::memcpy(&size, arena.data() + at, sizeof size);
  return std::string_view(arena).substr(at + sizeof size, size);
}

}  // namespace

// Only a change is logged. live_ takes it at once, for the print conditions of the coming lines;
// the logged copy lets Replay draw the lines before the change with the old text.
void PageModel::OnSetValues(std::string_view name, std::string_view text) {
  int slot = layout_.ParameterSlot(name);
  if (slot < 0 || live_[static_cast<std::size_t>(slot)] == text) return;
  live_[static_cast<std::size_t>(slot)].assign(text);
  Log({Event::kValue, static_cast<std::uint16_t>(slot), Store(text), 0});
}

void PageModel::OnObjectCaption(std::string_view object, std::string_view caption) {
  int slot = layout_.ObjectSlot(object);
  if (slot < 0 || live_[static_cast<std::size_t>(slot)] == caption) return;
  live_[static_cast<std::size_t>(slot)].assign(caption);
  Log({Event::kValue, static_cast<std::uint16_t>(slot), Store(caption), 0});
}

namespace {

[[noreturn]] void RaiseNoSection(int number) {
  throw host::Exception("the layout has no section " + std::to_string(number));
}

}  // namespace

void PageModel::CheckSection(int number) const {
  if (layout_.FindSection(number) == nullptr) RaiseNoSection(number);
}

// The log holds the record's number, not its fields, which are read when the line is rendered, so
// the dataset must still hold the record at replay.
void PageModel::OnPrintSection(int number) { PrintSection(number, layout_.CurrentRecord()); }

void PageModel::PrintSection(int number, std::uint32_t record) {
  if (workers_) workers_->Check();
  const BoundLayout::Section* section = layout_.FindSection(number);
  if (section == nullptr) RaiseNoSection(number);
  const PageValues now{next_page_number_ - 1, 0, {}};
  const std::size_t first = waiting_.size();
  for (int id : section->lines) {
    if (!layout_.Printable(id, live_, record, now)) continue;
    const bool spacer = layout_.LineAt(id).spacer;
    waiting_.push_back({0, spacer, -1, false, spacer, 0, {}});
    log_.push_back({Event::kLine, static_cast<std::uint16_t>(id), record, 0});
    // The index marks the line's event until the line is placed; OpenPage and EndRun shift it as
    // they change the log.
    waiting_.back().event = log_.size() - 1;
  }
  const int printed = static_cast<int>(waiting_.size() - first);
  if (printed == 0) return;
  waiting_[first].needs = section->needs;

  bool keep_with_next = section->keep_with_next;
  if (section->group) {
    Placed& line = waiting_[first];
    // The first line is rendered now, as its level and whether it is a total are told from its
    // text; continuation lines repeat the same text.
    line_.clear();
    layout_.Render(log_[line.event].a, live_, record, now, line_);
    line.text.assign(line_.data(), line_.size());
    BoundLayout::GroupLine group = BoundLayout::Classify(*section->group, line.text);
    line.group_level = group.level;
    line.opens = !group.total;
    line.spacer = line.spacer || line.text.empty();
    // A header never stands alone at a page foot: it goes where the lines
    // of its group go, also when a coarser and a finer group open together.
    keep_with_next = keep_with_next || line.opens;
    // The employee's line stays with its first dependent even then.
    line.may_lead = line.opens && !section->group->innermost;
    // A total closes the rows before it, while the dataset may already stand on the next group, so
    // the section's lines take the record of the section printed last. last_record_ then keeps its
    // value, and totals that follow one another share that record.
    if (group.total && last_record_ != host::MemDataSet::kNoRecord) {
      record = last_record_;
      for (std::size_t k = first; k < waiting_.size(); ++k) log_[waiting_[k].event].b = record;
    }
  }
  last_record_ = record;

  if (!keep_with_next) Place();
}

void PageModel::OnPageEnd(bool page_end) {
  Flush();
  page_end_requested_ = page_end;
}

void PageModel::OnPageNo(int page) {
  Flush();
  // OnPageNo(0) makes the next page number 1. The number and the new run take effect when that
  // page opens; the current page goes on until then.
  next_page_number_ = page + 1;
  restart_pending_ = true;
}

void PageModel::Flush() {
  if (!waiting_.empty()) Place();
}

// Each line's needs count from its own position: with two lines waiting and the second needing 4,
// the result is 1 + 4 = 5.
int PageModel::Needs(std::size_t from) const {
  int count = static_cast<int>(waiting_.size() - from);
  for (std::size_t i = from; i < waiting_.size(); ++i) {
    count = std::max(count, static_cast<int>(i - from) + waiting_[i].needs);
  }
  return count;
}

void PageModel::Place() {
  // A chain longer than a page body cannot stay together: its leading group
  // headers and spacers are laid out one by one, as if they did not keep
  // with the rest, until the rest fits the body of a page (with this page's
  // header, or before the first page the whole page header).
  const int body =
      page_lines_ - (page_open_ ? header_lines_ : static_cast<int>(layout_.Header().size()));
  std::size_t from = 0;
  // With a body of 10 lines and 12 lines waiting, of which the first two may lead, those two are
  // placed singly and the other 10 together. The last line is never split off.
  while (Needs(from) > body && from + 1 < waiting_.size() && waiting_[from].may_lead) {
    // A page it opens leaves room for the rest under its continuation lines.
    PlaceLines(from, from + 1, 1, std::min(Needs(from), body));
    ++from;
  }
  PlaceLines(from, waiting_.size(), Needs(from), 1);
  waiting_.clear();
}

void PageModel::PlaceLines(std::size_t from, std::size_t to, int count, int need_on_open) {
  const int body = page_lines_ - header_lines_;
  // True once something stands below the header and continuation lines. A page end requested
  // before that is dropped, so it gives no blank page.
  const bool body_started = page_open_ && lines_on_page_ > top_lines_;
  // On a page of 60 lines with 58 used, 3 lines move on together. A count above the body would not
  // fit on a new page either, so those lines start here and flow over.
  if (!page_open_ || (page_end_requested_ && body_started)) {
    OpenPage(from, std::max(count, need_on_open));
  } else if (lines_on_page_ + count > page_lines_ && body_started && count <= body) {
    // Keep the lines together on the next page.
    OpenPage(from, std::max(count, need_on_open));
  }
  page_end_requested_ = false;
  for (std::size_t i = from; i < to; ++i) {
    if (lines_on_page_ >= page_lines_) OpenPage(i, need_on_open);
    const Placed& line = waiting_[i];
    if (line.spacer && lines_on_page_ == top_lines_) {
      // The event is kept as kDropped instead of erased, so the indices in waiting_ stay right.
      log_[line.event].kind = Event::kDropped;
    } else {
      ++lines_on_page_;
    }
    // Done for a dropped line too, since an empty group line still opens or closes its group.
    Apply(line);
  }
}

// Keeps groups_ in rising order of level. With levels 0, 1 and 2 open, a header of level 1 removes
// 2 and 1 and adds itself; a total of level 1 leaves only 0.
void PageModel::Apply(const Placed& line) {
  if (line.group_level < 0) return;
  while (!groups_.empty() && groups_.back().level >= line.group_level) groups_.pop_back();
  if (line.opens) groups_.push_back({line.group_level, line.text});
}

void PageModel::OpenPage(std::size_t before, int need) {
  // The old run ends just before this line. EndRun shifts the line's index, so the index is read
  // only afterwards.
  if (restart_pending_ && run_pages_ > 0) EndRun(waiting_[before].event);
  restart_pending_ = false;
  const std::size_t at = waiting_[before].event;
  const std::uint32_t record = log_[at].b;

  const int number = next_page_number_++;
  ++pages_;
  ++run_pages_;
  run_last_number_ = number;
  const PageValues page{number, 0, {}};
  std::uint16_t shown = 0;
  header_lines_ = 0;
  const std::vector<int>& header = layout_.Header();
  for (std::size_t k = 0; k < header.size(); ++k) {
    if (!layout_.Printable(header[k], live_, record, page)) continue;
    // Bit k stands for header line k: of three lines with the second hidden, the mask is 5. Replay
    // prints by the mask, so its header has the height counted here.
    shown = static_cast<std::uint16_t>(shown | (1u << k));
    ++header_lines_;
  }

  // The groups that the page's first line leaves open.
  const Placed& first = waiting_[before];
  // A line of no group continues all the open groups, a group line only those of a lower level, as
  // it closes the rest itself.
  std::size_t open = groups_.size();
  if (first.group_level >= 0) {
    open = 0;
    while (open < groups_.size() && groups_[open].level < first.group_level) ++open;
  }
  const int capacity = page_lines_ - header_lines_;
  if (need > capacity) need = 1;
  std::size_t continued = 0;
  if (layout_.Continued() >= 0) {
    // With a capacity of 10, a need of 8 and 3 open groups, the 2 outermost are continued.
    continued = std::min(open, static_cast<std::size_t>(std::max(0, capacity - need)));
  }

  std::vector<Event> events;
  events.push_back({Event::kPage, shown, record, static_cast<std::uint32_t>(number)});
  for (std::size_t g = 0; g < continued; ++g) {
    events.push_back({Event::kContinued, 0, Store(groups_[g].text), 0});
  }
  // Inserted right before the line, so values logged earlier are in force when the header is
  // drawn.
  log_.insert(log_.begin() + static_cast<std::ptrdiff_t>(at), events.begin(), events.end());
  for (Placed& line : waiting_) {
    if (line.event >= at) line.event += events.size();
  }

  lines_on_page_ = header_lines_ + static_cast<int>(continued);
  top_lines_ = lines_on_page_;
  page_open_ = true;
  page_end_requested_ = false;
}

void PageModel::EndRun(std::size_t end) {
  if (workers_) {
    SubmitRun(end);
  } else {
    Replay(log_.data(), end, arena_, run_last_number_, replay_, renderer_, replay_scratch_);
  }
  log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(end));
  for (Placed& line : waiting_) {
    if (line.event >= end) line.event -= end;
  }
  // What is left belongs to the next run: a few events at most.
  std::string kept;
  // Only these kinds hold an arena offset in b; in the others it is a record number and must stay.
  for (Event& event : log_) {
    if (event.kind != Event::kValue && event.kind != Event::kContinued) continue;
    std::string_view text = ArenaText(arena_, event.b);
    auto at = static_cast<std::uint32_t>(kept.size());
    auto size = static_cast<std::uint32_t>(text.size());
    kept.append(reinterpret_cast<const char*>(&size), sizeof size);
    kept.append(text);
    event.b = at;
  }
  arena_ = std::move(kept);
  run_pages_ = 0;
}

// What it changes is passed in, so that workers can run it at the same time, each with its own
// state, renderer and scratch.
void PageModel::Replay(const Event* events, std::size_t count, const std::string& arena,
                       int run_last_number, ReplayState& state, PageRenderer& renderer,
                       BoundLayout::Scratch& scratch) const {
  // Groups nest under the outline's top entries when there are some.
  const int group_levels_from = layout_.Outline() >= 0 ? 1 : 0;
  fmt::memory_buffer line_text;
  PageValues page;
  bool page_open = false;
  // A continuation event uses b for its text, so its record is the one of the page event before
  // it.
  std::uint32_t header_record = host::MemDataSet::kNoRecord;
  auto emit = [&](int id, std::uint32_t record, bool bookmarks) {
    line_text.clear();
    layout_.Render(id, state.values, record, page, line_text, scratch);
    std::string_view text(line_text.data(), line_text.size());
    const BoundLayout::Line& line = layout_.LineAt(id);
    if (bookmarks) {
      if (layout_.Outline() >= 0 &&
          (!state.outline_started ||
           !layout_.SameFields(layout_.Outline(), state.outline_record, record))) {
        fmt::memory_buffer title;
        layout_.Render(layout_.Outline(), state.values, record, page, title, scratch);
        renderer.Bookmark(1, std::string_view(title.data(), title.size()));
        state.outline_record = record;
        state.outline_started = true;
      }
      if (line.group != nullptr && line.group->bookmark) {
        BoundLayout::GroupLine group = BoundLayout::Classify(*line.group, text);
        if (!group.total && !TrimLeft(text).empty()) {
          int level = group.level >= std::numeric_limits<int>::max() - group_levels_from
                          ? group.level
                          : group.level + group_levels_from;
          renderer.Bookmark(std::max(level, 1), TrimLeft(text));
        }
      }
    }
    renderer.Line(text, line.style);
  };

  for (std::size_t i = 0; i < count; ++i) {
    const Event& event = events[i];
    switch (event.kind) {
      case Event::kDropped:
        break;
      case Event::kValue:
        state.values[event.a].assign(ArenaText(arena, event.b));
        break;
      case Event::kPage: {
        if (page_open) renderer.EndPage();
        page = {static_cast<int>(event.c), run_last_number, {}};
        renderer.BeginPage({++state.ordinal, page.page, page.pages});
        page_open = true;
        header_record = event.b;
        const std::vector<int>& header = layout_.Header();
        for (std::size_t k = 0; k < header.size(); ++k) {
          if ((event.a >> k & 1u) != 0) emit(header[k], event.b, false);
        }
        break;
      }
      case Event::kContinued:
        page.group = ArenaText(arena, event.b);
        emit(layout_.Continued(), header_record, false);
        page.group = {};
        break;
      case Event::kLine:
        emit(event.a, event.b, outline_);
        break;
    }
  }
  if (page_open) renderer.EndPage();
}

// Brings the state to where Replay would leave it, without rendering, so the next piece can be
// prepared before this one is drawn. A change to how Replay updates the state must be made here
// too.
void PageModel::Advance(const Event* events, std::size_t count, const std::string& arena,
                        ReplayState& state) const {
  for (std::size_t i = 0; i < count; ++i) {
    const Event& event = events[i];
    switch (event.kind) {
      case Event::kValue:
        state.values[event.a].assign(ArenaText(arena, event.b));
        break;
      case Event::kPage:
        ++state.ordinal;
        break;
      case Event::kLine:
        // The outline's next entry compares its fields with this record's,
        // as with the record that began the entry: they read the same.
        if (outline_ && layout_.Outline() >= 0) {
          state.outline_record = event.b;
          state.outline_started = true;
        }
        break;
      case Event::kDropped:
      case Event::kContinued:
        break;
    }
  }
}

void PageModel::SubmitRun(std::size_t end) {
  // Shared copies, because EndRun cuts log_ and rebuilds arena_ while the jobs may still be
  // reading.
  auto events = std::make_shared<const std::vector<Event>>(
      log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(end));
  auto arena = std::make_shared<const std::string>(arena_);
  const int run_last_number = run_last_number_;
  // The run's pieces go to the workers together.
  std::vector<PieceWorkers::Job> jobs;
  auto submit = [&](std::size_t first, std::size_t last) {
    if (first == last) return;
    // The job gets its own copy of the state at its first event; only then does Advance move
    // replay_ past the piece.
    jobs.emplace_back([this, events, arena, first, last, run_last_number,
                       state = replay_](PageRenderer& piece) mutable {
      std::unique_ptr<BoundLayout::Scratch> scratch = TakeScratch();
      Replay(events->data() + first, last - first, *arena, run_last_number, state, piece, *scratch);
      ReturnScratch(std::move(scratch));
    });
    Advance(events->data() + first, last - first, *arena, replay_);
  };
  std::size_t first = 0;
  int pages = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if ((*events)[i].kind != Event::kPage) continue;
    // Cut only where a page begins: 100 pages make pieces of 48, 48 and 4.
    if (pages == kPagesPerPiece) {
      submit(first, i);
      first = i;
      pages = 0;
    }
    ++pages;
  }
  submit(first, end);
  workers_->Submit(std::move(jobs));
}

// Reuses a scratch that an earlier job gave back; when none is spare, a new one is made outside
// the lock.
std::unique_ptr<BoundLayout::Scratch> PageModel::TakeScratch() {
  {
    std::lock_guard<std::mutex> lock(scratch_mutex_);
    if (!spare_scratch_.empty()) {
      std::unique_ptr<BoundLayout::Scratch> scratch = std::move(spare_scratch_.back());
      spare_scratch_.pop_back();
      return scratch;
    }
  }
  return std::make_unique<BoundLayout::Scratch>();
}

void PageModel::ReturnScratch(std::unique_ptr<BoundLayout::Scratch> scratch) {
  std::lock_guard<std::mutex> lock(scratch_mutex_);
  spare_scratch_.push_back(std::move(scratch));
}

// Waiting lines must be placed before the last run ends, and its jobs submitted before the workers
// are finished; the renderer comes last, after the pages.
void PageModel::Finish() {
  Flush();
  if (run_pages_ > 0) EndRun(log_.size());
  if (workers_) workers_->Finish();
  renderer_.Finish();
}

}  // namespace runner
