/*
 * Turns host calls into log lines and answers stored queries from in-memory rows. RecordingReport
 * writes to its own Recorder, while MemQueryService writes to the one it is given; handing it the
 * report's log puts queries and prints in one sequence. A query needs Define before Execute, which
 * builds a QueryDataSet and fills it; Refresh later refills that same dataset with new parameters.
 */
#include "tests/support/recording_report.h"

#include "host/exceptions.h"
#include "host/text.h"

namespace testing_support {

namespace {

// Text is quoted so that a listing tells it from a number: text 1 gives "1", integer 1 gives 1.
std::string ValueText(const host::Variant& value) {
  if (value.IsText()) return "\"" + value.AsText() + "\"";
  if (value.IsEmpty()) return "null";
  return value.AsText();
}

}  // namespace

std::string Recorder::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  return text;
}

RecordingReport::RecordingReport(host::DataSet* dataset) {
  SetMainDataSet(dataset);
  // The callback reads sections_only_ at each call, so SetSectionsOnly also works after
  // construction.
  GetParams().SetOnSetValues([this](std::string_view name, std::string_view text) {
    if (!sections_only_) {
      log_.Add("SetValues " + std::string(name) + "=\"" + std::string(text) + "\"");
    }
  });
}

RecordingReport::~RecordingReport() = default;

std::string RecordingReport::CurrentKeys() const {
  host::DataSet& data = MainDataSet();
  std::string keys = "[";
  for (const char* name : {"CodigoEmpresa", "CodigoFuncContr", "CodigoDepend"}) {
    host::Field* field = data.FindField(name);
    if (keys.size() > 1) keys += ",";
    // A dataset without one of the columns can still be printed, as in [1,100,?].
    keys += field != nullptr ? field->AsString() : "?";
  }
  return keys + "]";
}

void RecordingReport::RepPrintSection(int section) {
  std::string keys = CurrentKeys();
  sections_.push_back({section, GetParams().GetValues("pCabecalho"), keys});
  // In sections-only mode the SetValues lines are missing, so the header text goes on the section
  // 13 line instead.
  if (sections_only_ && section == 13) {
    log_.Add("RepPrintSection 13 " + keys + " " + GetParams().GetValues("pCabecalho"));
  } else {
    log_.Add("RepPrintSection " + std::to_string(section) + " " + keys);
  }
}

bool RecordingReport::CSLShowProgress(int current, int total) {
  // Sections-only mode drops the log line but not the stop. StopAt stays set, so a later pass
  // reaching the same value stops too.
  bool stop = stop_at_ && *stop_at_ == current;
  if (!sections_only_) {
    log_.Add("CSLShowProgress " + std::to_string(current) + "/" + std::to_string(total) +
             (stop ? " stop" : ""));
  }
  return stop;
}

// Logged in sections-only mode too, as is SetPageNo.
void RecordingReport::SetCSLIsPageEnd(bool page_end) {
  log_.Add(std::string("SetCSLIsPageEnd ") + (page_end ? "true" : "false"));
}

void RecordingReport::SetPageNo(int page) { log_.Add("SetPageNo " + std::to_string(page)); }

std::string RecordingReport::SetObjectCaption(std::string_view object, std::string_view caption) {
  if (!sections_only_) {
    log_.Add("RepObjCaption " + std::string(object) + "=\"" + std::string(caption) + "\"");
  }
  return std::string(caption);
}

std::unique_ptr<host::MemDataSet> MakeDataSet(const std::vector<FieldSpec>& fields,
                                              const std::vector<std::vector<host::Variant>>& rows) {
  auto data = std::make_unique<host::MemDataSet>();
  for (const FieldSpec& field : fields) data->DefineField(field.name, field.kind);
  for (const auto& row : rows) {
    data->Append();
    // Values beyond the defined fields are ignored; a short row leaves its last fields unset.
    for (std::size_t i = 0; i < row.size() && i < fields.size(); ++i) {
      data->SetValue(static_cast<int>(i), row[i]);
    }
  }
  data->First();
  return data;
}

std::string ParamsText(const host::TParams* params) {
  std::string text = "[";
  if (params != nullptr) {
    for (int i = 0; i < params->Count(); ++i) {
      if (i > 0) text += ",";
      text += ValueText(params->Items(i).Value());
    }
  }
  return text + "]";
}

class MemQueryService::QueryDataSet : public host::MemDataSet {
 public:
  QueryDataSet(const Definition& definition, std::shared_ptr<int> open)
      : definition_(definition), open_(std::move(open)) {
    for (const FieldSpec& field : definition_.fields) DefineField(field.name, field.kind);
    // Counted last: if defining a field throws, the destructor won't run and the count must not
    // have risen.
    ++*open_;
  }
  ~QueryDataSet() override { --*open_; }

  void Run(const host::TParams* params) {
    // Drops the previous run's rows, so a refresh replaces the result instead of adding to it.
    Clear();
    for (const auto& row : definition_.query(params)) {
      Append();
      for (std::size_t i = 0; i < row.size() && i < definition_.fields.size(); ++i) {
        SetValue(static_cast<int>(i), row[i]);
      }
    }
    First();
  }

 private:
  // Points into the service's map, so the service must outlive a dataset that is run again.
  // Defining other names leaves the reference valid.
  const Definition& definition_;
  // Shared with the service, so the destructor can still count down after the service has gone.
  std::shared_ptr<int> open_;
};

void MemQueryService::Define(std::string name, std::vector<FieldSpec> fields, Query query) {
  definitions_[std::move(name)] = Definition{std::move(fields), std::move(query)};
}

std::unique_ptr<host::DataSet> MemQueryService::Execute(std::string_view name,
                                                        const host::TParams* params,
                                                        const host::QueryOptions&) {
  // Counted and logged before the lookup, so a call with an unknown name shows up as well.
  ++executions_;
  if (log_ != nullptr) log_->Add("ExecutarSQL " + std::string(name) + " " + ParamsText(params));
  auto it = definitions_.find(std::string(name));
  if (it == definitions_.end()) {
    throw host::EDatabaseError("Unknown stored query '" + std::string(name) + "'");
  }
  auto dataset = std::make_unique<QueryDataSet>(it->second, open_);
  dataset->Run(params);
  return dataset;
}

void MemQueryService::Refresh(host::DataSet& dataset, const host::TParams* params, bool) {
  ++refreshes_;
  if (log_ != nullptr) log_->Add("RefreshSQL " + ParamsText(params));
  // Gives null for a dataset of another class, such as one from MakeDataSet, which has no query to
  // run again.
  auto* query = dynamic_cast<QueryDataSet*>(&dataset);
  if (query == nullptr) throw host::EDatabaseError("Not a dataset of this query service");
  query->Run(params);
}

}  // namespace testing_support
