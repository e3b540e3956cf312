#include "runner/report_run.h"

#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "host/base_dll.h"
#include "host/date_time.h"
#include "host/stored_query.h"
#include "host/threads.h"
#include "runner/build_features.h"
#include "runner/bundled_files.h"
#include "runner/page_renderers.h"
#include "runner/parameter_dialog.h"
#include "runner/print_time.h"
#include "runner/run_parameters.h"
#include "runner/system/console.h"
#include "runner/system/files.h"
#include "runner/system/paths.h"
#include "runner/system/process.h"
#include "runner/terminal_dialog.h"
#include "runner/version.h"

namespace runner {

namespace {

// Adds the time of its own life to `total`, however the scope is left.
class Stopwatch {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Stopwatch(Clock::duration& total) : total_(total), start_(Clock::now()) {}
  ~Stopwatch() { total_ += Clock::now() - start_; }
  Stopwatch(const Stopwatch&) = delete;
  Stopwatch& operator=(const Stopwatch&) = delete;

 private:
  Clock::duration& total_;
  Clock::time_point start_;
};

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

void PrintToStandardOutput(const std::string& text) {
  std::unique_ptr<Output> output = Output::StandardOutput();
  output->Write(text);
  output->Commit();
}

host::TDateTime Today() {
  system::CalendarDate today = system::LocalToday();
  return host::EncodeDate(today.year, today.month, today.day);
}

// The file the option names, or the bundled one found beside rwprint.
std::filesystem::path PathOr(
    const std::string& given,
    std::vector<std::filesystem::path> (*candidates)(const std::filesystem::path&),
    const std::string& what, const std::string& option) {
  if (!given.empty()) return system::PathFromUtf8(given);
  return FindBundled(candidates(ExecutableFolder()), what, option);
}

// The file the option names, or the bundled one if it exists.
std::optional<std::filesystem::path> LocatedInput(
    const std::string& given,
    std::vector<std::filesystem::path> (*candidates)(const std::filesystem::path&)) {
  if (!given.empty()) return system::PathFromUtf8(given);
  for (const std::filesystem::path& candidate : candidates(ExecutableFolder())) {
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) return candidate;
  }
  return std::nullopt;
}

// The module's name in messages: its file name without "lib" and extension.
std::string ModuleName(const std::filesystem::path& file) {
  std::string name = system::PathText(file.stem());
  return name.rfind("lib", 0) == 0 && name.size() > 3 ? name.substr(3) : name;
}

bool WritesToStandardOutput(const Options& options) {
  return options.output_path.empty() || options.output_path == "-";
}

std::vector<std::string> DeclaredList(const ReportDefinition& definition) {
  std::vector<std::string> names;
  for (const ParameterDefinition& parameter : definition.parameters) {
    names.push_back(parameter.name);
  }
  return names;
}

}  // namespace

void Complain(std::string message) {
  // One line, whatever the message holds.
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  system::WriteToStandardError("rwprint: " + message + "\n");
}

ReportRun::ReportRun(Options options) : options_(std::move(options)) {}

ReportRun::~ReportRun() = default;

std::optional<int> ReportRun::Execute() {
  if (options_.show_help) {
    PrintToStandardOutput(HelpText());
    return 0;
  }
  if (options_.show_version) return ServeVersion();
  RequireFeatures();
  RefuseOutputOverAnInput();
  OpenTerminal();
  LoadModule();
  LoadDefinition();
  CheckParameters();
  if (ServeInformation()) return 0;
  CheckPageSize();
  OpenOutput();
  SetUpProgress();
  FillParameters();
  RunDialog();
  OpenDatabase();
  LoadMainQuery();
  ConnectSinks();
  Print();
  return std::nullopt;
}

// What this run asks of the build's optional parts, before anything runs.
void ReportRun::RequireFeatures() const {
  if (options_.format == OutputFormat::kPdf) RequireFeature(kPdfRenderer);
  if (IsPostgresConnection(options_.database_path)) RequireFeature(kPostgreSql);
}

// A report written over the database, the layout, a stored query or the
// module would destroy what the run reads: the output may be none of them,
// by whatever path or link it is named.
void ReportRun::RefuseOutputOverAnInput() const {
  if (WritesToStandardOutput(options_)) return;
  const std::optional<system::FileIdentity> output =
      system::IdentityOf(system::PathFromUtf8(options_.output_path));
  if (!output) return;
  auto refuse_if_same = [&](const std::filesystem::path& input, const std::string& what) {
    if (system::IdentityOf(input) == output) {
      throw UsageError("--output '" + options_.output_path + "' is the " + what + " '" +
                       system::PathText(input) + "'; rwprint does not write over what it reads");
    }
  };
  if (auto module = LocatedInput(options_.module_path, ModuleCandidates)) {
    refuse_if_same(*module, "report module");
  }
  if (auto layout = LocatedInput(options_.layout_path, LayoutCandidates)) {
    refuse_if_same(*layout, "report definition");
  }
  // A PostgreSQL database is no file of this machine.
  if (!IsPostgresConnection(options_.database_path)) {
    if (auto database = LocatedInput(options_.database_path, DatabaseCandidates)) {
      refuse_if_same(*database, "database");
    }
  }
  if (auto catalog = LocatedInput(options_.queries_path, CatalogCandidates)) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(*catalog, error)) {
      refuse_if_same(entry.path(), "stored query");
    }
  }
}

void ReportRun::LoadModule() {
  module_ = std::make_unique<ReportModule>(PathOr(options_.module_path, ModuleCandidates,
                                                  "report module " + ModuleFileName(), "--module"));
}

// rwprint's version, then the module's; the first line even when the module
// cannot load, and the second says why (status 1).
int ReportRun::ServeVersion() {
  std::string text = "rwprint " + std::string(kVersion) + "\n";
  std::filesystem::path file = ModuleFileName();
  try {
    file = PathOr(options_.module_path, ModuleCandidates, "report module " + ModuleFileName(),
                  "--module");
    LoadModule();
  } catch (const host::Exception& error) {
    PrintToStandardOutput(text + "module " + ModuleName(file) + ": not loaded (" + error.Message() +
                          ")\n");
    return 1;
  }
  PrintToStandardOutput(text + "module " + ModuleName(file) + " " +
                        module_->ReportClass().Versao() + "\n");
  return 0;
}

void ReportRun::OpenTerminal() {
  if (!options_.ask) return;
  terminal_ = Terminal::Open();
  if (!terminal_) {
    throw UsageError("--ask needs a terminal: standard input and standard error must be one");
  }
}

void ReportRun::LoadDefinition() {
  definition_ = LoadReportDefinition(
      PathOr(options_.layout_path, LayoutCandidates, "report definition", "--layout"));
  today_ = Today();
}

// The parameters' values for this run: the defaults and the --param values,
// each checked against what its parameter accepts before anything runs. The
// terminal dialog checks them itself, asking again for a value that does not
// fit.
void ReportRun::CheckParameters() {
  values_ = ResolveParameterValues(*definition_, options_.params, today_);
  if (!options_.ask) CheckParameterValues(*definition_, values_);
}

// --list-params, served instead of a report.
bool ReportRun::ServeInformation() {
  if (!options_.list_params) return false;
  PrintToStandardOutput(ParameterListing(*definition_, values_));
  return true;
}

void ReportRun::CheckPageSize() const {
  if (options_.format != OutputFormat::kTrace &&
      options_.page_lines <= static_cast<int>(definition_->page_header.size())) {
    throw UsageError("--page-lines " + std::to_string(options_.page_lines) +
                     " leaves no room under the page header of " +
                     std::to_string(definition_->page_header.size()) + " lines");
  }
}

void ReportRun::SetUpProgress() {
  // A bar drawn between the lines of a report shown on the same terminal
  // would garble it: the bar shows only when the report goes elsewhere.
  // The opened output is asked, not its name: standard output, /dev/stdout,
  // /dev/tty and a terminal's own device are all the terminal.
  const bool report_on_terminal = output_->IsTerminal();
  progress_ = std::make_unique<Progress>(
      !options_.quiet && system::IsTerminal(system::StandardStream::kError) && !report_on_terminal,
      options_.stop_at);
  report_ = std::make_unique<PrintingReport>(*progress_);
}

// The declared parameters with this run's values.
void ReportRun::FillParameters() {
  host::TpqPowerParam& params = report_->GetParams();
  for (std::size_t i = 0; i < definition_->parameters.size(); ++i) {
    params.Add(definition_->parameters[i].name).SetValue(values_[i]);
  }
}

void ReportRun::OpenOutput() {
  output_ = WritesToStandardOutput(options_)
                ? Output::StandardOutput()
                : Output::ToFile(system::PathFromUtf8(options_.output_path));
  // Standard output, /dev/stdout, /dev/tty or a terminal's own device: a
  // terminal opened for writing is written straight, so nothing is left.
  if (options_.format == OutputFormat::kPdf && output_->IsTerminal()) {
    throw UsageError("a PDF is not for a terminal: name a file with --output, or redirect");
  }
  if (options_.format == OutputFormat::kTrace) trace_ = std::make_unique<TraceWriter>(*output_);
}

void ReportRun::RunDialog() {
  if (options_.no_dialog) return;
  if (terminal_) {
    AskParameters(module_->ReportClass(), *report_, *definition_, *terminal_);
    return;
  }
  RunParameterDialog(module_->ReportClass(), *report_, DeclaredList(*definition_));
}

// The data source, and the stored queries the module will run compiled
// before anything prints.
void ReportRun::OpenDatabase() {
  DataSourceOptions source;
  source.target = options_.database_path.empty()
                      ? system::PathText(PathOr("", DatabaseCandidates, "demo database", "--db"))
                      : options_.database_path;
  source.catalog = PathOr(options_.queries_path, CatalogCandidates, "query catalog", "--queries");
  source.statement_timeout = options_.statement_timeout;
  data_source_ = OpenDataSource(source);
  for (const std::string& name : definition_->stored_queries) data_source_->Prepare(name);
}

void ReportRun::LoadMainQuery() {
  // The main query may use the report's parameters (":pDataEmissao", ...).
  const host::TpqPowerParam& params = report_->GetParams();
  main_params_ = std::make_unique<host::TParams>();
  for (const ParameterDefinition& parameter : definition_->parameters) {
    main_params_->CreateParam(host::FieldKind::kText, parameter.name, host::ParamType::kInput)
        .SetAsString(params.GetValues(parameter.name));
  }
  const std::string& query = definition_->main_query;
  {
    Stopwatch load(timings_.load);
    main_data_ =
        data_source_->Load(query, main_params_.get(), definition_->fields,
                           [this, &query](std::int64_t rows) { progress_->Loading(query, rows); });
  }
  progress_->Loaded(query, main_data_->StoredRecordCount());
  report_->SetMainDataSet(main_data_.get());
}

// The module's calls go to the trace or to the page model, which the text or
// PDF renderer draws, through the timing sink with --timings.
void ReportRun::ConnectSinks() {
  if (trace_) {
    trace_->SetMainDataSet(main_data_.get());
    data_source_->SetListener(trace_.get());
    report_->SetSink(trace_.get());
  } else {
    const PrintTime printed = PrintTimeNow();
    page_renderer_ =
        MakePageRenderer(options_, *definition_, report_->GetParams(), printed, *output_);
    pages_ =
        std::make_unique<PageModel>(*definition_, report_->GetParams(), *main_data_,
                                    *page_renderer_, options_.page_lines, PrintTimeText(printed));
    report_->SetSink(pages_.get());
    // With cores to spare, the module's thread only notes its calls; on two
    // the page model's thread only took time from the module's and the
    // piece workers'.
    if (host::WorkerThreads() > 2) {
      try {
        page_thread_ = std::make_unique<PageModelThread>(*pages_, *main_data_);
        report_->SetSink(page_thread_.get());
      } catch (const std::system_error&) {
        // No thread: the module's calls are laid out as they come.
      }
    }
  }
  if (options_.timings) {
    ReportSink& inner = trace_         ? static_cast<ReportSink&>(*trace_)
                        : page_thread_ ? static_cast<ReportSink&>(*page_thread_)
                                       : *pages_;
    timing_sink_ = std::make_unique<TimingSink>(inner);
    report_->SetSink(timing_sink_.get());
  }
}

void ReportRun::FinishPages() {
  if (page_thread_) {
    page_thread_->Finish();
  } else if (pages_) {
    pages_->Finish();
  }
}

void ReportRun::Print() {
  host::ScopedQueryService installed(data_source_->Queries());
  PrintingReport::ModuleCallScope module_call(*report_);
  Stopwatch print(timings_.print);
  module_->Imprimir(*report_);
  // The last numbering run's pages, and the document's end.
  FinishPages();
}

// A run that failed or stopped keeps no page of what it printed: the page
// model's and the renderer's threads are stopped (what they have not added
// is dropped) before the output is flushed or dropped, so that nothing
// writes to it any more.
void ReportRun::DropPages() {
  if (report_) report_->SetSink(nullptr);
  timing_sink_.reset();
  page_thread_.reset();
  pages_.reset();
  page_renderer_.reset();
}

void ReportRun::EndTrace(Ending ending, const std::string& message, const std::string& param) {
  if (!trace_) return;
  switch (ending) {
    case Ending::kPrinted:
      trace_->EndOk();
      break;
    case Ending::kAborted:
      trace_->EndAbort();
      break;
    case Ending::kFailed:
      trace_->EndError(message);
      break;
    case Ending::kDialog:
      trace_->EndDialog(param, message);
      break;
    case Ending::kStopped:
      trace_->EndStopped();
      break;
    case Ending::kReaderGone:
      break;  // nobody reads it
  }
}

void ReportRun::ReportTimings() const {
  std::string text = "timings: load " + std::to_string(Seconds(timings_.load)) + " s (" +
                     std::to_string(timings_.rows) + " rows), print " +
                     std::to_string(Seconds(timings_.print)) + " s";
  if (timing_sink_) {
    text += " (" + std::string(trace_ ? "tracing " : "rendering ") +
            std::to_string(Seconds(timing_sink_->Spent())) + " s)";
  }
  text += ", output " + std::to_string(Seconds(timings_.finish)) + " s";
  Complain(text);
}

int ReportRun::Finish(Ending ending, const std::string& message, const std::string& param) {
  Clock::time_point finish_start = Clock::now();
  if (progress_) progress_->Clear();
  if (main_data_) timings_.rows = main_data_->StoredRecordCount();
  // A stop request that came before the output was committed stops the run,
  // however the module ended (a request during its sort finds it with no
  // progress call left, or aborting on an empty selection).
  if (StopRequest::Requested() && (ending == Ending::kPrinted || ending == Ending::kAborted)) {
    ending = Ending::kStopped;
  }
  EndTrace(ending, message, param);
  // A listing with nothing to print is still a whole document (a PDF has a page).
  if (ending == Ending::kAborted) FinishPages();
  if (ending != Ending::kPrinted && ending != Ending::kAborted) DropPages();
  if (output_) {
    if (ending == Ending::kPrinted || ending == Ending::kAborted) {
      output_->Commit();
    } else if (output_->WrittenStraight() && ending != Ending::kReaderGone) {
      // Standard output and devices show the failure's trace line too; a file
      // is left as it was.
      output_->Flush();
    }
  }
  timings_.finish = Clock::now() - finish_start;
  if (options_.timings && (ending == Ending::kPrinted || ending == Ending::kAborted)) {
    ReportTimings();
  }
  switch (ending) {
    case Ending::kPrinted:
      if (progress_ && progress_->Stopped()) {
        Complain("stopped by the user at " + std::to_string(*progress_->StoppedAt()) + " of " +
                 std::to_string(progress_->StoppedTotal()) +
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
    case Ending::kStopped:
      Complain(StoppedMessage());
      return StopRequest::Cause().exit_status;
    case Ending::kReaderGone:
      return kReaderGoneStatus;
  }
  return 1;
}

// Where the run was when the request came, and what became of the output.
std::string ReportRun::StoppedMessage() const {
  std::string text = std::string("stopped by ") + StopRequest::Cause().by;
  if (progress_ && progress_->Stopped()) {
    text += " at " + std::to_string(*progress_->StoppedAt()) + " of " +
            std::to_string(progress_->StoppedTotal());
  } else if (!main_data_) {
    text += " while loading the data";
  }
  if (output_ && output_->WrittenStraight()) {
    const std::string& name = output_->Name();
    return text + "; " + (name == "standard output" ? name : "'" + name + "'") +
           " got the report only up to the stop";
  }
  return text + "; nothing was written";
}

}  // namespace runner
