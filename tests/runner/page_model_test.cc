/*
 * Drives a PageModel with the calls a report module makes (sections, values, page ends, page
 * numbers) and checks the pages that come out. The small layout goes through a TextRenderer to a
 * file whose text is compared; the grouped one goes to a renderer that records its calls. A
 * section shows the dataset's current record, so the tests move the cursor between calls. Pages
 * are held back until their numbering run ends, which is why output is looked at only after
 * Finish, and for the file after Commit too.
 */
#include "runner/page_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/power_param.h"
#include "runner/atomic_output.h"
#include "runner/page_renderer.h"
#include "runner/report_definition.h"
#include "runner/text_renderer.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

using runner_testing::ReadFile;
using testing::HasSubstr;
using testing_support::MessageOf;
using testing_support::TempDir;

// A small layout: a two-line page header, a detail section, a two-line
// section and a spacer.
ReportDefinition SmallLayout() {
  // Two of the three header lines depend on a value, so a header shows one to three lines. Section
  // 12 is one blank line that asks for room for three. The blanks that end section 8 do not reach
  // the output, as the expected texts show.
  return ParseReportDefinition(R"({
    "title": "LISTA",
    "main_query": "Q",
    "parameters": [{"name": "pData", "default": "01/02/2024"}],
    "shown_parameters": ["pCabecalho", "C1"],
    "objects": {"Regua": ""},
    "page_header": ["{Titulo} {pData} p.{Pagina} emp {Empresa}",
                    {"text": "{Regua}", "when": "Regua"},
                    {"text": "{C1:>6}|", "when": "C1"}],
    "sections": {"8": ["{Codigo:>4} {Nome:<6.6}|{Nascido}   "],
                 "13": ["> {pCabecalho}", "  ----"],
                 "12": {"lines": [""], "needs": 3},
                 "14": [{"text": "never", "when": "pCabecalho"}]}
  })",
                               "test");
}

// A grouped listing as the report prints it: group lines in section 13
// (three blanks per level, totals beginning "Total "), the employee in
// section 9, kept with the next line, and the page count in the header.
ReportDefinition GroupedLayout() {
  // The raw string needs its json delimiter: the continuation text has a closing parenthesis
  // followed by a quote, which would end a plain raw string there.
  return ParseReportDefinition(R"json({
    "title": "LISTA",
    "main_query": "Q",
    "parameters": [],
    "shown_parameters": ["pCabecalho"],
    "page_header": ["emp {Empresa} p.{Pagina}/{Paginas} em {Impressao}"],
    "continued": "{Grupo} (cont.)",
    "outline": "Empresa {Empresa}",
    "sections": {
      "8": ["      {Codigo} {Nome}"],
      "9": {"lines": ["   Func {Codigo}"], "keep_with_next": true,
            "group": {"innermost": true}},
      "13": {"lines": ["{pCabecalho}"], "style": "bold",
             "group": {"indent": 3, "total_prefix": "Total ", "bookmark": true}}}
  })json",
                               "test");
}

// What a renderer is handed, one string per call.
class RecordingRenderer : public PageRenderer {
 public:
  // Keeps the three figures apart: ordinal is the page's place in the whole output, number is what
  // the header prints, and count is the last number of its run. The fourth page of a report may
  // thus read "page 4: 1 of 1".
  void BeginPage(const PageStart& page) override {
    calls.push_back("page " + std::to_string(page.ordinal) + ": " + std::to_string(page.number) +
                    " of " + std::to_string(page.count));
  }
  // A leading asterisk marks a bold line, so that one string holds both text and style.
  void Line(std::string_view text, LineStyle style) override {
    calls.push_back(std::string(style == LineStyle::kBold ? "*" : "") + std::string(text));
  }
  // The level goes in brackets before the title, so a bookmark cannot be taken for a printed line
  // and its place among the lines is checked too.
  void Bookmark(int level, std::string_view title) override {
    calls.push_back("[" + std::to_string(level) + "] " + std::string(title));
  }
  bool KeepsOutline() const override { return true; }
  // Leaves no trace, as the next "page" or "end" entry already shows where a page stopped.
  void EndPage() override {}
  void Finish() override { calls.push_back("end"); }

  // In the order received. Tests that run several cases on one fixture clear it before each.
  std::vector<std::string> calls;
};

class PageModelTest : public ::testing::Test {
 protected:
  // Builds six records that the expected texts rely on: 1 to 3 belong to company 1 and 4 to 6 to
  // company 2. Codigo is the record's number, which makes it easy to see which record a line was
  // printed from.
  void SetUp() override {
    data_.DefineField("Empresa", host::FieldKind::kInteger);
    data_.DefineField("Codigo", host::FieldKind::kInteger);
    data_.DefineField("Nome", host::FieldKind::kText);
    data_.DefineField("Nascido", host::FieldKind::kDateTime);
    for (int r = 1; r <= 6; ++r) {
      data_.Append();
      data_.SetInteger(0, r <= 3 ? 1 : 2);
      data_.SetInteger(1, r);
      // Record 2 has a name longer than the six columns of the small layout, which cuts it to
      // "Concei", and with letters that take more than one byte.
      data_.SetText(2, r == 2 ? "Conceição Maria" : "Ana");
      // The day is the record's number, so record 2 prints 02/01/2010, day first. Record 3 gets no
      // date and its line ends at the bar.
      if (r != 3) data_.SetNumber(3, host::EncodeDate(2010, 1, r));
    }
    // Back to record 1 after the appends, because the tests print from the first record without
    // moving there.
    data_.First();
    params_.Add("pData").SetValue("01/02/2024");
    // The output must exist before the renderer that writes to it.
    output_ = Output::ToFile(dir_ / "out.txt");
    text_ = std::make_unique<TextRenderer>(*output_);
  }

  // The page length counts header lines as well. With 66 lines no test here fills a page, so a
  // break in such a test comes from a request and not from lack of room.
  std::unique_ptr<PageModel> Make(int page_lines, const ReportDefinition& layout = SmallLayout()) {
    return std::make_unique<PageModel>(layout, params_, data_, *text_, page_lines,
                                       "01/02/2024 10:30");
  }

  // The print time is passed in as a fixed text, which the header shows as Impressao; the expected
  // headers therefore do not depend on the clock.
  std::unique_ptr<PageModel> Recording(int page_lines) {
    return std::make_unique<PageModel>(GroupedLayout(), params_, data_, recording_, page_lines,
                                       "01/02/2024 10:30");
  }

  // Ends the model's report and gives the text it wrote.
  std::string Result(PageModel& model) {
    model.Finish();
    output_->Commit();
    return ReadFile(dir_ / "out.txt");
  }

  // The module's calls for a group line: the text, then section 13.
  void Group(PageModel& model, const std::string& text) {
    params_.SetValues("pCabecalho", text);
    model.OnSetValues("pCabecalho", text);
    model.OnPrintSection(13);
  }

  TempDir dir_;
  host::MemDataSet data_;
  host::TpqPowerParam params_;
  // Declared after dir_ and before text_, so that on destruction the renderer goes first, then its
  // output, then the folder that holds the file.
  std::unique_ptr<Output> output_;
  std::unique_ptr<TextRenderer> text_;
  RecordingRenderer recording_;
};

TEST_F(PageModelTest, RendersSectionsUnderAPageHeader) {
  auto model = Make(66);
  // The cursor moves after each print, so the lines show records 1, 2 and 3.
  for (int r = 0; r < 3; ++r, data_.Next()) model->OnPrintSection(8);
  EXPECT_EQ(Result(*model),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "   1 Ana   |01/01/2010\n"
            "   2 Concei|02/01/2010\n"
            "   3 Ana   |\n");
  EXPECT_EQ(model->Pages(), 1);
}

TEST_F(PageModelTest, FullPagesContinueOnTheNextAfterAFormFeed) {
  auto model = Make(4);  // one header line shows, and three lines
  // Records 1 to 3 fill the first page, and record 4 opens the second, whose header therefore
  // shows company 2. Record 6 fills that page exactly, and no empty third page follows.
  for (int r = 0; r < 6; ++r, data_.Next()) model->OnPrintSection(8);
  EXPECT_EQ(Result(*model),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "   1 Ana   |01/01/2010\n"
            "   2 Concei|02/01/2010\n"
            "   3 Ana   |\n"
            "\fLISTA 01/02/2024 p.2 emp 2\n"
            "   4 Ana   |04/01/2010\n"
            "   5 Ana   |05/01/2010\n"
            "   6 Ana   |06/01/2010\n");
  EXPECT_EQ(model->Pages(), 2);
}

TEST_F(PageModelTest, ASectionThatDoesNotFitStartsTheNextPage) {
  auto model = Make(4);
  params_.SetValues("pCabecalho", "Grupo");
  model->OnSetValues("pCabecalho", "Grupo");
  // The cursor stays on record 1, so the same line prints twice. The header and these two take
  // three of the four lines.
  model->OnPrintSection(8);
  model->OnPrintSection(8);
  model->OnPrintSection(13);  // two lines, one left on the page
  // A section is not split: both lines of section 13 move on, and the line left free on page 1 is
  // not padded out. The form feed starts the second page instead of ending the first.
  EXPECT_EQ(Result(*model),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "   1 Ana   |01/01/2010\n"
            "   1 Ana   |01/01/2010\n"
            "\fLISTA 01/02/2024 p.2 emp 1\n"
            "> Grupo\n"
            "  ----\n");
}

TEST_F(PageModelTest, APageEndRequestAndPageNumberRestart) {
  auto model = Make(66);
  model->OnPrintSection(8);
  model->OnPageEnd(true);
  // The number given is the one before the next page's: after 0 the next page is 1, and the page
  // after it 2.
  model->OnPageNo(0);
  data_.Next();
  model->OnPrintSection(8);
  // A page end only marks a wish that the next section carries out. Two requests in a row
  // therefore still give one break, and record 3 stands on the very next page.
  model->OnPageEnd(true);  // no page opens for nothing: the next section comes after
  model->OnPageEnd(true);
  data_.Next();
  model->OnPrintSection(8);
  EXPECT_EQ(Result(*model),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "   1 Ana   |01/01/2010\n"
            "\fLISTA 01/02/2024 p.1 emp 1\n"
            "   2 Concei|02/01/2010\n"
            "\fLISTA 01/02/2024 p.2 emp 1\n"
            "   3 Ana   |\n");
}

TEST_F(PageModelTest, APageEndOnAFreshPageMakesNoEmptyPage) {
  auto model = Make(66);
  // Nothing has printed yet, so there is no page to end. Were the request acted on, the output
  // would begin with an empty page or the count would be off by one.
  model->OnPageEnd(true);
  model->OnPrintSection(8);
  model->OnPageEnd(false);  // withdrawn
  data_.Next();
  model->OnPrintSection(8);
  EXPECT_EQ(Result(*model),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "   1 Ana   |01/01/2010\n"
            "   2 Concei|02/01/2010\n");
}

TEST_F(PageModelTest, TheHeaderShowsObjectsAndShownParametersWhenSet) {
  auto model = Make(66);
  // These calls come before the first section because that section opens the page, and its header
  // shows the values set by then.
  model->OnObjectCaption("Regua", "======");
  // The layout has no object of this name. The module may caption more objects than a layout uses,
  // so the call is passed over without an error.
  model->OnObjectCaption("Desconhecido", "ignored");
  // The header line for C1 shows only once the parameter has a value, right-aligned in six
  // columns: three blanks and "Cod".
  params_.SetValues("C1", "Cod");
  model->OnSetValues("C1", "Cod");
  model->OnPrintSection(8);
  EXPECT_EQ(Result(*model),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "======\n"
            "   Cod|\n"
            "   1 Ana   |01/01/2010\n");
}

TEST_F(PageModelTest, LinesShowTheValuesTheyHadWhenTheyPrinted) {
  // Pages are drawn when the numbering run ends, long after the module has
  // changed the values: each line keeps its own.
  auto model = Make(66);
  // The loop leaves the parameter at "dois". If lines read their values only when the page is
  // drawn, both groups would print "> dois".
  for (const char* text : {"um", "dois"}) {
    params_.SetValues("pCabecalho", text);
    model->OnSetValues("pCabecalho", text);
    model->OnPrintSection(13);
    model->OnPrintSection(8);
    data_.Next();
  }
  EXPECT_EQ(Result(*model),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "> um\n"
            "  ----\n"
            "   1 Ana   |01/01/2010\n"
            "> dois\n"
            "  ----\n"
            "   2 Concei|02/01/2010\n");
}

TEST_F(PageModelTest, ASpacerIsLeftOutAtTheTopOfAPage) {
  auto model = Make(66);
  // The first spacer comes before anything else on the page and vanishes; the one between the two
  // detail lines prints as a blank line. Both details show record 1, as the cursor does not move.
  model->OnPrintSection(12);
  model->OnPrintSection(8);
  model->OnPrintSection(12);
  model->OnPrintSection(8);
  EXPECT_EQ(Result(*model),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "   1 Ana   |01/01/2010\n"
            "\n"
            "   1 Ana   |01/01/2010\n");
}

TEST_F(PageModelTest, ASectionThatNeedsMoreRoomThanIsLeftStartsTheNextPage) {
  auto model = Make(5);  // one header line and four lines
  params_.SetValues("pCabecalho", "Grupo");
  model->OnSetValues("pCabecalho", "Grupo");
  model->OnPrintSection(8);
  // The need is a test of the room and not the room taken: three lines must be free, but the
  // spacer uses one.
  model->OnPrintSection(12);  // needs 3 lines, 3 are left
  model->OnPrintSection(8);
  model->OnPrintSection(12);  // 2 are left
  // The spacer before this could not stay on page 1, and at the top of page 2 it is left out, so
  // the group text follows the header directly.
  model->OnPrintSection(13);
  EXPECT_EQ(Result(*model),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "   1 Ana   |01/01/2010\n"
            "\n"
            "   1 Ana   |01/01/2010\n"
            "\fLISTA 01/02/2024 p.2 emp 1\n"
            "> Grupo\n"
            "  ----\n");
}

TEST_F(PageModelTest, ASectionWhoseLinesAreAllHiddenPrintsNothing) {
  auto model = Make(66);
  // Section 14 has one line, shown only when pCabecalho is set, and it is not set here. A section
  // with nothing to show must not open a page either, or the file would hold a lone header.
  model->OnPrintSection(14);
  EXPECT_EQ(Result(*model), "");
  EXPECT_EQ(model->Pages(), 0);
}

TEST_F(PageModelTest, AnUnknownSectionIsAnError) {
  auto model = Make(66);
  // The model is built without complaint; the error comes when the module asks for the section.
  // The small layout has sections 8, 12, 13 and 14.
  EXPECT_EQ(MessageOf<host::Exception>([&] { model->OnPrintSection(11); }),
            "the layout has no section 11");
}

TEST_F(PageModelTest, ALayoutNameThatIsNothingIsAnError) {
  // The layout is changed after parsing, so this check is the model's own. It runs while the model
  // is built, before a section prints, and names both the section and the unknown name.
  ReportDefinition definition = SmallLayout();
  definition.sections[9].lines = {{"{NomeFunc}", "", std::nullopt}};
  EXPECT_THAT(MessageOf<host::Exception>([&] { Make(66, definition); }),
              HasSubstr("section 9 shows 'NomeFunc', which is no field"));
}

TEST_F(PageModelTest, APageMustHoldItsHeaderAndALine) {
  // The header has three lines, whether or not they all show.
  EXPECT_THROW(Make(3), host::Exception);
  // Three header lines and one more make four. The check takes the header at its longest, while
  // filling a page counts only the header lines that show, so a page of four can still hold three
  // details.
  EXPECT_NO_THROW(Make(4));
}

// --- Page counts: "Paginas" is the last page number of the page's run. ---

// Prints record `r` (1-based) of the fixture as a detail line.
void Detail(PageModel& model, host::MemDataSet& data, int r) {
  data.First();
  for (int k = 1; k < r; ++k) data.Next();
  model.OnPrintSection(8);
}

std::vector<std::string> Headers(const std::vector<std::string>& calls) {
  std::vector<std::string> headers;
  for (const std::string& call : calls) {
    // An rfind limited to position 0 is a test for the prefix. Detail lines begin with blanks and
    // bookmarks with a bracket, so only header lines match.
    if (call.rfind("emp ", 0) == 0) headers.push_back(call);
  }
  return headers;
}

TEST_F(PageModelTest, ThePageCountIsThatOfTheNumberingRun) {
  struct Case {
    std::string name;
    // The module's calls after each detail line r (1 to 6), by r.
    std::map<int, std::vector<std::string>> after;
    int stop_after;  // the module stops after this row
    std::vector<std::string> headers;
  };
  // Two header lines of four: two detail lines a page.
  const std::vector<Case> cases = {
      {"a restart with a page end, each company its own run",
       {{3, {"end", "restart"}}},
       6,
       {"emp 1 p.1/2 em 01/02/2024 10:30", "emp 1 p.2/2 em 01/02/2024 10:30",
        "emp 2 p.1/2 em 01/02/2024 10:30", "emp 2 p.2/2 em 01/02/2024 10:30"}},
      {"a restart in the middle of a page: the page ends its run",
       {{3, {"restart"}}},
       6,
       {"emp 1 p.1/2 em 01/02/2024 10:30", "emp 1 p.2/2 em 01/02/2024 10:30",
        "emp 2 p.1/1 em 01/02/2024 10:30"}},
      {"runs of one page",
       {{2, {"end", "restart"}}, {4, {"end", "restart"}}},
       6,
       {"emp 1 p.1/1 em 01/02/2024 10:30", "emp 1 p.1/1 em 01/02/2024 10:30",
        "emp 2 p.1/1 em 01/02/2024 10:30"}},
      {"a stop: the last run holds the pages printed",
       {{3, {"end", "restart"}}},
       4,
       {"emp 1 p.1/2 em 01/02/2024 10:30", "emp 1 p.2/2 em 01/02/2024 10:30",
        "emp 2 p.1/1 em 01/02/2024 10:30"}},
      {"a restart at 5: pages 6 and 7",
       {{3, {"end", "restart 5"}}},
       6,
       {"emp 1 p.1/2 em 01/02/2024 10:30", "emp 1 p.2/2 em 01/02/2024 10:30",
        "emp 2 p.6/7 em 01/02/2024 10:30", "emp 2 p.7/7 em 01/02/2024 10:30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder belongs to the fixture and would still hold the calls of the case before.
    recording_.calls.clear();
    // Three lines less one for the header leave two details a page, so six rows without a break
    // take three pages.
    auto model = Recording(3);
    for (int r = 1; r <= c.stop_after; ++r) {
      Detail(*model, data_, r);
      auto it = c.after.find(r);
      if (it == c.after.end()) continue;
      for (const std::string& call : it->second) {
        if (call == "end") model->OnPageEnd(true);
        if (call.rfind("restart", 0) == 0) {
          // The number starts at offset 8, after "restart" and its blank. A bare "restart" has
          // none and stands for 0.
          model->OnPageNo(call == "restart" ? 0 : std::stoi(call.substr(8)));
        }
      }
    }
    model->Finish();
    EXPECT_EQ(Headers(recording_.calls), c.headers);
  }
}

// --- Groups: the page header's company, keep-with-next, continuations. ---

TEST_F(PageModelTest, APageThatBeginsWithTotalsIsHeadedByTheirGroup) {
  auto model = Recording(4);  // a header line and three lines
  model->OnPrintSection(9);
  model->OnPrintSection(8);
  // One line is still free on page 1, but a group header does not stay at the foot without a line
  // of its group, so it opens page 2. With records 2 and 3 it fills that page.
  Group(*model, "   Filial: 1");
  Detail(*model, data_, 2);
  Detail(*model, data_, 3);
  // The module has moved on to record 4, of company 2, when the totals of
  // company 1 print.
  data_.Next();
  // After its blanks the text begins with the total prefix, so it closes a group instead of
  // opening one: it prints bold, with no bookmark. The page it opens is headed by company 1,
  // though the current record is already of company 2.
  Group(*model, "   Total da Filial: 1");
  Group(*model, "Total da Empresa: 1");
  model->OnPageEnd(true);
  // Ends the run of three pages, which can now show 3 as their count. The next page counts as 1 of
  // 1 and gets a new company bookmark.
  model->OnPageNo(0);
  model->OnPrintSection(9);
  model->OnPrintSection(8);
  model->Finish();
  EXPECT_EQ(recording_.calls, (std::vector<std::string>{"page 1: 1 of 3",
                                                        "emp 1 p.1/3 em 01/02/2024 10:30",
                                                        "[1] Empresa 1",
                                                        "   Func 1",
                                                        "      1 Ana",
                                                        "page 2: 2 of 3",
                                                        "emp 1 p.2/3 em 01/02/2024 10:30",
                                                        "[2] Filial: 1",
                                                        "*   Filial: 1",
                                                        "      2 Conceição Maria",
                                                        "      3 Ana",
                                                        "page 3: 3 of 3",
                                                        "emp 1 p.3/3 em 01/02/2024 10:30",
                                                        "*   Total da Filial: 1",
                                                        "*Total da Empresa: 1",
                                                        "page 4: 1 of 1",
                                                        "emp 2 p.1/1 em 01/02/2024 10:30",
                                                        "[1] Empresa 2",
                                                        "   Func 4",
                                                        "      4 Ana",
                                                        "end"}));
}

TEST_F(PageModelTest, AnEmployeeLineKeepsWithItsFirstDependent) {
  auto model = Recording(4);
  Detail(*model, data_, 1);
  Detail(*model, data_, 2);
  // Detail left the cursor on record 2, so this moves to record 3, a new employee.
  data_.Next();
  model->OnPrintSection(9);  // the page's last line, with no room for its dependent
  // The employee line and this one need two lines and one is left, so both go to page 2. The
  // employee begins there, so no continuation line comes before it.
  model->OnPrintSection(8);
  model->Finish();
  EXPECT_EQ(recording_.calls,
            (std::vector<std::string>{"page 1: 1 of 2", "emp 1 p.1/2 em 01/02/2024 10:30",
                                      "[1] Empresa 1", "      1 Ana", "      2 Conceição Maria",
                                      "page 2: 2 of 2", "emp 1 p.2/2 em 01/02/2024 10:30",
                                      "   Func 3", "      3 Ana", "end"}));
}

// Two headers open together after an employee's last dependent; the rows
// differ in the page's length.
TEST_F(PageModelTest, HeadersThatOpenTogetherGoWithTheirFirstLines) {
  struct Case {
    const char* name;
    int page_lines;
    std::vector<std::string> calls;
  };
  // Both cases print the same four lines after the first employee: two group headers, the employee
  // and the dependent. At five lines a page, two are left and the next page holds four, so all
  // four move. At four lines a page, one is left and a new page holds three: the outer header
  // takes the free line and the other three fill page 2, with no room for a continuation of
  // Filial.
  const std::vector<Case> cases = {
      {"two lines left: neither header stays at the foot without its employee",
       5,
       {"page 1: 1 of 2", "emp 1 p.1/2 em 01/02/2024 10:30", "[1] Empresa 1", "   Func 1",
        "      1 Ana", "page 2: 2 of 2", "emp 1 p.2/2 em 01/02/2024 10:30", "[2] Filial: 2",
        "*   Filial: 2", "[3] Unidade: 2.01", "*      Unidade: 2.01", "   Func 2",
        "      2 Conceição Maria", "end"}},
      {"a page of three lines cannot hold all four: the outer header goes first",
       4,
       {"page 1: 1 of 2", "emp 1 p.1/2 em 01/02/2024 10:30", "[1] Empresa 1", "   Func 1",
        "      1 Ana", "[2] Filial: 2", "*   Filial: 2", "page 2: 2 of 2",
        "emp 1 p.2/2 em 01/02/2024 10:30", "[3] Unidade: 2.01", "*      Unidade: 2.01", "   Func 2",
        "      2 Conceição Maria", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recording_.calls.clear();
    // The case before left the cursor on record 2.
    data_.First();
    auto model = Recording(c.page_lines);
    model->OnPrintSection(9);
    model->OnPrintSection(8);
    data_.Next();
    Group(*model, "   Filial: 2");
    Group(*model, "      Unidade: 2.01");
    model->OnPrintSection(9);
    model->OnPrintSection(8);
    model->Finish();
    EXPECT_EQ(recording_.calls, c.calls);
  }
}

TEST_F(PageModelTest, APageThatContinuesGroupsNamesThemUnderItsHeader) {
  auto model = Recording(5);  // a header line and four lines
  // The two headers, the employee and the first dependent fill the four lines of page 1 exactly,
  // so the next dependent must open page 2.
  Group(*model, "   Filial: 1");
  Group(*model, "      Unidade: 1.01");
  model->OnPrintSection(9);
  model->OnPrintSection(8);
  data_.Next();
  model->OnPrintSection(8);  // page 2: three groups open
  // The same employee goes on, as section 9 is not printed again. The continuation still reads
  // "Func 1" with the cursor on record 2 and then 3: it repeats the line as it was printed. Three
  // continuation lines leave room for one dependent on each of these pages.
  data_.Next();
  model->OnPrintSection(8);
  Group(*model, "      Total da Unidade: 1.01");  // the unit's own total does not name it
  Group(*model, "      Unidade: 1.02");           // no room for its employee: to page 5
  // On page 4 the Filial continuation and the total leave two lines, while the new header,
  // employee and dependent need three. They move to page 5, where they fill the page below the one
  // continuation. The cursor is still on record 3, hence "Func 3".
  model->OnPrintSection(9);
  model->OnPrintSection(8);
  model->Finish();
  EXPECT_EQ(recording_.calls, (std::vector<std::string>{"page 1: 1 of 5",
                                                        "emp 1 p.1/5 em 01/02/2024 10:30",
                                                        "[1] Empresa 1",
                                                        "[2] Filial: 1",
                                                        "*   Filial: 1",
                                                        "[3] Unidade: 1.01",
                                                        "*      Unidade: 1.01",
                                                        "   Func 1",
                                                        "      1 Ana",
                                                        "page 2: 2 of 5",
                                                        "emp 1 p.2/5 em 01/02/2024 10:30",
                                                        "   Filial: 1 (cont.)",
                                                        "      Unidade: 1.01 (cont.)",
                                                        "   Func 1 (cont.)",
                                                        "      2 Conceição Maria",
                                                        "page 3: 3 of 5",
                                                        "emp 1 p.3/5 em 01/02/2024 10:30",
                                                        "   Filial: 1 (cont.)",
                                                        "      Unidade: 1.01 (cont.)",
                                                        "   Func 1 (cont.)",
                                                        "      3 Ana",
                                                        "page 4: 4 of 5",
                                                        "emp 1 p.4/5 em 01/02/2024 10:30",
                                                        "   Filial: 1 (cont.)",
                                                        "*      Total da Unidade: 1.01",
                                                        "page 5: 5 of 5",
                                                        "emp 1 p.5/5 em 01/02/2024 10:30",
                                                        "   Filial: 1 (cont.)",
                                                        "[3] Unidade: 1.02",
                                                        "*      Unidade: 1.02",
                                                        "   Func 3",
                                                        "      3 Ana",
                                                        "end"}));
}

TEST_F(PageModelTest, ContinuationLinesLeaveRoomForWhatOpensThePage) {
  auto model = Recording(3);  // a header line and two lines
  // Two headers, an employee and a dependent make four lines, more than a page of two can hold, so
  // they cannot all stay together. The headers fill page 1.
  Group(*model, "   Filial: 1");
  Group(*model, "      Unidade: 1.01");
  model->OnPrintSection(9);  // with its dependent, all the room of the next page
  model->OnPrintSection(8);
  model->Finish();
  // The employee and the dependent take both lines of page 2. Naming the two open groups there
  // would part them, so the continuation lines are dropped and the page has none, although Filial
  // and Unidade are still open.
  EXPECT_EQ(
      recording_.calls,
      (std::vector<std::string>{
          "page 1: 1 of 2", "emp 1 p.1/2 em 01/02/2024 10:30", "[1] Empresa 1", "[2] Filial: 1",
          "*   Filial: 1", "[3] Unidade: 1.01", "*      Unidade: 1.01", "page 2: 2 of 2",
          "emp 1 p.2/2 em 01/02/2024 10:30", "   Func 1", "      1 Ana", "end"}));
}

}  // namespace
}  // namespace runner
