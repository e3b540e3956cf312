/*
 * Turns the calls a report run makes into trace text, one JSON object per line, and writes it to a
 * borrowed Output. Lines that carry names, texts or parameter lists are built as ordered JSON
 * values and go through Dump to Line; the rest are fixed literals or are formatted by hand into
 * the shared buffer line_. SetMainDataSet looks the key fields up once and OnPrintSection reads
 * them again at each section, so it has to run before the first section whose record should show
 * values.
 */
#include "runner/trace_writer.h"

#include <nlohmann/json.hpp>

#include "host/dataset.h"
#include "host/params.h"
#include "runner/atomic_output.h"

namespace runner {

namespace {

using Json = nlohmann::ordered_json;

// An indent of -1 keeps the whole object on one line, and line breaks inside texts come out
// escaped, so one call stays one line.
std::string Dump(const Json& line) {
  // Texts that are not valid UTF-8 still make a line, with U+FFFD in place.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A null list gives an empty array, while an empty value inside a list gives a null element, so
// each element keeps its parameter's position.
Json ParamsJson(const host::TParams* params) {
  Json values = Json::array();
  if (params == nullptr) return values;
  for (int i = 0; i < params->Count(); ++i) {
    const host::Variant& value = params->Items(i).Value();
    switch (value.Kind()) {
      case host::VariantKind::kEmpty:
        values.push_back(nullptr);
        break;
      case host::VariantKind::kInteger:
        values.push_back(value.AsInt64());
        break;
      case host::VariantKind::kFloat:
        values.push_back(value.AsFloat());
        break;
      case host::VariantKind::kDateTime:
      case host::VariantKind::kText:
        values.push_back(value.AsText());
        break;
    }
  }
  return values;
}

}  // namespace

TraceWriter::TraceWriter(Output& output) : output_(output) {}

// Keeps field pointers rather than values, so the fields must stay alive while sections are
// printed. Passing null clears all three, and the record then reads [null,null,null].
void TraceWriter::SetMainDataSet(const host::DataSet* dataset) {
  const char* names[3] = {"CodigoEmpresa", "CodigoFuncContr", "CodigoDepend"};
  for (int i = 0; i < 3; ++i)
    keys_[i] = dataset != nullptr ? dataset->FindField(names[i]) : nullptr;
}

void TraceWriter::Line(std::string_view text) {
  output_.Write(text);
  output_.Put('\n');
}

void TraceWriter::OnSetValues(std::string_view name, std::string_view text) {
  Line(Dump(Json{{"call", "SetValues"}, {"name", name}, {"value", text}}));
}

void TraceWriter::OnObjectCaption(std::string_view object, std::string_view caption) {
  Line(Dump(Json{{"call", "RepObjCaption"}, {"object", object}, {"caption", caption}}));
}

// Section and progress lines are most of a trace and hold numbers only, so
// they are formatted directly, in the form nlohmann's dump gives.
void TraceWriter::OnPrintSection(int section) {
  line_.clear();
  // Doubled braces are fmt's escape for a literal brace. Section 8 with keys 1 and 20 and no third
  // field ends up as {"call":"RepPrintSection","section":8,"record":[1,20,null]}.
  fmt::format_to(fmt::appender(line_), R"({{"call":"RepPrintSection","section":{},"record":[)",
                 section);
  for (int i = 0; i < 3; ++i) {
    if (i > 0) line_.push_back(',');
    if (keys_[i] == nullptr) {
      line_.append(std::string_view("null"));
    } else {
      fmt::format_to(fmt::appender(line_), "{}", keys_[i]->AsLargeInt());
    }
  }
  line_.append(std::string_view("]}"));
  Line(std::string_view(line_.data(), line_.size()));
}

void TraceWriter::OnPageEnd(bool page_end) {
  Line(page_end ? R"({"call":"SetCSLIsPageEnd","value":true})"
                : R"({"call":"SetCSLIsPageEnd","value":false})");
}

void TraceWriter::OnPageNo(int page) {
  line_.clear();
  fmt::format_to(fmt::appender(line_), R"({{"call":"SetPageNo","value":{}}})", page);
  Line(std::string_view(line_.data(), line_.size()));
}

void TraceWriter::OnProgress(int current, int total, bool stop) {
  line_.clear();
  // fmt writes a bool as true or false, which is already valid JSON.
  fmt::format_to(fmt::appender(line_),
                 R"({{"call":"CSLShowProgress","current":{},"total":{},"result":{}}})", current,
                 total, stop);
  Line(std::string_view(line_.data(), line_.size()));
}

void TraceWriter::OnExecute(std::string_view name, const host::TParams* params) {
  Line(Dump(Json{{"call", "ExecutarSQL"}, {"query", name}, {"params", ParamsJson(params)}}));
}

void TraceWriter::OnRefresh(const host::TParams* params) {
  Line(Dump(Json{{"call", "RefreshSQL"}, {"params", ParamsJson(params)}}));
}

void TraceWriter::EndOk() { Line(R"({"end":"ok"})"); }

void TraceWriter::EndAbort() { Line(R"({"end":"abort"})"); }

void TraceWriter::EndStopped() { Line(R"({"end":"stopped"})"); }

void TraceWriter::EndError(std::string_view message) {
  Line(Dump(Json{{"end", "error"}, {"message", message}}));
}

void TraceWriter::EndDialog(std::string_view param, std::string_view message) {
  Line(Dump(Json{{"end", "dialog"}, {"param", param}, {"message", message}}));
}

}  // namespace runner
