// rwprint: prints a report through a report module loaded at run time.
//
// The run, in order: options; the module (dlopen); the report definition and
// its parameters; the output; the parameter dialog; the database and the main
// query; then the module's Imprimir, with the text renderer or the trace as
// the running report's output. Every failure is an exception, caught here
// only, and mapped to a message and an exit status:
//
//   printed, stopped by the user, silent abort (nothing matched)   0
//   an exception of the report, the data or the output             1
//   a usage error or a parameter dialog error                      2
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/base_dll.h"
#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/params.h"
#include "host/stored_query.h"
#include "runner/atomic_output.h"
#include "runner/bundled_files.h"
#include "runner/command_line.h"
#include "runner/module_loader.h"
#include "runner/page_model.h"
#include "runner/page_renderers.h"
#include "runner/parameter_dialog.h"
#include "runner/printing_report.h"
#include "runner/progress.h"
#include "runner/query_catalog.h"
#include "runner/report_definition.h"
#include "runner/sqlite_database.h"
#include "runner/sqlite_query_service.h"
#include "runner/timing_sink.h"
#include "runner/trace_writer.h"

namespace runner {
namespace {

// Everything a run holds. Members are destroyed in reverse order, so the
// module, whose code every other object may still use, is unloaded last.
using Clock = std::chrono::steady_clock;

// The phases that --timings reports.
struct Timings {
  Clock::duration load{};
  Clock::duration print{};
  Clock::duration finish{};
  std::int64_t rows = 0;
};

struct Run {
  Options options;
  Timings timings;
  std::unique_ptr<ReportModule> module;
  InterruptHandler interrupts;
  std::unique_ptr<Progress> progress;
  std::unique_ptr<PrintingReport> report;
  std::unique_ptr<Output> output;
  std::unique_ptr<TraceWriter> trace;
  std::optional<Database> database;
  std::unique_ptr<QueryCatalog> catalog;
  std::unique_ptr<SqliteQueryService> service;
  std::unique_ptr<host::TParams> main_params;
  std::unique_ptr<host::MemDataSet> main_data;
  std::unique_ptr<PageRenderer> page_renderer;
  std::unique_ptr<PageModel> pages;
  std::unique_ptr<TimingSink> timing_sink;
};

enum class Ending { kPrinted, kAborted, kFailed, kDialog };

// Adds the time of its own life to `total`, however the scope is left.
class Stopwatch {
 public:
  explicit Stopwatch(Clock::duration& total) : total_(total), start_(Clock::now()) {}
  ~Stopwatch() { total_ += Clock::now() - start_; }
  Stopwatch(const Stopwatch&) = delete;
  Stopwatch& operator=(const Stopwatch&) = delete;

 private:
  Clock::duration& total_;
  Clock::time_point start_;
};

void Complain(std::string message) {
  // One line, whatever the message holds.
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  message = "rwprint: " + message + "\n";
  ssize_t ignored = ::write(STDERR_FILENO, message.data(), message.size());
  static_cast<void>(ignored);
}

void PrintToStandardOutput(const std::string& text) {
  std::unique_ptr<Output> output = Output::StandardOutput();
  output->Write(text);
  output->Commit();
}

host::TDateTime Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return host::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::filesystem::path PathOr(
    const std::string& given,
    std::vector<std::filesystem::path> (*candidates)(const std::filesystem::path&),
    const std::string& what, const std::string& option) {
  if (!given.empty()) return given;
  return FindBundled(candidates(ExecutableFolder()), what, option);
}

std::string DeclaredNames(const ReportDefinition& definition) {
  std::string names;
  for (const ParameterDefinition& parameter : definition.parameters) {
    if (!names.empty()) names += ", ";
    names += parameter.name;
  }
  return names;
}

// Runs the report; false when an informational option (--help, --version,
// --list-params) was served instead.
bool Execute(Run& run) {
  const Options& options = run.options;
  if (options.show_help) {
    PrintToStandardOutput(HelpText());
    return false;
  }
  run.module = std::make_unique<ReportModule>(PathOr(
      options.module_path, ModuleCandidates, "report module " + ModuleFileName(), "--module"));
  if (options.show_version) {
    PrintToStandardOutput(run.module->ReportClass().Versao() + "\n");
    return false;
  }

  const ReportDefinition definition = LoadReportDefinition(
      PathOr(options.layout_path, LayoutCandidates, "report definition", "--layout"));
  const host::TDateTime today = Today();
  if (options.list_params) {
    std::string text;
    for (const ParameterDefinition& parameter : definition.parameters) {
      text +=
          parameter.name + "=" + DefaultText(parameter, today) + "\t" + parameter.caption + "\n";
    }
    PrintToStandardOutput(text);
    return false;
  }

  if (options.format != OutputFormat::kTrace &&
      options.page_lines <= static_cast<int>(definition.page_header.size())) {
    throw UsageError("--page-lines " + std::to_string(options.page_lines) +
                     " leaves no room under the page header of " +
                     std::to_string(definition.page_header.size()) + " lines");
  }

  // A bar drawn between the lines of a report shown on the same terminal
  // would garble it: the bar shows only when the report goes elsewhere.
  const bool report_on_terminal =
      (options.output_path.empty() || options.output_path == "/dev/stdout") &&
      ::isatty(STDOUT_FILENO);
  run.progress = std::make_unique<Progress>(
      !options.quiet && ::isatty(STDERR_FILENO) && !report_on_terminal, options.stop_at);
  run.report = std::make_unique<PrintingReport>(*run.progress);
  host::TpqPowerParam& params = run.report->GetParams();
  std::vector<std::string> declared;
  for (const ParameterDefinition& parameter : definition.parameters) {
    params.Add(parameter.name).SetValue(DefaultText(parameter, today));
    declared.push_back(parameter.name);
  }
  for (const ParamAssignment& assignment : options.params) {
    host::TpqParamItem* item = params.Param(assignment.name);
    if (item == nullptr) {
      throw UsageError("the report has no parameter '" + assignment.name + "' (it declares " +
                       DeclaredNames(definition) + ")");
    }
    item->SetValue(assignment.value);
  }

  if (options.format == OutputFormat::kPdf && report_on_terminal) {
    throw UsageError("a PDF is not for a terminal: name a file with --output, or redirect");
  }
  run.output =
      options.output_path.empty() ? Output::StandardOutput() : Output::ToFile(options.output_path);
  if (options.format == OutputFormat::kTrace)
    run.trace = std::make_unique<TraceWriter>(*run.output);

  if (!options.no_dialog) RunParameterDialog(run.module->ReportClass(), *run.report, declared);

  run.database = Database::OpenReadOnly(
      PathOr(options.database_path, DatabaseCandidates, "demo database", "--db"));
  run.catalog = std::make_unique<QueryCatalog>(
      PathOr(options.queries_path, CatalogCandidates, "query catalog", "--queries"));
  run.service = std::make_unique<SqliteQueryService>(*run.database, *run.catalog);

  // The main query may use the report's parameters (":pDataEmissao", ...).
  run.main_params = std::make_unique<host::TParams>();
  for (const std::string& name : declared) {
    run.main_params->CreateParam(host::FieldKind::kText, name, host::ParamType::kInput)
        .SetAsString(params.GetValues(name));
  }
  {
    Stopwatch load(run.timings.load);
    InterruptHandler::InterruptibleQueries interruptible(run.database->Handle());
    run.main_data = run.service->Load(definition.main_query, run.main_params.get(),
                                      [&run, &definition](std::int64_t rows) {
                                        run.progress->Loading(definition.main_query, rows);
                                      });
  }
  run.progress->Loaded(definition.main_query, run.main_data->StoredRecordCount());
  run.report->SetMainDataSet(run.main_data.get());

  if (run.trace) {
    run.trace->SetMainDataSet(run.main_data.get());
    run.service->SetListener(run.trace.get());
    run.report->SetSink(run.trace.get());
  } else {
    const PrintTime printed = PrintTimeNow();
    run.page_renderer = MakePageRenderer(options, definition, params, printed, *run.output);
    run.pages = std::make_unique<PageModel>(definition, params, *run.main_data, *run.page_renderer,
                                            options.page_lines, PrintTimeText(printed));
    run.report->SetSink(run.pages.get());
  }

  if (options.timings) {
    run.timing_sink =
        std::make_unique<TimingSink>(run.trace ? static_cast<ReportSink&>(*run.trace) : *run.pages);
    run.report->SetSink(run.timing_sink.get());
  }

  host::ScopedQueryService installed(*run.service);
  PrintingReport::ModuleCallScope module_call(*run.report);
  Stopwatch print(run.timings.print);
  run.module->Imprimir(*run.report);
  if (run.pages) run.pages->Finish();
  return true;
}

// Ends the run: the trace's last line, the output kept or discarded, the
// message and the exit status. May raise on a write failure.
double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

void ReportTimings(const Run& run) {
  std::string text = "timings: load " + std::to_string(Seconds(run.timings.load)) + " s (" +
                     std::to_string(run.timings.rows) + " rows), print " +
                     std::to_string(Seconds(run.timings.print)) + " s";
  if (run.timing_sink) {
    text += " (" + std::string(run.trace ? "tracing " : "rendering ") +
            std::to_string(Seconds(run.timing_sink->Spent())) + " s)";
  }
  text += ", output " + std::to_string(Seconds(run.timings.finish)) + " s";
  Complain(text);
}

int Finish(Run& run, Ending ending, const std::string& message, const std::string& param) {
  Clock::time_point finish_start = Clock::now();
  if (run.progress) run.progress->Clear();
  if (run.main_data) run.timings.rows = run.main_data->StoredRecordCount();
  if (run.trace) {
    switch (ending) {
      case Ending::kPrinted:
        run.trace->EndOk();
        break;
      case Ending::kAborted:
        run.trace->EndAbort();
        break;
      case Ending::kFailed:
        run.trace->EndError(message);
        break;
      case Ending::kDialog:
        run.trace->EndDialog(param, message);
        break;
    }
  }
  // A listing with nothing to print is still a whole document (a PDF has a page).
  if (ending == Ending::kAborted && run.pages) run.pages->Finish();
  if (run.output) {
    if (ending == Ending::kPrinted || ending == Ending::kAborted) {
      run.output->Commit();
    } else if (run.output->WrittenStraight()) {
      // Standard output and devices show the failure's trace line too; a file
      // is left as it was.
      run.output->Flush();
    }
  }
  run.timings.finish = Clock::now() - finish_start;
  if (run.options.timings && ending != Ending::kFailed && ending != Ending::kDialog) {
    ReportTimings(run);
  }
  switch (ending) {
    case Ending::kPrinted:
      if (run.progress && run.progress->Stopped()) {
        Complain("stopped by the user at " + std::to_string(*run.progress->StoppedAt()) + " of " +
                 std::to_string(run.progress->StoppedTotal()) +
                 "; the report holds what printed before the stop");
      }
      return 0;
    case Ending::kAborted:
      Complain("nothing matched the selection; the report has nothing to print");
      return 0;
    case Ending::kFailed:
      Complain(message);
      return 1;
    case Ending::kDialog:
      Complain(param.empty() ? "parameter dialog: " + message
                             : "parameter " + param + ": " + message);
      return 2;
  }
  return 1;
}

}  // namespace
}  // namespace runner

int main(int argc, char** argv) {
  using runner::Ending;
  // A reader that goes away (rwprint | head) or a file size limit must not
  // kill rwprint halfway, leaving a temporary file behind: the write fails
  // instead (EPIPE, EFBIG), and the run ends through the module's clean-up
  // with the failure on stderr.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  runner::Run run;
  try {
    run.options = runner::ParseCommandLine(std::span<const char* const>(argv + 1, argc - 1));
  } catch (const std::exception& error) {
    runner::Complain(error.what());
    return 2;
  }
  try {
    host::SetShortDateFormat(run.options.date_format);
  } catch (const std::exception& error) {
    runner::Complain(std::string("--date-format: ") + error.what());
    return 2;
  }

  Ending ending = Ending::kPrinted;
  std::string message;
  std::string param;
  try {
    if (!runner::Execute(run)) return 0;
  } catch (const runner::UsageError& error) {
    runner::Complain(error.Message());
    return 2;
  } catch (const host::EAbort&) {
    ending = Ending::kAborted;
  } catch (const host::EParam& error) {
    ending = Ending::kDialog;
    param = error.ItemName();
    message = error.Message();
  } catch (const host::Exception& error) {
    ending = Ending::kFailed;
    message = error.Message();
  } catch (const std::exception& error) {
    ending = Ending::kFailed;
    message = error.what();
  }

  try {
    return runner::Finish(run, ending, message, param);
  } catch (const std::exception& error) {
    runner::Complain(error.what());
    return 1;
  }
}
