// The definition of a bundled report: its parameters and its layout, read
// from a data file (JSON, comments allowed), never from code.
//
//   {
//     "title": "RELAÇÃO DE DEPENDENTES",
//     "main_query": "Dependentes",
//     "parameters": [{"name": "pIdadeInicial", "caption": "Idade inicial",
//                     "default": "0"}, ...],
//     "shown_parameters": ["pCabecalho", "C1", ...],
//     "objects": {"Etiqueta28": ""},
//     "fields": [{"name": "CodigoEmpresa", "kind": "integer", "required": true},
//                {"name": "DataNasc", "kind": "date"}, ...],
//     "stored_queries": ["CalculoEvento19"],
//     "page_header": ["{Titulo:^150}", {"text": "{C1} {C2}", "when": "C1"}],
//     "sections": {"8": ["{CodigoDepend:>6}  {NomeDepend:<40}"],
//                  "12": {"lines": [""], "needs": 5}}
//   }
//
// The layout may also say how its lines look and how its pages are laid
// out, for the renderers to follow (none of it is required):
//
//     "paper": {"size": "a4", "orientation": "landscape", "columns": 150,
//               "font": "DejaVu Sans Mono",
//               "margins_mm": {"top": 8, "right": 15, "bottom": 8, "left": 15}},
//     "outline": "{CodigoEmpresa} - {NomeEmpresa}",
//     "continued": {"text": "{Grupo} (continuação)", "style": "bold"},
//     "sections": {"9": {"lines": [...], "keep_with_next": true,
//                        "group": {"innermost": true}},
//                  "13": {"lines": [...], "style": "bold",
//                         "group": {"indent": 3, "total_prefix": "Total ",
//                                   "bookmark": true}}}
//
// A line or a section may carry a "style": "plain" (the default), "bold", or
// "rule" (a line drawn across the line's width instead of its characters,
// where the format can draw). See SectionDefinition for "keep_with_next" and
// "group"; "outline" and "continued" are explained in ReportDefinition.
//
// "parameters" are the report's declared parameters, in the order the dialog
// visits them; a default of "@today" stands for the day of the run in the
// short date format. A parameter's "kind" tells what it accepts (see
// parameter_kind.h); without one it takes any text:
//
//   {"name": "pIdadeFinal", "kind": "integer", "min": 0, "max": 150, ...}
//   {"name": "pDataEmissao", "kind": "date", "min": "1900-01-01", ...}
//   {"name": "pQuebra", "kind": "choice",
//    "choices": {"1": "empresa", "2": "filial"}, ...}
//
// An integer's "min" and "max" are JSON integers, a date's are ISO texts
// (YYYY-MM-DD), each optional; a choice lists its values with their
// captions, in the dialog's order. A default that is given must fit the kind
// (a date's in the run's short date format). "shown_parameters" are the parameters that the module
// writes for the layout to show (they are not declared: the dialog does not
// offer them). "objects" are the layout's named objects with their first
// captions, which the module may change. A layout line is a text, or an
// object with "text" and "when": it prints only while the value that "when"
// names is not empty. A section is its list of lines, or an object with
// "lines" and "needs" (see SectionDefinition). "fields" are the main query's
// fields the report reads, with their kinds (see FieldDefinition);
// "stored_queries" the queries the module runs through the framework, which
// the host finds and compiles before anything prints. Line texts are fmt format strings with named
// fields (see line_template.h).
#ifndef RUNNER_REPORT_DEFINITION_H_
#define RUNNER_REPORT_DEFINITION_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dataset.h"
#include "runner/parameter_kind.h"

namespace runner {

struct ParameterDefinition {
  std::string name;
  std::string caption;
  std::string default_value;  // may be kTodayDefault
  ParameterKind kind;
};

inline constexpr std::string_view kTodayDefault = "@today";

enum class LineStyle : std::uint8_t { kPlain, kBold, kRule };

struct LayoutLine {
  std::string text;
  std::string when;                // empty: always printed
  std::optional<LineStyle> style;  // none: the section's
};

// How a section's line opens and closes the groups of the listing, so that
// a page that continues a group can say so, and a format with an outline can
// link to the groups. The group's level is fixed ("innermost": deeper than
// every other) or read from the line's leading blanks ("indent": blanks per
// level). A line whose text, after its blanks, begins with "total_prefix"
// is the group's total: it closes its level and every deeper one, and it is
// laid out on the record of the line before it (the group it closes, not
// the next one that the data already stands on). Any other line opens a
// group at its level, closing the open ones of that level and deeper.
struct GroupDefinition {
  bool innermost = false;
  int indent = 0;
  std::string total_prefix;
  bool bookmark = false;  // an outline entry where a group opens
};

struct SectionDefinition {
  std::vector<LayoutLine> lines;
  // Lines that must be left on the page for the section to start there, so
  // that a group header does not stand alone at the foot of a page; 0: as
  // many as the section has.
  int needs = 0;
  LineStyle style = LineStyle::kPlain;
  // The section stays on the page of the section printed after it (an
  // employee line is never left alone at a page foot).
  bool keep_with_next = false;
  std::optional<GroupDefinition> group;
};

// The printed page, for formats that have one (PDF).
struct PaperDefinition {
  std::string size = "a4";                // a4 or letter
  std::string orientation = "landscape";  // landscape or portrait
  int columns = 150;                      // the line width that fills the printable width
  std::string font = "DejaVu Sans Mono";
  double margin_top_mm = 8, margin_right_mm = 15, margin_bottom_mm = 8, margin_left_mm = 15;
};

// A field of the main query as the report needs it. The host loads the
// column by this kind whatever the database calls its type ("integer" is a
// 32-bit integer, "date" a date-time from an ISO 8601 text or the database's
// own date type), and refuses a NULL in a required field.
struct FieldDefinition {
  std::string name;
  host::FieldKind kind = host::FieldKind::kText;
  bool required = false;
};

struct ReportDefinition {
  std::string title;
  std::string main_query;
  std::vector<ParameterDefinition> parameters;
  std::vector<std::string> shown_parameters;
  std::vector<std::pair<std::string, std::string>> objects;  // name, first caption
  std::vector<LayoutLine> page_header;
  std::map<int, SectionDefinition> sections;
  // The lines under the page header of a page that continues open groups,
  // one per group, outermost first; its "Grupo" value is the group's line
  // as it printed. Empty text: no such lines.
  LayoutLine continued;
  // The outline's top entry: a new one wherever this text, rendered on the
  // record of a line, changes. Empty: the outline holds the groups alone.
  std::string outline;
  PaperDefinition paper;
  std::vector<FieldDefinition> fields;      // empty: the database's types decide
  std::vector<std::string> stored_queries;  // compiled before printing
};

// The style's name in the layout ("plain", "bold", "rule").
const char* LineStyleName(LineStyle style);

// Parses a definition; `origin` names it in messages. Raises host::Exception
// naming the origin and what is wrong: malformed JSON, a missing or mistyped
// member, a duplicate parameter or field, a parameter kind that is unknown
// or malformed, a default that does not fit its kind, a field kind other
// than integer, text, date or float, a section number that is not a
// positive integer.
ReportDefinition ParseReportDefinition(std::string_view text, const std::string& origin);
// Reads and parses the file; host::Exception when it cannot be read.
ReportDefinition LoadReportDefinition(const std::filesystem::path& file);

// A parameter's default as the dialog shows it: kTodayDefault becomes the
// date `today` (a date-time) in the short date format; any other text stays.
std::string DefaultText(const ParameterDefinition& parameter, double today);

}  // namespace runner

#endif  // RUNNER_REPORT_DEFINITION_H_
