#include "runner/line_template.h"

#include "host/exceptions.h"

namespace runner {

namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsAlign(char c) { return c == '<' || c == '>' || c == '^'; }

std::size_t CodePointSize(std::string_view text, std::size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  std::size_t size = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xe ? 3 : 4;
  return at + size <= text.size() ? size : text.size() - at;
}

// Why `spec` is no text spec, or null when it is one.
const char* SpecFault(std::string_view spec) {
  std::size_t i = 0;
  if (!spec.empty()) {
    std::size_t fill = CodePointSize(spec, 0);
    if (fill < spec.size() && IsAlign(spec[fill])) {
      if (spec[0] == '{' || spec[0] == '}') return "a brace cannot be the fill character";
      i = fill + 1;
    } else if (IsAlign(spec[0])) {
      i = 1;
    }
  }
  if (i < spec.size() && (spec[i] == '+' || spec[i] == '-' || spec[i] == ' ' || spec[i] == '#')) {
    return "a sign or '#' does not apply to a text";
  }
  if (i < spec.size() && spec[i] == '0') return "zero padding does not apply to a text";
  while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') ++i;
  if (i < spec.size() && spec[i] == '.') {
    ++i;
    std::size_t digits = i;
    while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') ++i;
    if (i == digits) return "a precision needs digits after '.'";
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
    if (!literal.empty()) line.segments_.push_back({-1, std::move(literal)});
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
    if (const char* fault = SpecFault(spec)) {
      Fail(text, "the spec of {" + std::string(field) + "}: " + fault);
    }
    flush();
    line.segments_.push_back({static_cast<int>(line.names_.size()),
                              spec.empty() ? std::string() : "{:" + std::string(spec) + "}"});
    line.names_.emplace_back(name);
    i = close + 1;
  }
  flush();
  return line;
}

}  // namespace runner
