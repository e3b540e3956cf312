// One run of rwprint, step by step.
//
// Execute takes a run from its options to the module's Imprimir: the
// informational options (--help, --version, --list-params), what the run
// needs of the build (PDF, PostgreSQL) and an output that is none of its
// inputs, the terminal of --ask, the module, the report definition, the
// parameters' values and their check, the progress display, the report's
// parameters, the output, the parameter dialog, the database and the main
// query, the page model with its renderer (text or PDF) or the trace, then
// the printing. Finish ends it however Execute ended: the trace's last line,
// the output kept or discarded, the message and the exit status.
//
// Every step raises on failure (host::Exception and its family, UsageError
// for what the command line got wrong); main catches and hands the ending to
// Finish. Members are destroyed in reverse order, so the module, whose code
// every other object may still use, is unloaded last.
#ifndef RUNNER_REPORT_RUN_H_
#define RUNNER_REPORT_RUN_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/mem_dataset.h"
#include "host/params.h"
#include "runner/atomic_output.h"
#include "runner/command_line.h"
#include "runner/data_source.h"
#include "runner/module_loader.h"
#include "runner/page_model.h"
#include "runner/page_model_thread.h"
#include "runner/page_renderer.h"
#include "runner/printing_report.h"
#include "runner/progress.h"
#include "runner/report_definition.h"
#include "runner/stop_request.h"
#include "runner/terminal.h"
#include "runner/timing_sink.h"
#include "runner/trace_writer.h"

namespace runner {

// How Execute ended, as main saw it.
enum class Ending {
  kPrinted,     // printed, or stopped at --stop-at
  kAborted,     // the module's silent abort: nothing matched the selection
  kFailed,      // an exception of the report, the data or the output
  kDialog,      // the parameter dialog refused a value
  kStopped,     // a stop request (Ctrl-C, SIGTERM, SIGHUP) while loading or printing
  kReaderGone,  // the reader of the output went away (rwprint | head)
};

// The exit status of a run whose reader went away. Not a failure: the reader
// had what it wanted (head), and a shell pipeline, even under pipefail, must
// not report rwprint as failed for it. Nothing more is written, not even a
// message.
inline constexpr int kReaderGoneStatus = 0;

class ReportRun {
 public:
  explicit ReportRun(Options options);
  ~ReportRun();
  ReportRun(const ReportRun&) = delete;
  ReportRun& operator=(const ReportRun&) = delete;

  // Runs the report; the exit status when an informational option was served
  // instead.
  std::optional<int> Execute();

  // Ends the run and gives the exit status: 0 printed, stopped at --stop-at
  // or nothing matched; 1 failed; 2 a dialog error; 128 + the signal (130
  // for Ctrl-C) stopped by a request, the output not committed; 0 quietly
  // when the reader went away. `message` and `param` describe a failure or a
  // dialog error. May raise on a write failure (ReaderGone included).
  int Finish(Ending ending, const std::string& message, const std::string& param);

 private:
  using Clock = std::chrono::steady_clock;
  // The phases that --timings reports.
  struct Timings {
    Clock::duration load{};
    Clock::duration print{};
    Clock::duration finish{};
    std::int64_t rows = 0;
  };

  // The steps of Execute, in order.
  int ServeVersion();
  void RequireFeatures() const;
  void RefuseOutputOverAnInput() const;
  void OpenTerminal();
  void LoadModule();
  void LoadDefinition();
  void CheckParameters();
  bool ServeInformation();
  void CheckPageSize() const;
  void SetUpProgress();
  void FillParameters();
  void OpenOutput();
  void RunDialog();
  void OpenDatabase();
  void LoadMainQuery();
  void ConnectSinks();
  void Print();
  // Finishes the page model, through its thread when it has one.
  void FinishPages();

  void DropPages();
  void EndTrace(Ending ending, const std::string& message, const std::string& param);
  std::string StoppedMessage() const;
  void ReportTimings() const;

  const Options options_;
  Timings timings_;
  std::unique_ptr<ReportModule> module_;
  std::optional<ReportDefinition> definition_;
  double today_ = 0;
  std::vector<std::string> values_;  // of the declared parameters, in order
  std::unique_ptr<Terminal> terminal_;
  StopRequest stop_request_;
  std::unique_ptr<Progress> progress_;
  std::unique_ptr<PrintingReport> report_;
  std::unique_ptr<Output> output_;
  std::unique_ptr<TraceWriter> trace_;
  std::unique_ptr<DataSource> data_source_;
  std::unique_ptr<host::TParams> main_params_;
  std::unique_ptr<host::MemDataSet> main_data_;
  std::unique_ptr<PageRenderer> page_renderer_;
  std::unique_ptr<PageModel> pages_;
  std::unique_ptr<PageModelThread> page_thread_;  // lays pages_ out, when there is one
  std::unique_ptr<TimingSink> timing_sink_;
};

// Writes "rwprint: " and `message` on stderr as one line (line breaks in the
// message become blanks).
void Complain(std::string message);

}  // namespace runner

#endif  // RUNNER_REPORT_RUN_H_
