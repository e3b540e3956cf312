#include "runner/text_renderer.h"

#include <algorithm>

#include "host/dataset.h"
#include "host/exceptions.h"
#include "host/power_param.h"
#include "host/text.h"
#include "runner/atomic_output.h"
#include "runner/report_definition.h"

namespace runner {

namespace {

constexpr std::string_view kPageName = "Pagina";
constexpr std::string_view kTitleName = "Titulo";
constexpr std::size_t kDateTextsKept = 1 << 14;

bool Declares(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& declared : names) {
    if (host::SameText(declared, name)) return true;
  }
  return false;
}

}  // namespace

TextRenderer::TextRenderer(const ReportDefinition& definition, const host::TpqPowerParam& params,
                           const host::DataSet& dataset, Output& output, int page_lines)
    : params_(params),
      dataset_(dataset),
      output_(output),
      page_lines_(page_lines),
      title_(definition.title),
      date_texts_(kDateTextsKept) {
  for (const auto& [name, caption] : definition.objects) captions_[name] = caption;
  std::vector<std::string> parameters = definition.shown_parameters;
  for (const ParameterDefinition& parameter : definition.parameters) {
    parameters.push_back(parameter.name);
  }
  auto bind = [&](const std::vector<LayoutLine>& lines, std::string_view where) {
    Lines compiled;
    for (const LayoutLine& layout : lines) {
      Line line{LineTemplate::Parse(layout.text), {}, -1};
      for (const std::string& name : line.text.Names()) {
        line.values.push_back(BindValue(name, parameters, where));
      }
      if (!layout.when.empty()) line.when = BindValue(layout.when, parameters, where);
      compiled.push_back(std::move(line));
    }
    return compiled;
  };
  header_ = bind(definition.page_header, "page header");
  for (const auto& [number, section] : definition.sections) {
    sections_[number] = {bind(section.lines, "section " + std::to_string(number)), section.needs};
  }
  if (page_lines_ <= static_cast<int>(header_.size())) {
    throw host::Exception("a page of " + std::to_string(page_lines_) +
                          " lines cannot hold the page header of " +
                          std::to_string(header_.size()) + " lines and a line of the report");
  }
}

TextRenderer::~TextRenderer() = default;

int TextRenderer::BindValue(std::string_view name, const std::vector<std::string>& parameters,
                            std::string_view where) {
  Value value{Value::Kind::kField, nullptr, std::string(name)};
  if (name == kPageName) {
    value.kind = Value::Kind::kPage;
  } else if (name == kTitleName) {
    value.kind = Value::Kind::kTitle;
  } else if (captions_.count(value.name) != 0) {
    value.kind = Value::Kind::kObject;
  } else if (Declares(parameters, name)) {
    value.kind = Value::Kind::kParameter;
  } else if (const host::Field* field = dataset_.FindField(name)) {
    value.field = field;
  } else {
    throw host::Exception("the layout's " + std::string(where) + " shows '" + std::string(name) +
                          "', which is no field of the main query, report parameter or layout "
                          "object");
  }
  values_.push_back(std::move(value));
  return static_cast<int>(values_.size()) - 1;
}

std::string_view TextRenderer::Text(int index) {
  const Value& value = values_[static_cast<std::size_t>(index)];
  switch (value.kind) {
    case Value::Kind::kPage: {
      fmt::format_int number(page_number_);
      scratch_.assign(number.data(), number.size());
      return scratch_;
    }
    case Value::Kind::kTitle:
      return title_;
    case Value::Kind::kObject:
      return captions_.find(value.name)->second;
    case Value::Kind::kParameter: {
      const host::TpqParamItem* item = params_.Param(value.name);
      return item != nullptr ? std::string_view(item->Value()) : std::string_view();
    }
    case Value::Kind::kField: {
      const host::Field& field = *value.field;
      if (field.IsNull()) return {};
      if (field.Kind() == host::FieldKind::kInteger) {
        fmt::format_int number(field.AsLargeInt());
        scratch_.assign(number.data(), number.size());
      } else if (field.Kind() == host::FieldKind::kDateTime) {
        double date = field.AsDateTime();
        auto slot = static_cast<std::size_t>(static_cast<std::int64_t>(date)) % kDateTextsKept;
        DateText& cached = date_texts_[slot];
        if (cached.value != date) {
          cached.value = date;
          cached.text = field.AsString();
        }
        return cached.text;
      } else if (field.Kind() == host::FieldKind::kText) {
        return field.TextView();
      } else {
        scratch_ = field.AsString();
      }
      return scratch_;
    }
  }
  return {};
}

bool TextRenderer::Printable(const Line& line) { return line.when < 0 || !Text(line.when).empty(); }

bool TextRenderer::Emit(const Line& line, bool drop_blank) {
  line_.clear();
  line.text.Render(line_, [&](int i) { return Text(line.values[static_cast<std::size_t>(i)]); });
  std::size_t size = line_.size();
  while (size > 0 && line_.data()[size - 1] == ' ') --size;
  if (size == 0 && drop_blank) return false;
  output_.Write(std::string_view(line_.data(), size));
  output_.Put('\n');
  return true;
}

void TextRenderer::OpenPage() {
  if (pages_ > 0) output_.Put('\f');
  ++pages_;
  page_number_ = next_page_number_++;
  lines_on_page_ = 0;
  for (const Line& line : header_) {
    if (!Printable(line)) continue;
    Emit(line, false);
    ++lines_on_page_;
  }
  header_lines_ = lines_on_page_;
  page_open_ = true;
  page_end_requested_ = false;
}

void TextRenderer::OnPrintSection(int section) {
  auto it = sections_.find(section);
  if (it == sections_.end()) {
    throw host::Exception("the layout has no section " + std::to_string(section));
  }
  pending_.clear();
  for (const Line& line : it->second.lines) {
    if (Printable(line)) pending_.push_back(&line);
  }
  if (pending_.empty()) return;

  const int count = std::max(static_cast<int>(pending_.size()), it->second.needs);
  const bool body_started = page_open_ && lines_on_page_ > header_lines_;
  if (!page_open_ || (page_end_requested_ && body_started)) {
    OpenPage();
  } else if (lines_on_page_ + count > page_lines_ && body_started &&
             count <= page_lines_ - header_lines_) {
    // Keep the section together on the next page.
    OpenPage();
  }
  page_end_requested_ = false;
  for (const Line* line : pending_) {
    if (lines_on_page_ >= page_lines_) OpenPage();
    // A spacer has nothing to space at the top of a page.
    if (Emit(*line, lines_on_page_ == header_lines_)) ++lines_on_page_;
  }
}

void TextRenderer::OnObjectCaption(std::string_view object, std::string_view caption) {
  auto it = captions_.find(object);
  if (it != captions_.end()) it->second.assign(caption);
}

void TextRenderer::OnPageEnd(bool page_end) { page_end_requested_ = page_end; }

void TextRenderer::OnPageNo(int page) { next_page_number_ = page + 1; }

}  // namespace runner
