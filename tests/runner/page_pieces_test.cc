// The page model handing a renderer that draws in pieces its pages, rendered
// on worker threads: the same calls, in the same order, as a renderer that
// draws in order gets, and a failure of a piece raised on the module's
// thread. Run under ThreadSanitizer too (the tsan preset).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/power_param.h"
#include "host/threads.h"
#include "runner/page_model.h"
#include "runner/page_renderer.h"
#include "runner/piece_workers.h"
#include "runner/report_definition.h"
#include "tests/runner/recording_renderer.h"
#include "tests/support/expect_error.h"

namespace runner {
namespace {

using testing_support::MessageOf;

// A grouped listing with an outline, continuation lines and the page count.
ReportDefinition Layout() {
  return ParseReportDefinition(R"json({
    "title": "LISTA",
    "main_query": "Q",
    "parameters": [],
    "shown_parameters": ["pCabecalho", "C1"],
    "page_header": ["emp {Empresa} p.{Pagina}/{Paginas}", {"text": "{C1}", "when": "C1"}],
    "continued": "{Grupo} (cont.)",
    "outline": "Empresa {Empresa}",
    "sections": {
      "8": ["      {Codigo} {Nome:<12.12} {Nascido}"],
      "9": {"lines": ["   Func {Codigo}"], "keep_with_next": true,
            "group": {"innermost": true}},
      "13": {"lines": ["{pCabecalho}"], "style": "bold",
             "group": {"indent": 3, "total_prefix": "Total ", "bookmark": true}}}
  })json",
                               "test");
}

using Recorder = ::testing_support::RecordingRenderer;

constexpr int kRecords = 20000;

class PagePiecesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_.DefineField("Empresa", host::FieldKind::kInteger);
    data_.DefineField("Codigo", host::FieldKind::kInteger);
    data_.DefineField("Nome", host::FieldKind::kText);
    data_.DefineField("Nascido", host::FieldKind::kDateTime);
    for (int r = 0; r < kRecords; ++r) {
      data_.Append();
      data_.SetInteger(0, 1 + r / 6000);
      data_.SetInteger(1, r);
      data_.SetText(2, "Nome " + std::to_string(r % 97));
      if (r % 5 != 0) data_.SetNumber(3, host::EncodeDate(1990, 1, 1) + r % 3000);
    }
  }

  // The module's calls for the listing: a company's header and page
  // restart, establishment groups, employees with their dependents, and a
  // header value that changes now and then.
  void Print(PageModel& model) {
    data_.First();
    for (int r = 0; r < kRecords; ++r, data_.Next()) {
      if (r % 6000 == 0) {
        if (r > 0) {
          Group(model, "Total empresa");
          model.OnPageEnd(true);
          model.OnPageNo(0);
        }
        Group(model, "Empresa " + std::to_string(1 + r / 6000));
      }
      if (r % 700 == 0) Group(model, "   Filial " + std::to_string(r / 700));
      if (r % 1000 == 0) model.OnSetValues("C1", r % 2000 == 0 ? "" : "col " + std::to_string(r));
      if (r % 3 == 0) model.OnPrintSection(9);
      model.OnPrintSection(8);
    }
    Group(model, "Total empresa");
    model.Finish();
  }

  void Group(PageModel& model, const std::string& text) {
    params_.SetValues("pCabecalho", text);
    model.OnSetValues("pCabecalho", text);
    model.OnPrintSection(13);
  }

  std::unique_ptr<PageModel> Make(PageRenderer& renderer) {
    return std::make_unique<PageModel>(Layout(), params_, data_, renderer, 30, "agora");
  }

  host::MemDataSet data_;
  host::TpqPowerParam params_;
};

TEST_F(PagePiecesTest, PiecesDrawnOnWorkersAddUpToTheDocumentInOrder) {
  Recorder in_order(false);
  Print(*Make(in_order));
  Recorder pieces(true);
  Print(*Make(pieces));
  if (host::WorkerThreads() > 1) {
    EXPECT_GT(pieces.pieces_added, 10);
  }
  ASSERT_GT(in_order.calls.size(), 30000u);
  EXPECT_EQ(pieces.calls, in_order.calls);
}

TEST_F(PagePiecesTest, AFailingPieceFailsTheModulesNextCallOrTheEnd) {
  // The first line in the document that fails is the one raised.
  Recorder in_order(false, "Nome 13 ");
  const std::string expected = MessageOf<host::Exception>([&] { Print(*Make(in_order)); });
  ASSERT_THAT(expected, testing::HasSubstr("cannot draw"));
  Recorder pieces(true, "Nome 13 ");
  EXPECT_EQ(MessageOf<host::Exception>([&] { Print(*Make(pieces)); }), expected);
}

TEST(PieceWorkers, AddPiecesInTheOrderTheyCameWhateverTheOrderTheyAreDrawnIn) {
  Recorder document(true);
  {
    PieceWorkers workers(document, 4);
    ASSERT_GT(workers.Threads(), 0u);
    for (int piece = 0; piece < 200; ++piece) {
      workers.Submit([piece](PageRenderer& into) {
        // Later pieces are quicker: they are drawn before earlier ones.
        for (int line = 0; line < (200 - piece) * 20; ++line) {
          if (line % 1000 == 0) into.Line("piece " + std::to_string(piece), LineStyle::kPlain);
        }
      });
    }
    workers.Finish();
  }
  std::vector<std::string> expected;
  for (int piece = 0; piece < 200; ++piece) {
    for (int line = 0; line < (200 - piece) * 20; line += 1000) {
      expected.push_back("piece " + std::to_string(piece));
    }
  }
  EXPECT_EQ(document.calls, expected);
}

TEST(PieceWorkers, BatchesQueueWholeAndAddUpInTheOrderSubmitted) {
  Recorder document(true);
  std::vector<std::string> expected;
  {
    PieceWorkers workers(document, 3);
    ASSERT_GT(workers.Threads(), 0u);
    int piece = 0;
    auto job = [](int number) {
      return [number](PageRenderer& into) {
        // Uneven pieces, so that the workers finish them out of order.
        for (int line = 0; line < (number % 7) * 300; ++line) {
          if (line % 500 == 0) into.Line("piece " + std::to_string(number), LineStyle::kPlain);
        }
        into.Line("end " + std::to_string(number), LineStyle::kPlain);
      };
    };
    // Batches far larger than the queue a single Submit waits for, an empty
    // one, and single pieces in between.
    for (int size : {40, 0, 1, 25, 3, 60}) {
      std::vector<PieceWorkers::Job> batch;
      for (int k = 0; k < size; ++k) batch.push_back(job(piece++));
      workers.Submit(std::move(batch));
      workers.Submit(job(piece++));
    }
    workers.Finish();
    for (int number = 0; number < piece; ++number) {
      for (int line = 0; line < (number % 7) * 300; line += 500) {
        expected.push_back("piece " + std::to_string(number));
      }
      expected.push_back("end " + std::to_string(number));
    }
  }
  EXPECT_EQ(document.calls, expected);
}

}  // namespace
}  // namespace runner
