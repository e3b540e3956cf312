// The text format: the layout's sections rendered as pages of text.
//
// A page starts with the layout's page header, rendered on the record that
// is current when the page opens; then come the printed sections' lines.
// A page holds at most `page_lines` lines, header included: a section whose
// lines do not fit starts the next page (a section longer than a whole page
// body is split), and so does a section that asks for more lines left than
// the page has ("needs"). A page end request (SetCSLIsPageEnd(true)) makes the next
// section start a new page; SetPageNo(0) makes the next page number 1. Pages
// are separated by a form feed at the start of every page but the first.
// Lines end in "\n", without trailing blanks; a blank line that would open a
// page's body is left out, since the page header already ends the page's top.
//
// Placeholders of the layout lines are bound once, when the renderer is
// made, in this order: the page values "Pagina" (page number) and "Titulo"
// (report title); layout objects (their current captions); declared and shown
// report parameters (their current values); fields of the main dataset (as
// Field::AsString gives them: dates in the short date format). A name that
// is none of these is an error before anything prints.
#ifndef RUNNER_TEXT_RENDERER_H_
#define RUNNER_TEXT_RENDERER_H_

#include <fmt/format.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runner/line_template.h"
#include "runner/report_sink.h"

namespace host {
class DataSet;
class Field;
class TpqPowerParam;
}  // namespace host

namespace runner {

class Output;
struct ReportDefinition;
struct LayoutLine;

class TextRenderer : public ReportSink {
 public:
  // Compiles and binds the layout of `definition`. Borrows `params`,
  // `dataset` and `output`, which must outlive the renderer. Raises
  // host::Exception for a layout line that does not parse or names an unknown
  // value, and for `page_lines` too small to hold the page header and a line.
  TextRenderer(const ReportDefinition& definition, const host::TpqPowerParam& params,
               const host::DataSet& dataset, Output& output, int page_lines);
  ~TextRenderer() override;

  void OnSetValues(std::string_view, std::string_view) override {}
  void OnObjectCaption(std::string_view object, std::string_view caption) override;
  // Raises host::Exception for a section the layout does not have.
  void OnPrintSection(int section) override;
  void OnPageEnd(bool page_end) override;
  void OnPageNo(int page) override;
  void OnProgress(int, int, bool) override {}

  // Pages begun so far.
  int Pages() const { return pages_; }

 private:
  struct Value {
    enum class Kind { kPage, kTitle, kObject, kParameter, kField } kind;
    const host::Field* field = nullptr;
    std::string name;  // parameter or object
  };
  struct Line {
    LineTemplate text;
    std::vector<int> values;  // per placeholder, an index into values_
    int when = -1;            // index into values_, or -1
  };
  using Lines = std::vector<Line>;
  struct Section {
    Lines lines;
    int needs = 0;
  };

  int BindValue(std::string_view name, const std::vector<std::string>& parameters,
                std::string_view where);
  std::string_view Text(int value);
  bool Printable(const Line& line);
  // Writes the line; false, writing nothing, when it renders blank and
  // `drop_blank` holds.
  bool Emit(const Line& line, bool drop_blank);
  void OpenPage();

  const host::TpqPowerParam& params_;
  const host::DataSet& dataset_;
  Output& output_;
  const int page_lines_;
  std::string title_;

  std::vector<Value> values_;
  std::map<std::string, std::string, std::less<>> captions_;
  Lines header_;
  std::map<int, Section> sections_;

  bool page_open_ = false;
  bool page_end_requested_ = false;
  int lines_on_page_ = 0;
  int header_lines_ = 0;
  int pages_ = 0;
  int page_number_ = 0;
  int next_page_number_ = 1;

  // Date texts by value, in a direct-mapped cache: a listing shows the same
  // few thousand birth dates over and over, and formatting a date is costly.
  struct DateText {
    double value = -1e300;  // no date
    std::string text;
  };
  std::vector<DateText> date_texts_;
  fmt::memory_buffer line_;
  std::string scratch_;
  std::vector<const Line*> pending_;
};

}  // namespace runner

#endif  // RUNNER_TEXT_RENDERER_H_
