/*
 * Checks the text pages that TextRenderer makes from a layout, a dataset and parameters. Each test
 * builds a renderer with a page height, plays the module's part by moving the dataset and calling
 * the On... methods, then commits the output and compares the whole file. Page breaks show in it
 * as form feeds. The renderer reads the current row and parameters while printing, so the order of
 * data_.Next(), params_.SetValues() and the print calls matters.
 */
#include "runner/text_renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/power_param.h"
#include "runner/atomic_output.h"
#include "runner/report_definition.h"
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
  // Of the header's lines, the second and third show only when Regua and C1 have a text, so most
  // tests see one header line. Codigo is set right in 4 columns; Nome is padded or cut to 6.
  // Section 12 is the spacer, and asks for 3 lines of room though it prints one.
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

class TextRendererTest : public ::testing::Test {
 protected:
  // Rows 1 to 3 belong to Empresa 1 and rows 4 to 6 to Empresa 2, so a header shows which row it
  // was made from. Row 2 has a name too long for its column, and row 3 has no date.
  void SetUp() override {
    data_.DefineField("Empresa", host::FieldKind::kInteger);
    data_.DefineField("Codigo", host::FieldKind::kInteger);
    data_.DefineField("Nome", host::FieldKind::kText);
    data_.DefineField("Nascido", host::FieldKind::kDateTime);
    for (int r = 1; r <= 6; ++r) {
      data_.Append();
      data_.SetInteger(0, r <= 3 ? 1 : 2);
      data_.SetInteger(1, r);
      data_.SetText(2, r == 2 ? "Conceição Maria" : "Ana");
      if (r != 3) data_.SetNumber(3, host::EncodeDate(2010, 1, r));
    }
    data_.First();
    params_.Add("pData").SetValue("01/02/2024");
    output_ = Output::ToFile(dir_ / "out.txt");
  }

  std::unique_ptr<TextRenderer> Make(int page_lines) {
    return std::make_unique<TextRenderer>(SmallLayout(), params_, data_, *output_, page_lines);
  }

  // Commits before reading the file, so it comes after a test's last print.
  std::string Result() {
    output_->Commit();
    return ReadFile(dir_ / "out.txt");
  }

  TempDir dir_;
  host::MemDataSet data_;
  host::TpqPowerParam params_;
  std::unique_ptr<Output> output_;
};

// Row 3 ends at the bar: a missing date prints as nothing, and the spaces that end the layout's
// line are dropped.
TEST_F(TextRendererTest, RendersSectionsUnderAPageHeader) {
  auto renderer = Make(66);
  for (int r = 0; r < 3; ++r, data_.Next()) renderer->OnPrintSection(8);
  EXPECT_EQ(Result(),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "   1 Ana   |01/01/2010\n"
            "   2 Concei|02/01/2010\n"
            "   3 Ana   |\n");
  EXPECT_EQ(renderer->Pages(), 1);
}

// The second header shows emp 2, so it is made when row 4 prints; made as soon as row 3 filled the
// page, it would show emp 1.
TEST_F(TextRendererTest, FullPagesContinueOnTheNextAfterAFormFeed) {
  auto renderer = Make(4);  // one header line shows, and three lines
  for (int r = 0; r < 6; ++r, data_.Next()) renderer->OnPrintSection(8);
  EXPECT_EQ(Result(),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "   1 Ana   |01/01/2010\n"
            "   2 Concei|02/01/2010\n"
            "   3 Ana   |\n"
            "\fLISTA 01/02/2024 p.2 emp 2\n"
            "   4 Ana   |04/01/2010\n"
            "   5 Ana   |05/01/2010\n"
            "   6 Ana   |06/01/2010\n");
  EXPECT_EQ(renderer->Pages(), 2);
}

// The header and two rows take 3 of the 4 lines, and a section is not split across pages, so both
// lines of section 13 move on.
TEST_F(TextRendererTest, ASectionThatDoesNotFitStartsTheNextPage) {
  auto renderer = Make(4);
  params_.SetValues("pCabecalho", "Grupo");
  renderer->OnPrintSection(8);
  renderer->OnPrintSection(8);
  renderer->OnPrintSection(13);  // two lines, one left on the page
  EXPECT_EQ(Result(),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "   1 Ana   |01/01/2010\n"
            "   1 Ana   |01/01/2010\n"
            "\fLISTA 01/02/2024 p.2 emp 1\n"
            "> Grupo\n"
            "  ----\n");
}

// OnPageNo(0) makes the next page number 1, and the one after it 2. The two requests in a row
// cause a single form feed.
TEST_F(TextRendererTest, APageEndRequestAndPageNumberRestart) {
  auto renderer = Make(66);
  renderer->OnPrintSection(8);
  renderer->OnPageEnd(true);
  renderer->OnPageNo(0);
  data_.Next();
  renderer->OnPrintSection(8);
  renderer->OnPageEnd(true);  // no page opens for nothing: the next section comes after
  renderer->OnPageEnd(true);
  data_.Next();
  renderer->OnPrintSection(8);
  EXPECT_EQ(Result(),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "   1 Ana   |01/01/2010\n"
            "\fLISTA 01/02/2024 p.1 emp 1\n"
            "   2 Concei|02/01/2010\n"
            "\fLISTA 01/02/2024 p.2 emp 1\n"
            "   3 Ana   |\n");
}

// The first request comes before any page is open, so no form feed precedes the first header.
TEST_F(TextRendererTest, APageEndOnAFreshPageMakesNoEmptyPage) {
  auto renderer = Make(66);
  renderer->OnPageEnd(true);
  renderer->OnPrintSection(8);
  renderer->OnPageEnd(false);  // withdrawn
  data_.Next();
  renderer->OnPrintSection(8);
  EXPECT_EQ(Result(),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "   1 Ana   |01/01/2010\n"
            "   2 Concei|02/01/2010\n");
}

// The captions and C1 are set before the first print, as the header is written when the page
// opens. A caption for an object the layout doesn't list is ignored without an error.
TEST_F(TextRendererTest, TheHeaderShowsObjectsAndShownParametersWhenSet) {
  auto renderer = Make(66);
  renderer->OnObjectCaption("Regua", "======");
  renderer->OnObjectCaption("Desconhecido", "ignored");
  params_.SetValues("C1", "Cod");
  renderer->OnPrintSection(8);
  EXPECT_EQ(Result(),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "======\n"
            "   Cod|\n"
            "   1 Ana   |01/01/2010\n");
}

TEST_F(TextRendererTest, ASpacerIsLeftOutAtTheTopOfAPage) {
  auto renderer = Make(66);
  renderer->OnPrintSection(12);
  renderer->OnPrintSection(8);
  renderer->OnPrintSection(12);
  renderer->OnPrintSection(8);
  EXPECT_EQ(Result(),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "   1 Ana   |01/01/2010\n"
            "\n"
            "   1 Ana   |01/01/2010\n");
}

// The first spacer finds 3 of the 5 lines free and prints. By the second, the header, two rows and
// a spacer take 4 lines, so a new page is due, and at its top the spacer itself is left out.
TEST_F(TextRendererTest, ASectionThatNeedsMoreRoomThanIsLeftStartsTheNextPage) {
  auto renderer = Make(5);  // one header line and four lines
  params_.SetValues("pCabecalho", "Grupo");
  renderer->OnPrintSection(8);
  renderer->OnPrintSection(12);  // needs 3 lines, 3 are left
  renderer->OnPrintSection(8);
  renderer->OnPrintSection(12);  // 2 are left
  renderer->OnPrintSection(13);
  EXPECT_EQ(Result(),
            "LISTA 01/02/2024 p.1 emp 1\n"
            "   1 Ana   |01/01/2010\n"
            "\n"
            "   1 Ana   |01/01/2010\n"
            "\fLISTA 01/02/2024 p.2 emp 1\n"
            "> Grupo\n"
            "  ----\n");
}

// The only line of section 14 depends on pCabecalho, which is unset here. With nothing to print,
// not even the header is written.
TEST_F(TextRendererTest, ASectionWhoseLinesAreAllHiddenPrintsNothing) {
  auto renderer = Make(66);
  renderer->OnPrintSection(14);
  EXPECT_EQ(Result(), "");
  EXPECT_EQ(renderer->Pages(), 0);
}

TEST_F(TextRendererTest, AnUnknownSectionIsAnError) {
  auto renderer = Make(66);
  EXPECT_EQ(MessageOf<host::Exception>([&] { renderer->OnPrintSection(11); }),
            "the layout has no section 11");
}

// The names in a layout are checked when the renderer is built, before any section prints.
TEST_F(TextRendererTest, ALayoutNameThatIsNothingIsAnError) {
  ReportDefinition definition = SmallLayout();
  definition.sections[9].lines = {{"{NomeFunc}", ""}};
  EXPECT_THAT(MessageOf<host::Exception>(
                  [&] { TextRenderer renderer(definition, params_, data_, *output_, 66); }),
              HasSubstr("section 9 shows 'NomeFunc', which is no field"));
}

TEST_F(TextRendererTest, APageMustHoldItsHeaderAndALine) {
  // The header has three lines, whether or not they all show.
  EXPECT_THROW(Make(3), host::Exception);
  // Three header lines and one more make 4, the smallest page accepted.
  EXPECT_NO_THROW(Make(4));
}

}  // namespace
}  // namespace runner
