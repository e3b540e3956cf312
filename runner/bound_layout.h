// A report definition's lines compiled and bound to the values they show,
// rendered on any record of the main dataset, now or later.
//
// Placeholders are bound once, when the layout is made, in this order: the
// page values "Pagina" (the page number), "Paginas" (the last page number of
// the page's numbering run), "Titulo" (the report's title), "Impressao" (the
// date and time of the printing) and "Grupo" (the open group that a
// continuation line names); layout objects; declared and shown report
// parameters; fields of the main dataset. A name that is none of these is an
// error before anything prints.
//
// The values the module may change (parameters and object captions) are
// read from a Values state that the caller keeps and updates, so that a line
// can be rendered after the module has moved on, with the values it had when
// it printed. Fields are read from a stored record by its number, never from
// the dataset's current record, for the same reason.
#ifndef RUNNER_BOUND_LAYOUT_H_
#define RUNNER_BOUND_LAYOUT_H_

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/dataset.h"
#include "host/text.h"
#include "runner/line_template.h"
#include "runner/report_definition.h"

namespace host {
class MemDataSet;
class TpqPowerParam;
}  // namespace host

namespace runner {

// What a line shows besides the data and the report's values.
struct PageValues {
  int page = 0;            // Pagina
  int pages = 0;           // Paginas
  std::string_view group;  // Grupo
};

class BoundLayout {
 public:
  struct Line {
    LineTemplate text;
    std::vector<int> values;  // per placeholder, an index into the bound values
    int when = -1;            // a bound value, or -1
    LineStyle style = LineStyle::kPlain;
    // Only blanks, whatever the values: left out where it would open a
    // page's body, since the page header already ends the page's top.
    bool spacer = false;
    // The group of the line's section, if it has one.
    const GroupDefinition* group = nullptr;
  };
  struct Section {
    std::vector<int> lines;  // line ids
    int needs = 0;
    bool keep_with_next = false;
    std::optional<GroupDefinition> group;
  };
  // The texts of the values the module may change, by slot.
  using Values = std::vector<std::string>;

  // Borrows `params` (read once, here) and `dataset`, which must outlive
  // the layout. Raises host::Exception for a line that does not parse or
  // names an unknown value, and for a page header of more than 16 lines.
  BoundLayout(const ReportDefinition& definition, const host::TpqPowerParam& params,
              const host::MemDataSet& dataset, std::string print_time);
  ~BoundLayout();

  static constexpr int kMaxHeaderLines = 16;

  const Line& LineAt(int id) const { return lines_[static_cast<std::size_t>(id)]; }
  // Null for a section the layout does not have.
  const Section* FindSection(int number) const;
  const std::vector<int>& Header() const { return header_; }
  // Line ids; -1 when the layout has none.
  int Continued() const { return continued_; }
  int Outline() const { return outline_; }

  // The values as they stand when the layout is made.
  const Values& InitialValues() const { return initial_; }
  // The slot of a parameter the layout shows (names ignore the case of a to
  // z), or of an object; -1 when the layout does not show it.
  int ParameterSlot(std::string_view name) const;
  int ObjectSlot(std::string_view name) const;

  // The record the dataset stands on now (host::MemDataSet::kNoRecord for none).
  std::uint32_t CurrentRecord() const;

  // What rendering keeps from one line to the next: texts of numbers and
  // dates. One per thread that renders; the layout itself is only read, so
  // several threads may render its lines at once, each with its own.
  class Scratch {
   public:
    Scratch();

   private:
    friend class BoundLayout;
    // Date texts by value, in a direct-mapped cache: a listing shows the
    // same few thousand birth dates over and over, and formatting a date is
    // costly.
    struct DateText {
      double value = -1e300;  // no date
      std::string text;
    };
    std::vector<DateText> date_texts_;
    std::string text_;
  };

  // Whether line `id` prints ("when" is not empty), and its text appended to
  // `out`, trailing blanks removed; with the layout's own scratch (on one
  // thread only) or the caller's.
  bool Printable(int id, const Values& values, std::uint32_t record, const PageValues& page) {
    return Printable(id, values, record, page, scratch_);
  }
  void Render(int id, const Values& values, std::uint32_t record, const PageValues& page,
              fmt::memory_buffer& out) {
    Render(id, values, record, page, out, scratch_);
  }
  bool Printable(int id, const Values& values, std::uint32_t record, const PageValues& page,
                 Scratch& scratch) const;
  void Render(int id, const Values& values, std::uint32_t record, const PageValues& page,
              fmt::memory_buffer& out, Scratch& scratch) const;

  // What a group line of `text` is: its level and whether it is a total.
  struct GroupLine {
    int level;
    bool total;
  };
  static GroupLine Classify(const GroupDefinition& group, std::string_view text);

  // Whether the fields that `id` shows read the same on both records.
  bool SameFields(int id, std::uint32_t a, std::uint32_t b) const;

 private:
  struct Value {
    enum class Kind { kPage, kPages, kTitle, kPrintTime, kGroup, kChangeable, kField } kind;
    int index = 0;  // slot of a changeable value, or field position
    host::FieldKind field_kind = host::FieldKind::kText;
  };

  int Bind(std::string_view name, std::string_view where);
  int Compile(const LayoutLine& layout, LineStyle style, std::string_view where);
  std::string_view Text(int value, const Values& values, std::uint32_t record,
                        const PageValues& page, Scratch& scratch) const;

  const host::MemDataSet& dataset_;
  std::string title_;
  std::string print_time_;
  std::vector<std::string> declared_;  // parameters the layout may show

  std::vector<Value> values_;
  std::vector<Line> lines_;
  std::vector<int> header_;
  std::map<int, Section> sections_;
  int continued_ = -1;
  int outline_ = -1;

  Values initial_;
  std::unordered_map<std::string, int, host::TextHashIgnoreCase, host::TextEqualIgnoreCase>
      parameter_slots_;
  std::map<std::string, int, std::less<>> object_slots_;

  Scratch scratch_;
};

}  // namespace runner

#endif  // RUNNER_BOUND_LAYOUT_H_
