// One line of a layout, compiled once: literal text and named placeholders
// in fmt's replacement-field syntax, such as
//
//   "{CodigoDepend:>6}  {NomeDepend:<40.40} {DataNasc}"
//
// Placeholders name a value (a field, a parameter, ...) that the caller
// resolves; every value is a text, so a format spec is a text spec:
// [[fill]align][width][.precision][s], widths counted in characters (UTF-8
// code points), precision cutting the text. "{{" and "}}" stand for braces.
// Rendering applies the spec with fmt, parsing nothing but the spec itself.
#ifndef RUNNER_LINE_TEMPLATE_H_
#define RUNNER_LINE_TEMPLATE_H_

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace runner {

class LineTemplate {
 public:
  // Raises host::Exception describing the fault (an unclosed or stray brace,
  // a placeholder without a name or with a spec that is no text spec).
  static LineTemplate Parse(std::string_view text);

  // The names of the placeholders in order of appearance; a name used twice
  // appears twice. Placeholder i of Render is Names()[i].
  const std::vector<std::string>& Names() const { return names_; }
  bool Empty() const { return segments_.empty(); }

  // Appends the line to `out`; `value(i)` gives the text of placeholder i,
  // valid until the next call of `value`.
  template <typename ValueOf>
  void Render(fmt::memory_buffer& out, ValueOf&& value) const {
    for (const Segment& segment : segments_) {
      if (segment.placeholder < 0) {
        out.append(segment.text);
        continue;
      }
      std::string_view text = value(segment.placeholder);
      if (segment.text.empty()) {
        out.append(text);
      } else {
        fmt::format_to(fmt::appender(out), fmt::runtime(segment.text), text);
      }
    }
  }

 private:
  struct Segment {
    int placeholder;   // -1 for literal text
    std::string text;  // the literal, or "{:SPEC}" (empty without a spec)
  };

  std::vector<Segment> segments_;
  std::vector<std::string> names_;
};

}  // namespace runner

#endif  // RUNNER_LINE_TEMPLATE_H_
