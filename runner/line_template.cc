/*
 * Compiles a layout line into segments of literal text and placeholders, and pads or cuts a value
 * to its spec. Parse scans the text once, gathers literal characters until a placeholder begins,
 * and leaves the placeholder's format to ParseSpec; a fault found on the way throws with the whole
 * line quoted. Rendering walks the segments and calls Apply only for a placeholder with a width or
 * a precision.
 */
#include "runner/line_template.h"

#include "host/exceptions.h"
#include "host/text.h"

namespace runner {

namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsAlign(char c) { return c == '<' || c == '>' || c == '^'; }

// Bounds widths and precisions alike, and keeps the digit loop from overflowing: the value is at
// most 10000 before it is multiplied by ten.
constexpr int kMaxWidth = 10000;

// Parses a text spec; returns why it is none, or null.
const char* ParseSpec(std::string_view spec, std::string& fill, char& align, int& width,
                      int& precision) {
  std::size_t i = 0;
  if (!spec.empty()) {
    // The second position is tried first, so in "*>6" the star is the fill, and "<<6" is a '<'
    // fill aligned left. In ">6" no alignment follows the first code point, and the next branch
    // takes the '>' itself.
    std::size_t fill_size = host::CodePointPrefix(spec, 1);
    if (fill_size < spec.size() && IsAlign(spec[fill_size])) {
      if (spec[0] == '{' || spec[0] == '}') return "a brace cannot be the fill character";
      fill.assign(spec.substr(0, fill_size));
      align = spec[fill_size];
      i = fill_size + 1;
    } else if (IsAlign(spec[0])) {
      align = spec[0];
      i = 1;
    }
  }
  if (i < spec.size() && (spec[i] == '+' || spec[i] == '-' || spec[i] == ' ' || spec[i] == '#')) {
    return "a sign or '#' does not apply to a text";
  }
  if (i < spec.size() && spec[i] == '0') return "zero padding does not apply to a text";
  // Digits into `target`: false when there are none or they pass kMaxWidth.
  auto number = [&](int& target) {
    std::size_t first = i;
    int value = 0;
    while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') {
      value = value * 10 + (spec[i++] - '0');
      if (value > kMaxWidth) return false;
    }
    target = value;
    return i > first;
  };
  // The first digit is known to be there, so false can only mean a width above kMaxWidth.
  if (i < spec.size() && spec[i] >= '1' && spec[i] <= '9' && !number(width)) {
    return "the width is too large";
  }
  if (i < spec.size() && spec[i] == '.') {
    ++i;
    if (!number(precision)) return "a precision needs digits after '.', at most 10000";
  }
  if (i < spec.size() && spec[i] == 's') ++i;
  if (i != spec.size()) return "it is no text spec ([[fill]align][width][.precision][s])";
  return nullptr;
}

[[noreturn]] void Fail(std::string_view text, const std::string& problem) {
  throw host::Exception("layout line \"" + std::string(text) + "\": " + problem);
}

}  // namespace

LineTemplate LineTemplate::Parse(std::string_view text) {
  LineTemplate line;
  std::string literal;
  auto flush = [&] {
    if (!literal.empty()) line.segments_.push_back({-1, std::move(literal), Spec{}});
    // A moved-from string holds an unspecified value, so it must be cleared before it gathers the
    // next literal.
    literal.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        literal += '}';
        i += 2;
        continue;
      }
      Fail(text, "a '}' without its '{' (write \"}}\" for a brace)");
    }
    if (c != '{') {
      literal += c;
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      literal += '{';
      i += 2;
      continue;
    }
    // The first '}' closes the field, doubled or not: "{a}}}" is placeholder a followed by a
    // literal brace.
    std::size_t close = text.find('}', i);
    if (close == std::string_view::npos) Fail(text, "a '{' without its '}'");
    std::string_view field = text.substr(i + 1, close - i - 1);
    std::size_t colon = field.find(':');
    std::string_view name = field.substr(0, colon);
    std::string_view spec = colon == std::string_view::npos ? "" : field.substr(colon + 1);
    if (name.empty() || !IsNameStart(name.front())) {
      Fail(text, "placeholder {" + std::string(field) + "} must begin with a name");
    }
    for (char n : name) {
      if (!IsNameChar(n)) Fail(text, "placeholder {" + std::string(field) + "} has a bad name");
    }
    if (spec.find('{') != std::string_view::npos) {
      Fail(text, "placeholder {" + std::string(name) + "} cannot take a nested width");
    }
    // The index is taken before the name is added below, so it is the name's position in names_.
    Segment segment{static_cast<int>(line.names_.size()), std::string(), Spec{}};
    if (const char* fault = ParseSpec(spec, segment.spec.fill, segment.spec.align,
                                      segment.spec.width, segment.spec.precision)) {
      Fail(text, "the format of {" + std::string(field) + "}: " + fault);
    }
    // The literal read so far stands before this placeholder and must be stored first.
    flush();
    line.segments_.push_back(std::move(segment));
    line.names_.emplace_back(name);
    i = close + 1;
  }
  flush();
  return line;
}

void LineTemplate::Apply(const Spec& spec, std::string_view text, fmt::memory_buffer& out) {
  // Widths and precisions count display columns.
  int count = 0;
  if (spec.precision >= 0) {
    std::size_t columns = 0;
    text = text.substr(
        0, host::DisplayPrefix(text, static_cast<std::size_t>(spec.precision), &columns));
    count = static_cast<int>(columns);
  } else {
    count = static_cast<int>(host::DisplayWidth(text));
  }
  int padding = spec.width > count ? spec.width - count : 0;
  // When centred, an odd column goes to the right: width 8 and a text of 3 columns leave 5 to pad,
  // 2 before and 3 after.
  int before = spec.align == '>' ? padding : spec.align == '^' ? padding / 2 : 0;
  auto pad = [&](int times) {
    if (spec.fill.size() == 1) {
      for (int k = 0; k < times; ++k) out.push_back(spec.fill[0]);
    } else {
      for (int k = 0; k < times; ++k) out.append(spec.fill);
    }
  };
  pad(before);
  out.append(text);
  pad(padding - before);
}

}  // namespace runner
