#include "runner/report_run.h"

#include <optional>
#include <utility>
#include <vector>

#include "host/base_dll.h"
#include "host/date_time.h"
#include "host/stored_query.h"
#include "runner/bundled_files.h"
#include "runner/parameter_dialog.h"
#include "runner/system/console.h"
#include "runner/system/files.h"
#include "runner/system/paths.h"
#include "runner/system/process.h"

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

std::string DeclaredNames(const ReportDefinition& definition) {
  std::string names;
  for (const ParameterDefinition& parameter : definition.parameters) {
    if (!names.empty()) names += ", ";
    names += parameter.name;
  }
  return names;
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

bool ReportRun::Execute() {
  if (options_.show_help) {
    PrintToStandardOutput(HelpText());
    return false;
  }
  RefuseOutputOverAnInput();
  LoadModule();
  LoadDefinition();
  if (ServeInformation()) return false;
  CheckPageSize();
  SetUpProgress();
  FillParameters();
  OpenOutput();
  RunDialog();
  OpenDatabase();
  LoadMainQuery();
  ConnectSinks();
  Print();
  return true;
}

bool ReportRun::WritesToStandardOutput() const {
  return options_.output_path.empty() || options_.output_path == "-";
}

// A report written over the database, the layout, a stored query or the
// module would destroy what the run reads: the output may be none of them,
// by whatever path or link it is named.
void ReportRun::RefuseOutputOverAnInput() const {
  if (WritesToStandardOutput()) return;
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
  if (auto database = LocatedInput(options_.database_path, DatabaseCandidates)) {
    refuse_if_same(*database, "database");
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

void ReportRun::LoadDefinition() {
  // --version needs the module only: a missing definition must not stop it.
  if (options_.show_version) return;
  definition_ = LoadReportDefinition(
      PathOr(options_.layout_path, LayoutCandidates, "report definition", "--layout"));
  today_ = Today();
}

// --version and --list-params, served instead of a report.
bool ReportRun::ServeInformation() {
  if (options_.show_version) {
    PrintToStandardOutput(module_->ReportClass().Versao() + "\n");
    return true;
  }
  if (options_.list_params) {
    std::string text;
    for (const ParameterDefinition& parameter : definition_->parameters) {
      text +=
          parameter.name + "=" + DefaultText(parameter, today_) + "\t" + parameter.caption + "\n";
    }
    PrintToStandardOutput(text);
    return true;
  }
  return false;
}

void ReportRun::CheckPageSize() const {
  if (options_.format == OutputFormat::kText &&
      options_.page_lines <= static_cast<int>(definition_->page_header.size())) {
    throw UsageError("--page-lines " + std::to_string(options_.page_lines) +
                     " leaves no room under the page header of " +
                     std::to_string(definition_->page_header.size()) + " lines");
  }
}

void ReportRun::SetUpProgress() {
  // A bar drawn between the lines of a report shown on the same terminal
  // would garble it: the bar shows only when the report goes elsewhere.
  const bool report_on_terminal =
      (WritesToStandardOutput() || options_.output_path == "/dev/stdout") &&
      system::IsTerminal(system::StandardStream::kOutput);
  progress_ = std::make_unique<Progress>(
      !options_.quiet && system::IsTerminal(system::StandardStream::kError) && !report_on_terminal,
      options_.stop_at);
  report_ = std::make_unique<PrintingReport>(*progress_);
}

// The declared parameters with their defaults, then the --param values.
void ReportRun::FillParameters() {
  host::TpqPowerParam& params = report_->GetParams();
  for (const ParameterDefinition& parameter : definition_->parameters) {
    params.Add(parameter.name).SetValue(DefaultText(parameter, today_));
  }
  for (const ParamAssignment& assignment : options_.params) {
    host::TpqParamItem* item = params.Param(assignment.name);
    if (item == nullptr) {
      throw UsageError("the report has no parameter '" + assignment.name + "' (it declares " +
                       DeclaredNames(*definition_) + ")");
    }
    item->SetValue(assignment.value);
  }
}

void ReportRun::OpenOutput() {
  output_ = WritesToStandardOutput() ? Output::StandardOutput()
                                     : Output::ToFile(system::PathFromUtf8(options_.output_path));
  if (options_.format == OutputFormat::kTrace) trace_ = std::make_unique<TraceWriter>(*output_);
}

void ReportRun::RunDialog() {
  if (options_.no_dialog) return;
  RunParameterDialog(module_->ReportClass(), *report_, DeclaredList(*definition_));
}

void ReportRun::OpenDatabase() {
  database_ = Database::OpenReadOnly(
      PathOr(options_.database_path, DatabaseCandidates, "demo database", "--db"));
  catalog_ = std::make_unique<QueryCatalog>(
      PathOr(options_.queries_path, CatalogCandidates, "query catalog", "--queries"));
  service_ = std::make_unique<SqliteQueryService>(*database_, *catalog_);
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
    InterruptibleStatements interruptible(*database_);
    main_data_ = service_->Load(query, main_params_.get(), [this, &query](std::int64_t rows) {
      progress_->Loading(query, rows);
    });
  }
  progress_->Loaded(query, main_data_->StoredRecordCount());
  report_->SetMainDataSet(main_data_.get());
}

// The module's calls go to the trace or the text renderer, through the
// timing sink with --timings.
void ReportRun::ConnectSinks() {
  if (trace_) {
    trace_->SetMainDataSet(main_data_.get());
    service_->SetListener(trace_.get());
    report_->SetSink(trace_.get());
  } else {
    renderer_ = std::make_unique<TextRenderer>(*definition_, report_->GetParams(), *main_data_,
                                               *output_, options_.page_lines);
    report_->SetSink(renderer_.get());
  }
  if (options_.timings) {
    timing_sink_ =
        std::make_unique<TimingSink>(trace_ ? static_cast<ReportSink&>(*trace_) : *renderer_);
    report_->SetSink(timing_sink_.get());
  }
}

void ReportRun::Print() {
  host::ScopedQueryService installed(*service_);
  PrintingReport::ModuleCallScope module_call(*report_);
  Stopwatch print(timings_.print);
  module_->Imprimir(*report_);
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
