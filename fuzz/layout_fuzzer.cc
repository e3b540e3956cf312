// Fuzz target: rwprint's report definition reader and layout lines.
//
// The input is the text of a report definition file, as rwprint reads it
// (ParseReportDefinition is the reader's text entry point; the file variant
// only reads the file first). A definition that parses is then compiled and
// rendered: every layout line through LineTemplate with a few kinds of
// values, and the whole layout through the page model and the text renderer
// over a small main dataset, printing each of its sections into /dev/null. Parsing, binding
// and printing may raise the framework's exceptions (host::Exception); any
// other exception, a crash, a sanitizer report, a leak or a hang is a
// finding.
#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/power_param.h"
#include "runner/atomic_output.h"
#include "runner/line_template.h"
#include "runner/page_model.h"
#include "runner/report_definition.h"
#include "runner/text_renderer.h"

namespace {

// The main query's fields, one record of ordinary values and one of nulls.
std::unique_ptr<host::MemDataSet> MainData() {
  auto data = std::make_unique<host::MemDataSet>();
  const int empresa = data->DefineField("CodigoEmpresa", host::FieldKind::kInteger);
  const int nome = data->DefineField("NomeEmpresa", host::FieldKind::kText);
  const int nascimento = data->DefineField("DataNasc", host::FieldKind::kDateTime);
  const int salario = data->DefineField("Salario", host::FieldKind::kFloat);
  const int depend = data->DefineField("NomeDepend", host::FieldKind::kText);
  data->Append();
  data->SetInteger(empresa, -9223372036854775807LL);
  data->SetText(nome, "Empresa \xC3\xA7\xC3\xA3o \xFF\xFE");
  data->SetNumber(nascimento, host::EncodeDate(2015, 6, 1) + 0.75);
  data->SetNumber(salario, 1234.5);
  data->SetText(depend, std::string(300, 'x'));
  data->Append();
  data->First();
  return data;
}

// Values of a few kinds for the placeholders of one line.
const std::string_view kValues[] = {"",
                                    "12",
                                    "Jo\xC3\xA3o da Silva",
                                    "\xE2\x82\xAC\xF0\x9F\x98\x80",
                                    "\xC3",
                                    "a somewhat longer value that passes a usual width of forty"};

void RenderLines(const runner::ReportDefinition& definition) {
  std::vector<const runner::LayoutLine*> lines;
  for (const runner::LayoutLine& line : definition.page_header) lines.push_back(&line);
  for (const auto& [number, section] : definition.sections) {
    for (const runner::LayoutLine& line : section.lines) lines.push_back(&line);
  }
  fmt::memory_buffer out;
  for (const runner::LayoutLine* line : lines) {
    try {
      const runner::LineTemplate compiled = runner::LineTemplate::Parse(line->text);
      for (std::size_t shift = 0; shift < std::size(kValues); ++shift) {
        out.clear();
        compiled.Render(out, [&](int i) {
          return kValues[(static_cast<std::size_t>(i) + shift) % std::size(kValues)];
        });
      }
    } catch (const host::Exception&) {
    }
  }
}

void PrintLayout(const runner::ReportDefinition& definition, int page_lines) {
  std::unique_ptr<host::MemDataSet> data = MainData();
  host::TpqPowerParam params;
  for (const runner::ParameterDefinition& parameter : definition.parameters) {
    params.SetValues(parameter.name, runner::DefaultText(parameter, 45000.5));
  }
  std::unique_ptr<runner::Output> output = runner::Output::ToFile("/dev/null");
  runner::TextRenderer text(*output);
  runner::PageModel model(definition, params, *data, text, page_lines, "01/01/2024 00:00");
  int step = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [number, lines] : definition.sections) {
      model.OnPrintSection(number);
      switch (++step % 5) {
        case 0:
          model.OnPageEnd(true);
          break;
        case 1:
          model.OnPageNo(0);
          break;
        case 2:
          for (const auto& [name, caption] : definition.objects) {
            model.OnObjectCaption(name, caption + std::string(150, '_'));
          }
          break;
        case 3:
          for (const std::string& name : definition.shown_parameters) {
            const std::string_view value = kValues[static_cast<std::size_t>(step) % 6];
            params.SetValues(name, value);
            model.OnSetValues(name, value);
          }
          break;
        default:
          break;
      }
    }
    data->Next();
  }
  model.Finish();
  output->Flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  host::SetShortDateFormat("dd/mm/yyyy");
  runner::ReportDefinition definition;
  try {
    definition = runner::ParseReportDefinition(text, "fuzz.layout");
  } catch (const host::Exception&) {
    return 0;
  }
  RenderLines(definition);
  try {
    // Short pages too, so that sections split and pages turn.
    PrintLayout(definition, static_cast<int>(definition.page_header.size() + 1 + size % 8));
  } catch (const host::Exception&) {
  }
  return 0;
}
