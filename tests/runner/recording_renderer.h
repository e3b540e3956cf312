// RecordingRenderer: a page renderer for tests that keeps every call as a
// string, to compare the pages two ways of laying them out give.
#ifndef TESTS_RUNNER_RECORDING_RENDERER_H_
#define TESTS_RUNNER_RECORDING_RENDERER_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/exceptions.h"
#include "runner/page_renderer.h"

namespace testing_support {

// Every call as a string (a bold line starts with "*", a bookmark is
// "[level] title"). It draws in pieces when `pieces`, and then a Line whose
// text holds `fail_on` raises.
class RecordingRenderer : public runner::PageRenderer {
 public:
  explicit RecordingRenderer(bool pieces, std::string fail_on = {})
      : pieces_(pieces), fail_on_(std::move(fail_on)) {}

  void BeginPage(const runner::PageStart& page) override {
    calls.push_back("page " + std::to_string(page.ordinal) + ": " + std::to_string(page.number) +
                    " of " + std::to_string(page.count));
  }
  void Line(std::string_view text, runner::LineStyle style) override {
    if (!fail_on_.empty() && text.find(fail_on_) != std::string_view::npos) {
      throw host::Exception("cannot draw '" + std::string(text) + "'");
    }
    calls.push_back(std::string(style == runner::LineStyle::kBold ? "*" : "") + std::string(text));
  }
  void Bookmark(int level, std::string_view title) override {
    calls.push_back("[" + std::to_string(level) + "] " + std::string(title));
  }
  bool KeepsOutline() const override { return true; }
  void EndPage() override { calls.push_back("end page"); }
  void Finish() override { calls.push_back("finish"); }
  std::unique_ptr<runner::PageRenderer> NewPiece() override {
    if (!pieces_) return nullptr;
    return std::make_unique<RecordingRenderer>(false, fail_on_);
  }
  void AddPiece(runner::PageRenderer& piece) override {
    ++pieces_added;
    const auto& drawn = static_cast<RecordingRenderer&>(piece).calls;
    calls.insert(calls.end(), drawn.begin(), drawn.end());
  }

  std::vector<std::string> calls;
  int pieces_added = 0;

 private:
  bool pieces_;
  std::string fail_on_;
};

}  // namespace testing_support

#endif  // TESTS_RUNNER_RECORDING_RENDERER_H_
