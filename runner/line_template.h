// One line of a layout, compiled once: literal text and named placeholders
// in fmt's replacement-field syntax, such as
//
//   "{CodigoDepend:>6}  {NomeDepend:<40.40} {DataNasc}"
//
// Placeholders name a value (a field, a parameter, ...) that the caller
// resolves; every value is a text, so a format spec is a text spec:
// [[fill]align][width][.precision][s], widths and precisions counted in
// display columns, so that columns line up on a monospaced page whatever
// the text holds: a combining mark takes no column, an East Asian wide
// character two, any other character one (host::DisplayWidth). Precision
// cuts the text to that many columns, never inside a character nor between
// a character and its marks; the fill character counts one column. "{{" and
// "}}" stand for braces. Each spec is parsed once.
#ifndef RUNNER_LINE_TEMPLATE_H_
#define RUNNER_LINE_TEMPLATE_H_

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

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
      if (segment.spec.width == 0 && segment.spec.precision < 0) {
        out.append(text);
      } else {
        Apply(segment.spec, text, out);
      }
    }
  }

 private:
  // A parsed text spec: [[fill]align][width][.precision].
  struct Spec {
    std::string fill = " ";  // one code point
    char align = '<';
    int width = 0;
    int precision = -1;  // -1: no cut
  };
  struct Segment {
    int placeholder;   // -1 for literal text
    std::string text;  // the literal
    Spec spec;
  };

  static void Apply(const Spec& spec, std::string_view text, fmt::memory_buffer& out);

  std::vector<Segment> segments_;
  std::vector<std::string> names_;
};

}  // namespace runner

#endif  // RUNNER_LINE_TEMPLATE_H_
