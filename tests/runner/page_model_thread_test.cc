// The page model laid out on its own thread: the pages a renderer gets are
// the same as when the module's calls are laid out as they come, also while
// the module moves the dataset's cursor on, and failures come back to the
// module's thread with their message. Run under ThreadSanitizer too (the
// tsan preset).
#include "runner/page_model_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/power_param.h"
#include "runner/page_model.h"
#include "runner/page_renderer.h"
#include "runner/report_definition.h"
#include "tests/runner/recording_renderer.h"
#include "tests/support/expect_error.h"

namespace runner {
namespace {

using testing_support::MessageOf;

// Lines that read the record ("when" on a field, and its texts), a header
// value the module changes, group lines and the page count.
ReportDefinition Layout() {
  return ParseReportDefinition(R"json({
    "title": "LISTA",
    "main_query": "Q",
    "parameters": [],
    "shown_parameters": ["pCabecalho", "C1"],
    "page_header": ["emp {Empresa} p.{Pagina}/{Paginas}", {"text": "{C1}", "when": "C1"}],
    "continued": "{Grupo} (cont.)",
    "sections": {
      "8": ["      {Codigo} {Nome:<12.12}", {"text": "        apelido {Apelido}",
            "when": "Apelido"}],
      "13": {"lines": ["{pCabecalho}"], "group": {"indent": 3, "total_prefix": "Total "}}}
  })json",
                               "test");
}

using Recorder = ::testing_support::RecordingRenderer;

constexpr int kRecords = 30000;

class PageModelThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_.DefineField("Empresa", host::FieldKind::kInteger);
    data_.DefineField("Codigo", host::FieldKind::kInteger);
    data_.DefineField("Nome", host::FieldKind::kText);
    data_.DefineField("Apelido", host::FieldKind::kText);
    for (int r = 0; r < kRecords; ++r) {
      data_.Append();
      data_.SetInteger(0, 1 + r / 10000);
      data_.SetInteger(1, r);
      data_.SetText(2, "Nome " + std::to_string(r % 97));
      if (r % 7 == 0) data_.SetText(3, "ap " + std::to_string(r));
    }
  }

  // The module's calls, the cursor moved on right after each section.
  void Print(ReportSink& sink, const std::function<void()>& finish) {
    data_.First();
    for (int r = 0; r < kRecords; ++r, data_.Next()) {
      if (r % 10000 == 0) {
        if (r > 0) {
          Group(sink, "Total empresa");
          sink.OnPageEnd(true);
          sink.OnPageNo(0);
        }
        Group(sink, "Empresa " + std::to_string(1 + r / 10000));
      }
      if (r % 900 == 0) Group(sink, "   Filial " + std::to_string(r / 900));
      if (r % 1000 == 0) sink.OnSetValues("C1", r % 2000 == 0 ? "" : "col " + std::to_string(r));
      if (r % 500 == 0) sink.OnObjectCaption("none", "ignored");
      sink.OnProgress(r, kRecords, false);
      sink.OnPrintSection(8);
    }
    Group(sink, "Total empresa");
    finish();
  }

  void Group(ReportSink& sink, const std::string& text) {
    sink.OnSetValues("pCabecalho", text);
    sink.OnPrintSection(13);
  }

  std::unique_ptr<PageModel> Make(PageRenderer& renderer) {
    return std::make_unique<PageModel>(Layout(), params_, data_, renderer, 30, "agora");
  }

  std::vector<std::string> Direct(bool pieces) {
    Recorder renderer(pieces);
    std::unique_ptr<PageModel> model = Make(renderer);
    Print(*model, [&] { model->Finish(); });
    return renderer.calls;
  }

  host::MemDataSet data_;
  host::TpqPowerParam params_;
};

TEST_F(PageModelThreadTest, LaysOutTheSamePagesAsTheModulesOwnThread) {
  const std::vector<std::string> expected = Direct(false);
  ASSERT_GT(expected.size(), 40000u);
  for (bool pieces : {false, true}) {
    SCOPED_TRACE(pieces ? "in pieces" : "in order");
    Recorder renderer(pieces);
    std::unique_ptr<PageModel> model = Make(renderer);
    PageModelThread thread(*model, data_);
    Print(thread, [&] { thread.Finish(); });
    EXPECT_EQ(renderer.calls, expected);
  }
}

TEST_F(PageModelThreadTest, FailuresReachTheModulesThreadWithTheirMessage) {
  // A renderer's failure: raised by a later call or by Finish. A line of the
  // first numbering run fails while the module still prints; one of the
  // last run is drawn only once Finish has ended the run.
  for (const char* fail_on : {"Nome 13", " 29999 "}) {
    for (bool pieces : {false, true}) {
      SCOPED_TRACE(std::string(pieces ? "in pieces" : "in order") + ", failing on '" + fail_on +
                   "'");
      Recorder direct(pieces, fail_on);
      std::unique_ptr<PageModel> direct_model = Make(direct);
      const std::string expected = MessageOf<host::Exception>(
          [&] { Print(*direct_model, [&] { direct_model->Finish(); }); });
      ASSERT_THAT(expected, testing::HasSubstr("cannot draw"));

      Recorder renderer(pieces, fail_on);
      std::unique_ptr<PageModel> model = Make(renderer);
      PageModelThread thread(*model, data_);
      EXPECT_EQ(MessageOf<host::Exception>([&] { Print(thread, [&] { thread.Finish(); }); }),
                expected);
      // And again at every call after it.
      EXPECT_EQ(MessageOf<host::Exception>([&] { thread.OnPageEnd(false); }), expected);
    }
  }

  // A section the layout does not have: at once, as the model says it.
  Recorder renderer(false);
  std::unique_ptr<PageModel> model = Make(renderer);
  const std::string expected = MessageOf<host::Exception>([&] { model->OnPrintSection(99); });
  EXPECT_EQ(expected, "the layout has no section 99");
  PageModelThread thread(*model, data_);
  EXPECT_EQ(MessageOf<host::Exception>([&] { thread.OnPrintSection(99); }), expected);
}

TEST_F(PageModelThreadTest, AbandonedMidwayLeavesTheRendererAlone) {
  Recorder renderer(false);
  std::unique_ptr<PageModel> model = Make(renderer);
  {
    PageModelThread thread(*model, data_);
    data_.First();
    for (int r = 0; r < kRecords / 2; ++r, data_.Next()) thread.OnPrintSection(8);
    thread.Abandon();
    // The calls laid out are the renderer's, read here on the module's thread.
    EXPECT_THAT(renderer.calls, testing::Not(testing::Contains("finish")));
  }
}

}  // namespace
}  // namespace runner
