/*
 * Reads a report definition from JSON into a ReportDefinition, stopping at the first problem with
 * an exception that names the origin and the place. LoadReportDefinition reads the file and hands
 * its text to ParseReportDefinition, which walks the root's members and leaves the checks of
 * single values to Reader. Each check gets a phrase for the place it looks at, extended on the way
 * down, so that a message can point to one line of one section. Members that are left out keep the
 * defaults of the structures, except for the few that are required.
 */
#include "runner/report_definition.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/text.h"

namespace runner {

namespace {

using Json = nlohmann::ordered_json;

// Holds no state but a reference to the origin, so that string must outlive the reader. In its
// methods, "where" is the phrase that opens the error message.
class Reader {
 public:
  explicit Reader(const std::string& origin) : origin_(origin) {}

  // Being noreturn, it lets callers go on as if the check had passed, and lets Style end without a
  // return.
  [[noreturn]] void Fail(const std::string& problem) const {
    throw host::Exception("report definition '" + origin_ + "': " + problem);
  }

  // The result refers into the object, which must stay alive while it is used.
  const Json& Member(const Json& object, const char* name, const std::string& where) const {
    auto it = object.find(name);
    if (it == object.end()) Fail(where + " has no \"" + name + "\"");
    return *it;
  }

  std::string Text(const Json& value, const std::string& where) const {
    if (!value.is_string()) Fail(where + " must be a text");
    return value.get<std::string>();
  }

  // An absent member and an empty text give the same result; a caller that must tell them apart
  // has to look at the object, as CheckDefault does. A null counts as present and fails as not a
  // text.
  std::string OptionalText(const Json& object, const char* name, const std::string& where) const {
    auto it = object.find(name);
    return it == object.end() ? std::string() : Text(*it, where + " \"" + name + "\"");
  }

  bool Flag(const Json& object, const char* name, const std::string& where) const {
    auto it = object.find(name);
    if (it == object.end()) return false;
    if (!it->is_boolean()) Fail(where + " \"" + name + "\" must be true or false");
    return it->get<bool>();
  }

  // No style is kept apart from an explicit "plain": a line stores the absence, while a section
  // turns it into plain.
  std::optional<LineStyle> Style(const Json& object, const std::string& where) const {
    auto it = object.find("style");
    if (it == object.end()) return std::nullopt;
    std::string name = Text(*it, where + " \"style\"");
    // Compares with LineStyleName, so the names accepted here are those written there. A new style
    // must be added to this list as well to be readable.
    for (LineStyle style : {LineStyle::kPlain, LineStyle::kBold, LineStyle::kRule}) {
      if (name == LineStyleName(style)) return style;
    }
    Fail(where + " has the style '" + name + "', which is none of plain, bold and rule");
  }

  LayoutLine Line(const Json& value, const std::string& where) const {
    // A bare text is the short form of an object with only "text": no condition and no style of
    // its own.
    if (value.is_string()) return {value.get<std::string>(), "", std::nullopt};
    if (!value.is_object()) Fail(where + " must be a text or an object with \"text\"");
    LayoutLine line;
    line.text = Text(Member(value, "text", where), where + " \"text\"");
    line.when = OptionalText(value, "when", where);
    line.style = Style(value, where);
    return line;
  }

  GroupDefinition Group(const Json& value, const std::string& where) const {
    if (!value.is_object()) Fail(where + " must be an object");
    GroupDefinition group;
    group.innermost = Flag(value, "innermost", where);
    if (auto it = value.find("indent"); it != value.end()) {
      if (!it->is_number_integer() || it->get<int>() < 1) {
        Fail(where + " \"indent\" must be a count of blanks, at least 1");
      }
      group.indent = it->get<int>();
    }
    // Equal sides mean a contradiction or a gap. Innermost with an indent of 4 compares true with
    // true and fails; a group that is not innermost and has no positive indent compares false with
    // false and fails too.
    if (group.innermost == (group.indent > 0)) {
      Fail(where + " needs either \"innermost\": true or an \"indent\"");
    }
    group.total_prefix = OptionalText(value, "total_prefix", where);
    group.bookmark = Flag(value, "bookmark", where);
    return group;
  }

  // The fallback is the margin already in the paper definition, so each side can be given alone.
  // Both limits are allowed, and so are fractions such as 12.5.
  double Millimetres(const Json& object, const char* name, double fallback,
                     const std::string& where) const {
    auto it = object.find(name);
    if (it == object.end()) return fallback;
    if (!it->is_number() || it->get<double>() < 0 || it->get<double>() > 100) {
      Fail(where + " \"" + name + "\" must be a number of millimetres from 0 to 100");
    }
    return it->get<double>();
  }

  PaperDefinition Paper(const Json& value) const {
    const std::string where = "\"paper\"";
    if (!value.is_object()) Fail(where + " must be an object");
    PaperDefinition paper;
    if (value.contains("size")) paper.size = Text(value["size"], where + " \"size\"");
    // Checked even when "size" is absent, so the default of PaperDefinition has to be one of these
    // two names as well. The same holds for the orientation below.
    if (paper.size != "a4" && paper.size != "letter") {
      Fail(where + " \"size\" is a4 or letter, not '" + paper.size + "'");
    }
    if (value.contains("orientation")) {
      paper.orientation = Text(value["orientation"], where + " \"orientation\"");
    }
    if (paper.orientation != "landscape" && paper.orientation != "portrait") {
      Fail(where + " \"orientation\" is landscape or portrait, not '" + paper.orientation + "'");
    }
    if (auto it = value.find("columns"); it != value.end()) {
      if (!it->is_number_integer() || it->get<int>() < 1 || it->get<int>() > 1000) {
        Fail(where + " \"columns\" must be a count of columns from 1 to 1000");
      }
      paper.columns = it->get<int>();
    }
    if (value.contains("font")) paper.font = Text(value["font"], where + " \"font\"");
    if (auto it = value.find("margins_mm"); it != value.end()) {
      const std::string margins = where + " \"margins_mm\"";
      if (!it->is_object()) Fail(margins + " must be an object");
      // Passing the current value as fallback leaves a margin that is not listed unchanged.
      paper.margin_top_mm = Millimetres(*it, "top", paper.margin_top_mm, margins);
      paper.margin_right_mm = Millimetres(*it, "right", paper.margin_right_mm, margins);
      paper.margin_bottom_mm = Millimetres(*it, "bottom", paper.margin_bottom_mm, margins);
      paper.margin_left_mm = Millimetres(*it, "left", paper.margin_left_mm, margins);
    }
    return paper;
  }

  std::vector<LayoutLine> Lines(const Json& value, const std::string& where) const {
    if (!value.is_array()) Fail(where + " must be a list of lines");
    std::vector<LayoutLine> lines;
    for (std::size_t i = 0; i < value.size(); ++i) {
      lines.push_back(Line(value[i], where + " line " + std::to_string(i + 1)));
    }
    return lines;
  }

  // The parameter's "kind" with the members that belong to it.
  ParameterKind Kind(const Json& item, const std::string& where) const {
    ParameterKind kind;
    const std::string name = OptionalText(item, "kind", where);
    // A parameter without a kind is a text.
    if (name.empty() || name == "text") {
      kind.type = ParameterKind::Type::kText;
    } else if (name == "integer") {
      kind.type = ParameterKind::Type::kInteger;
      // A bound left out keeps the value that ParameterKind starts with, and the comparison below
      // covers that value too. Equal bounds pass and leave a single value.
      if (auto it = item.find("min"); it != item.end()) kind.minimum = Integer(*it, where, "min");
      if (auto it = item.find("max"); it != item.end()) kind.maximum = Integer(*it, where, "max");
      if (kind.minimum > kind.maximum) Fail(where + " has \"min\" above \"max\"");
    } else if (name == "date") {
      kind.type = ParameterKind::Type::kDate;
      if (auto it = item.find("min"); it != item.end())
        kind.first_date = IsoDate(*it, where, "min");
      if (auto it = item.find("max"); it != item.end()) kind.last_date = IsoDate(*it, where, "max");
      // Either date may be missing, which leaves that side open; the order matters only when both
      // are given.
      if (kind.first_date && kind.last_date && *kind.first_date > *kind.last_date) {
        Fail(where + " has \"min\" after \"max\"");
      }
    } else if (name == "choice") {
      kind.type = ParameterKind::Type::kChoice;
      auto it = item.find("choices");
      if (it == item.end() || !it->is_object() || it->empty()) {
        Fail(where + " of kind choice needs \"choices\", its values with their captions");
      }
      // The member names are the values and the member texts their captions. The ordered JSON type
      // keeps them in the order of the file, and so does the list of choices.
      for (const auto& [value, caption] : it->items()) {
        kind.choices.push_back({value, Text(caption, where + " choice '" + value + "'")});
      }
    } else {
      Fail(where + " has kind \"" + name + "\"; a kind is text, integer, date or choice");
    }
    // A member of another kind is a slip that would go unnoticed.
    const bool ranged =
        kind.type == ParameterKind::Type::kInteger || kind.type == ParameterKind::Type::kDate;
    // For example, a text parameter with "min": 1 is refused here, since the branches above read
    // only the members of their own kind.
    for (const char* member : {"min", "max"}) {
      if (!ranged && item.contains(member)) {
        Fail(where + " has \"" + member + "\", which only an integer or a date takes");
      }
    }
    if (kind.type != ParameterKind::Type::kChoice && item.contains("choices")) {
      Fail(where + " has \"choices\", which only a choice takes");
    }
    return kind;
  }

  // Needs the parameter's default and kind already filled in. The JSON item is passed as well
  // because the parameter alone cannot show whether "default" was written or left out.
  void CheckDefault(const ParameterDefinition& parameter, const Json& item,
                    const std::string& where) const {
    if (!item.contains("default")) return;  // the empty text, checked when a run uses it
    // The word itself stays in the definition, and DefaultText replaces it with a date later. No
    // bounds are applied to it here, because the day is not known yet.
    if (parameter.default_value == kTodayDefault) {
      if (parameter.kind.type != ParameterKind::Type::kDate) {
        Fail(where + " defaults to " + std::string(kTodayDefault) + ", which only a date takes");
      }
      return;
    }
    // Any other default must pass the check of its own kind, so an integer parameter from 1 to 12
    // cannot default to 13.
    if (!FittingValue(parameter.kind, parameter.default_value)) {
      Fail(where + " default '" + parameter.default_value + "' is not " +
           AcceptedValues(parameter.kind));
    }
  }

 private:
  std::int32_t Integer(const Json& value, const std::string& where, const char* member) const {
    // Read as 64 bits and compared before narrowing: 3000000000 is refused instead of turning into
    // a negative number.
    if (!value.is_number_integer() || value.get<std::int64_t>() < INT32_MIN ||
        value.get<std::int64_t>() > INT32_MAX) {
      Fail(where + " \"" + member + "\" must be a 32-bit integer");
    }
    return static_cast<std::int32_t>(value.get<std::int64_t>());
  }

  host::TDateTime IsoDate(const Json& value, const std::string& where, const char* member) const {
    const std::string text = Text(value, where + " \"" + member + "\"");
    int year = 0, month = 0, day = 0;
    host::TDateTime date = 0;
    // The length comes first because the positions after it rely on ten characters. "2024-06-15"
    // is read as 2024 from position 0, 6 from position 5 and 15 from position 8; TryEncodeDate
    // then decides whether the three form a date.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text, 0, 4, year) ||
        !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) ||
        !host::TryEncodeDate(year, month, day, date)) {
      Fail(where + " \"" + member + "\" must be a date YYYY-MM-DD, not '" + text + "'");
    }
    return date;
  }

  // Succeeds only when the number fills all of the count characters: for "1x" parsing stops after
  // one and the result is false. The caller must make sure that the range lies inside the text.
  static bool Digits(const std::string& text, std::size_t at, std::size_t count, int& number) {
    auto [end, error] = std::from_chars(text.data() + at, text.data() + at + count, number);
    return error == std::errc() && end == text.data() + at + count;
  }

  const std::string& origin_;
};

// Reads the declared fields in the order of the list. Messages call a field by its position until
// its name is known, and by its name from then on.
std::vector<FieldDefinition> ReadFields(const Reader& reader, const Json& list) {
  if (!list.is_array()) reader.Fail("\"fields\" must be a list");
  std::vector<FieldDefinition> fields;
  for (const Json& item : list) {
    std::string where = "field " + std::to_string(fields.size() + 1);
    if (!item.is_object()) reader.Fail(where + " must be an object");
    FieldDefinition field;
    field.name = reader.Text(reader.Member(item, "name", where), where + " \"name\"");
    where = "field \"" + field.name + "\"";
    if (field.name.empty()) reader.Fail(where + " needs a name");
    for (const FieldDefinition& earlier : fields) {
      // The comparison is SameText, the host's own, rather than plain equality. Each field is
      // checked against those before it, so the later of two equal names is the one reported.
      if (host::SameText(earlier.name, field.name)) reader.Fail(where + " is listed twice");
    }
    std::string kind = reader.Text(reader.Member(item, "kind", where), where + " \"kind\"");
    if (kind == "integer") {
      field.kind = host::FieldKind::kInteger;
    } else if (kind == "text") {
      field.kind = host::FieldKind::kText;
    } else if (kind == "date") {
      field.kind = host::FieldKind::kDateTime;
    } else if (kind == "float") {
      field.kind = host::FieldKind::kFloat;
    } else {
      reader.Fail(where + " has kind \"" + kind + "\"; a kind is integer, text, date or float");
    }
    // Not read with Flag, which would turn an absent member into false; here the default of
    // FieldDefinition stays.
    if (auto required = item.find("required"); required != item.end()) {
      if (!required->is_boolean()) reader.Fail(where + " \"required\" must be true or false");
      field.required = required->get<bool>();
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

}  // namespace

// Takes the text apart from any file; the origin is used only in messages. An exception leaves no
// partial result, since the definition is returned only at the end.
ReportDefinition ParseReportDefinition(std::string_view text, const std::string& origin) {
  Reader reader(origin);
  // A syntax error gives a discarded value instead of the library's exception, so it is reported
  // like every other problem. Comments in the JSON are skipped.
  Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (root.is_discarded()) reader.Fail("not valid JSON");
  if (!root.is_object()) reader.Fail("the definition must be a JSON object");

  ReportDefinition definition;
  definition.title = reader.OptionalText(root, "title", "the definition");
  definition.main_query =
      reader.Text(reader.Member(root, "main_query", "the definition"), "\"main_query\"");

  // The list must be present even for a report without parameters; it may then be empty.
  const Json& parameters = reader.Member(root, "parameters", "the definition");
  if (!parameters.is_array()) reader.Fail("\"parameters\" must be a list");
  for (const Json& item : parameters) {
    // The number comes from the parameters stored so far, as each is added only at the end of its
    // turn.
    std::string where = "parameter " + std::to_string(definition.parameters.size() + 1);
    if (!item.is_object()) reader.Fail(where + " must be an object");
    ParameterDefinition parameter;
    parameter.name = reader.Text(reader.Member(item, "name", where), where + " \"name\"");
    where = "parameter \"" + parameter.name + "\"";
    if (parameter.name.empty()) reader.Fail(where + " needs a name");
    for (const ParameterDefinition& earlier : definition.parameters) {
      if (host::SameText(earlier.name, parameter.name)) reader.Fail(where + " is declared twice");
    }
    parameter.caption = reader.OptionalText(item, "caption", where);
    parameter.default_value = reader.OptionalText(item, "default", where);
    parameter.kind = reader.Kind(item, where);
    // Must follow the two reads above: it compares the default with the kind.
    reader.CheckDefault(parameter, item, where);
    definition.parameters.push_back(std::move(parameter));
  }

  if (auto it = root.find("shown_parameters"); it != root.end()) {
    if (!it->is_array()) reader.Fail("\"shown_parameters\" must be a list of names");
    for (const Json& name : *it) {
      definition.shown_parameters.push_back(reader.Text(name, "a shown parameter"));
    }
  }
  // Stored as pairs in the order of the file.
  if (auto it = root.find("objects"); it != root.end()) {
    if (!it->is_object()) reader.Fail("\"objects\" must map object names to captions");
    for (const auto& [name, caption] : it->items()) {
      definition.objects.emplace_back(name, reader.Text(caption, "object \"" + name + "\""));
    }
  }
  if (auto it = root.find("page_header"); it != root.end()) {
    definition.page_header = reader.Lines(*it, "the page header");
  }

  if (auto it = root.find("continued"); it != root.end()) {
    definition.continued = reader.Line(*it, "\"continued\"");
  }
  definition.outline = reader.OptionalText(root, "outline", "the definition");
  if (auto it = root.find("paper"); it != root.end()) definition.paper = reader.Paper(*it);
  if (auto it = root.find("fields"); it != root.end()) {
    definition.fields = ReadFields(reader, *it);
  }
  if (auto it = root.find("stored_queries"); it != root.end()) {
    if (!it->is_array()) reader.Fail("\"stored_queries\" must be a list of query names");
    for (const Json& name : *it) {
      definition.stored_queries.push_back(reader.Text(name, "a stored query name"));
    }
  }

  const Json& sections = reader.Member(root, "sections", "the definition");
  if (!sections.is_object()) reader.Fail("\"sections\" must map section numbers to lines");
  for (const auto& [key, lines] : sections.items()) {
    int number = 0;
    // The whole key must be a number from 1 up: "12" passes, while "12a" leaves a character unread
    // and "0" is too low.
    auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
    if (key.empty() || error != std::errc() || end != key.data() + key.size() || number < 1) {
      reader.Fail("section \"" + key + "\" is not a section number");
    }
    // Creates the entry, which is then filled in place through the reference.
    SectionDefinition& section = definition.sections[number];
    std::string where = "section " + key;
    // A section is either an object, whose "lines" are required, or just the list of lines. The
    // short form leaves the other members at their defaults.
    if (lines.is_object()) {
      section.lines = reader.Lines(reader.Member(lines, "lines", where), where);
      if (auto needs = lines.find("needs"); needs != lines.end()) {
        if (!needs->is_number_integer() || needs->get<int>() < 0) {
          reader.Fail(where + " \"needs\" must be a count of lines");
        }
        section.needs = needs->get<int>();
      }
      section.style = reader.Style(lines, where).value_or(LineStyle::kPlain);
      section.keep_with_next = reader.Flag(lines, "keep_with_next", where);
      if (auto group = lines.find("group"); group != lines.end()) {
        section.group = reader.Group(*group, where + " \"group\"");
      }
    } else {
      section.lines = reader.Lines(lines, where);
    }
  }
  return definition;
}

// Adds only the file handling to ParseReportDefinition, with the path as origin. An empty file is
// read as an empty text and then refused as invalid JSON.
ReportDefinition LoadReportDefinition(const std::filesystem::path& file) {
  std::error_code error;
  // With an error code, a missing file gives false here instead of throwing, and the failed open
  // below reports it.
  if (std::filesystem::is_directory(file, error)) {
    // A folder opens as a stream that reads nothing.
    throw host::Exception("cannot read the report definition '" + file.string() +
                          "': it is a folder");
  }
  std::ifstream stream(file, std::ios::binary);
  if (!stream) throw host::Exception("cannot read the report definition '" + file.string() + "'");
  std::ostringstream text;
  text << stream.rdbuf();
  return ParseReportDefinition(text.str(), file.string());
}

// These names are also what Style accepts in a definition, so changing one changes which files can
// be read.
const char* LineStyleName(LineStyle style) {
  switch (style) {
    case LineStyle::kPlain:
      return "plain";
    case LineStyle::kBold:
      return "bold";
    case LineStyle::kRule:
      return "rule";
  }
  // Reached by a value that no case names.
  return "plain";
}

// The caller supplies the day, so the function reads no clock. The today word becomes that day in
// the format of DateToStr; any other default is returned as written.
std::string DefaultText(const ParameterDefinition& parameter, double today) {
  if (parameter.default_value == kTodayDefault) return host::DateToStr(today);
  return parameter.default_value;
}

}  // namespace runner
