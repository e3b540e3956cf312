/*
 * Turns a report definition into lines bound to indexes, so that printing does no lookup by name.
 * The constructor gives objects and parameters their slots, then Compile parses each line and Bind
 * resolves each name to an entry of values_; slots must exist first, because Bind searches them.
 * Later, Printable and Render pass those entries to Text, which reads the caller's values, the
 * page values or a stored record. Text may answer with a view into the caller's Scratch, so a
 * thread must not share one with another. Classify and SameFields answer questions about group
 * lines and repeated fields without rendering.
 */
#include "runner/bound_layout.h"

#include <limits>

#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/power_param.h"
#include "host/variant.h"

namespace runner {

namespace {

// A date's slot is its whole part modulo this count, so 16384 consecutive days never displace each
// other.
constexpr std::size_t kDateTextsKept = 1 << 14;

// An empty text counts as blank too, since nothing other than a blank is found in it.
bool IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

BoundLayout::BoundLayout(const ReportDefinition& definition, const host::TpqPowerParam& params,
                         const host::MemDataSet& dataset, std::string print_time)
    : dataset_(dataset), title_(definition.title), print_time_(std::move(print_time)) {
  for (const auto& [name, caption] : definition.objects) {
    // The first of two objects with the same name wins. Skipping here, before the push, keeps slot
    // numbers and positions in initial_ equal.
    if (object_slots_.count(name) != 0) continue;
    object_slots_.emplace(name, static_cast<int>(initial_.size()));
    initial_.push_back(caption);
  }
  declared_ = definition.shown_parameters;
  for (const ParameterDefinition& parameter : definition.parameters) {
    declared_.push_back(parameter.name);
  }
  // Parameter slots follow the object slots in the same vector: after three objects the first
  // parameter gets slot 3. Names that differ only in case share one slot, and a parameter that
  // params does not have starts as an empty text.
  for (const std::string& name : declared_) {
    if (parameter_slots_.count(name) != 0) continue;
    parameter_slots_.emplace(name, static_cast<int>(initial_.size()));
    const host::TpqParamItem* item = params.Param(name);
    initial_.push_back(item != nullptr ? item->Value() : std::string());
  }

  if (definition.page_header.size() > static_cast<std::size_t>(kMaxHeaderLines)) {
    throw host::Exception("the layout's page header has " +
                          std::to_string(definition.page_header.size()) + " lines; at most " +
                          std::to_string(kMaxHeaderLines) + " are allowed");
  }
  for (const LayoutLine& line : definition.page_header) {
    header_.push_back(Compile(line, LineStyle::kPlain, "page header"));
  }
  for (const auto& [number, section] : definition.sections) {
    // The bound section keeps its own copy of the group, so lines can point to it after the
    // definition is gone.
    Section& bound = sections_[number];
    const std::string where = "section " + std::to_string(number);
    bound.needs = section.needs;
    bound.keep_with_next = section.keep_with_next;
    bound.group = section.group;
    for (const LayoutLine& line : section.lines) {
      bound.lines.push_back(Compile(line, section.style, where));
    }
  }
  // Group pointers are set by line id once all sections are compiled. They point into map nodes,
  // which stay in place when the map grows, unlike the elements of lines_.
  for (const auto& [number, bound] : sections_) {
    if (!bound.group) continue;
    for (int id : bound.lines) lines_[static_cast<std::size_t>(id)].group = &*bound.group;
  }
  if (!definition.continued.text.empty()) {
    continued_ = Compile(definition.continued, LineStyle::kPlain, "continuation line");
  }
  if (!definition.outline.empty()) {
    outline_ = Compile({definition.outline, "", std::nullopt}, LineStyle::kPlain, "outline");
  }
}

BoundLayout::~BoundLayout() = default;

BoundLayout::Scratch::Scratch() : date_texts_(kDateTextsKept) {}

// Returns the line's id, its position in lines_. Callers keep ids, not references, because a later
// push can move the lines.
int BoundLayout::Compile(const LayoutLine& layout, LineStyle style, std::string_view where) {
  // A style given on the line itself wins over the style of its section.
  Line line{LineTemplate::Parse(layout.text), {}, -1, layout.style.value_or(style), false};
  for (const std::string& name : line.text.Names()) line.values.push_back(Bind(name, where));
  if (!layout.when.empty()) line.when = Bind(layout.when, where);
  // A line with placeholders is no spacer even if its values all turn out empty, because that
  // depends on the record.
  line.spacer = line.text.Names().empty() && IsBlank(layout.text);
  lines_.push_back(std::move(line));
  return static_cast<int>(lines_.size()) - 1;
}

// Resolves a name in a fixed order, so an object or parameter hides a field with the same name.
// Object names must match exactly, while parameter names ignore case. For a field, its position
// and kind are stored here, which spares Text a search on every record.
int BoundLayout::Bind(std::string_view name, std::string_view where) {
  Value value{Value::Kind::kField};
  if (name == "Pagina") {
    value.kind = Value::Kind::kPage;
  } else if (name == "Paginas") {
    value.kind = Value::Kind::kPages;
  } else if (name == "Titulo") {
    value.kind = Value::Kind::kTitle;
  } else if (name == "Impressao") {
    value.kind = Value::Kind::kPrintTime;
  } else if (name == "Grupo") {
    value.kind = Value::Kind::kGroup;
  } else if (int object = ObjectSlot(name); object >= 0) {
    value.kind = Value::Kind::kChangeable;
    value.index = object;
  } else if (int parameter = ParameterSlot(name); parameter >= 0) {
    value.kind = Value::Kind::kChangeable;
    value.index = parameter;
  } else if (const host::Field* field = dataset_.FindField(name)) {
    value.index = field->Index();
    value.field_kind = field->Kind();
  } else {
    throw host::Exception("the layout's " + std::string(where) + " shows '" + std::string(name) +
                          "', which is no field of the main query, report parameter or layout "
                          "object");
  }
  values_.push_back(value);
  return static_cast<int>(values_.size()) - 1;
}

const BoundLayout::Section* BoundLayout::FindSection(int number) const {
  auto it = sections_.find(number);
  return it == sections_.end() ? nullptr : &it->second;
}

int BoundLayout::ParameterSlot(std::string_view name) const {
  auto it = parameter_slots_.find(name);
  return it == parameter_slots_.end() ? -1 : it->second;
}

int BoundLayout::ObjectSlot(std::string_view name) const {
  auto it = object_slots_.find(name);
  return it == object_slots_.end() ? -1 : it->second;
}

std::uint32_t BoundLayout::CurrentRecord() const { return dataset_.CurrentRecord(); }

// Gives the current text of a bound value. A view into scratch.text_ lasts only until the next
// number is formatted with the same scratch, so the caller must use or copy it before then.
// `values` must be laid out by slot as InitialValues is.
std::string_view BoundLayout::Text(int index, const Values& values, std::uint32_t record,
                                   const PageValues& page, Scratch& scratch) const {
  const Value& value = values_[static_cast<std::size_t>(index)];
  switch (value.kind) {
    case Value::Kind::kPage:
    case Value::Kind::kPages: {
      fmt::format_int number(value.kind == Value::Kind::kPage ? page.page : page.pages);
      // The digits live in the local formatter, so they are copied to the scratch before it goes.
      scratch.text_.assign(number.data(), number.size());
      return scratch.text_;
    }
    case Value::Kind::kTitle:
      return title_;
    case Value::Kind::kPrintTime:
      return print_time_;
    case Value::Kind::kGroup:
      return page.group;
    case Value::Kind::kChangeable:
      return values[static_cast<std::size_t>(value.index)];
    case Value::Kind::kField: {
      // Null reads as an empty text, which also makes a "when" bound to this field suppress its
      // line.
      if (dataset_.IsNullIn(record, value.index)) return {};
      switch (value.field_kind) {
        case host::FieldKind::kInteger: {
          fmt::format_int number(dataset_.IntegerIn(record, value.index));
          scratch.text_.assign(number.data(), number.size());
          return scratch.text_;
        }
        case host::FieldKind::kText:
          return dataset_.TextIn(record, value.index);
        case host::FieldKind::kDateTime: {
          double date = dataset_.NumberIn(record, value.index);
          // Both 28616 and 45000.75 fall in slot 12232. The full value is compared below, so dates
          // that share a slot, or two times on one day, replace each other's text and are never
          // mixed up.
          auto slot = static_cast<std::size_t>(static_cast<std::int64_t>(date)) % kDateTextsKept;
          Scratch::DateText& cached = scratch.date_texts_[slot];
          if (cached.value != date) {
            cached.value = date;
            cached.text = host::Variant::DateTime(date).AsText();
          }
          return cached.text;
        }
        case host::FieldKind::kFloat:
          scratch.text_ = host::Variant::Float(dataset_.NumberIn(record, value.index)).AsText();
          return scratch.text_;
      }
      return {};
    }
  }
  return {};
}

bool BoundLayout::Printable(int id, const Values& values, std::uint32_t record,
                            const PageValues& page, Scratch& scratch) const {
  const Line& line = LineAt(id);
  // Only an empty text suppresses the line: a "when" value of "0" or of blanks still prints it.
  return line.when < 0 || !Text(line.when, values, record, page, scratch).empty();
}

void BoundLayout::Render(int id, const Values& values, std::uint32_t record, const PageValues& page,
                         fmt::memory_buffer& out, Scratch& scratch) const {
  const Line& line = LineAt(id);
  const std::size_t start = out.size();
  line.text.Render(out, [&](int i) {
    return Text(line.values[static_cast<std::size_t>(i)], values, record, page, scratch);
  });
  // Trimming stops at `start`, so blanks that ended the buffer before this line are kept. A line
  // of blanks alone adds nothing.
  std::size_t size = out.size();
  while (size > start && out.data()[size - 1] == ' ') --size;
  out.resize(size);
}

// The level is the number of leading blanks divided by the indent, rounded down: 5 blanks with an
// indent of 2 give level 2. An innermost group gets the highest int, below any level found by
// indent. The indent must not be zero for other groups, since it divides.
BoundLayout::GroupLine BoundLayout::Classify(const GroupDefinition& group, std::string_view text) {
  std::size_t blanks = text.find_first_not_of(' ');
  // For an all-blank text, npos would make substr throw; the size gives an empty rest instead.
  if (blanks == std::string_view::npos) blanks = text.size();
  GroupLine line{
      group.innermost ? std::numeric_limits<int>::max() : static_cast<int>(blanks) / group.indent,
      false};
  line.total = !group.total_prefix.empty() && text.substr(blanks).starts_with(group.total_prefix);
  return line;
}

// Compares stored values without formatting them. Page values, parameters and objects are passed
// over, and so is the line's "when"; a line without fields is therefore the same on any two
// records. Two nulls are equal, but a null differs from an empty text.
bool BoundLayout::SameFields(int id, std::uint32_t a, std::uint32_t b) const {
  if (a == b) return true;
  for (int index : LineAt(id).values) {
    const Value& value = values_[static_cast<std::size_t>(index)];
    if (value.kind != Value::Kind::kField) continue;
    bool null_a = dataset_.IsNullIn(a, value.index);
    if (null_a != dataset_.IsNullIn(b, value.index)) return false;
    if (null_a) continue;
    switch (value.field_kind) {
      case host::FieldKind::kInteger:
        if (dataset_.IntegerIn(a, value.index) != dataset_.IntegerIn(b, value.index)) return false;
        break;
      case host::FieldKind::kText:
        if (dataset_.TextIn(a, value.index) != dataset_.TextIn(b, value.index)) return false;
        break;
      case host::FieldKind::kDateTime:
      case host::FieldKind::kFloat:
        if (dataset_.NumberIn(a, value.index) != dataset_.NumberIn(b, value.index)) return false;
        break;
    }
  }
  return true;
}

}  // namespace runner
