/*
 * Checks the one-line templates of a report layout, from parsing to the rendered text.
 * LineTemplate::Parse turns a text into a line or throws, and Names lists its placeholders.
 * Rendering then asks a callback for each value by the placeholder's index and writes to a buffer.
 * The tables pair a template with its exact output, or with a part of its error.
 */
#include "runner/line_template.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "host/exceptions.h"
#include "tests/support/expect_error.h"

namespace runner {
namespace {

using testing::HasSubstr;
using testing_support::MessageOf;

// Renders a line with values looked up by name. The template hands over only an index, which Names
// turns back into the name. The map's at() throws for a name it lacks, so a mistyped test row
// fails instead of rendering blank.
std::string Render(const LineTemplate& line, const std::map<std::string, std::string>& values) {
  fmt::memory_buffer out;
  line.Render(out, [&](int i) -> std::string_view {
    return values.at(line.Names()[static_cast<std::size_t>(i)]);
  });
  return fmt::to_string(out);
}

TEST(LineTemplate, RendersNamedValuesWithTextSpecs) {
  const std::map<std::string, std::string> values = {
      {"Codigo", "42"},
      {"Nome", "Conceição"},
      {"Vazio", ""},
      {"Longo", "abcdefghij"},
      // "Conceição" stored decomposed: c and a with their marks apart.
      {"Decomposto", "Conc\u0327eic\u0327a\u0303o"},
      // Wide characters take two columns each.
      {"Largo", "\u5c71\u7530"}};
  struct Case {
    std::string text;
    std::string expected;
  };
  // Centring puts the odd blank on the right: 42 in five columns has three to spare, one before
  // and two after. A precision cuts and a width only pads, so Longo at width 3 stays whole. Largo
  // cut to 3 keeps one character of two columns, since the second would reach 4; with a width of 3
  // as well, one blank fills the rest.
  const std::vector<Case> cases = {
      {"plain text", "plain text"},
      {"", ""},
      {"{Codigo}", "42"},
      {"[{Codigo:>6}]", "[    42]"},
      {"[{Codigo:<6}]", "[42    ]"},
      {"[{Codigo:^6}]", "[  42  ]"},
      {"[{Codigo:^5}]", "[ 42  ]"},
      {"[{Codigo:6}]", "[42    ]"},
      {"[{Codigo:*>6}]", "[****42]"},
      {"[{Codigo:·>4}]", "[··42]"},
      // Widths count columns, not bytes: "Conceição" takes 9.
      {"[{Nome:<11}]", "[Conceição  ]"},
      {"[{Nome:>11}]", "[  Conceição]"},
      {"[{Nome:.6}]", "[Concei]"},
      {"[{Nome:<8.8}]", "[Conceiçã]"},
      {"[{Longo:<4.4}|{Longo:.0}]", "[abcd|]"},
      // Widths count display columns: marks take none, wide characters two;
      // a cut keeps a character with its marks and never halves one.
      {"[{Decomposto:<11}]", "[Conc\u0327eic\u0327a\u0303o  ]"},
      {"[{Decomposto:>11}]", "[  Conc\u0327eic\u0327a\u0303o]"},
      {"[{Decomposto:.8}]", "[Conc\u0327eic\u0327a\u0303]"},
      {"[{Decomposto:.4}]", "[Conc\u0327]"},
      {"[{Largo:<6}]", "[\u5c71\u7530  ]"},
      {"[{Largo:.3}]", "[\u5c71]"},
      {"[{Largo:<3.3}]", "[\u5c71 ]"},
      {"[{Longo:3}]", "[abcdefghij]"},
      {"[{Vazio:>3}]", "[   ]"},
      {"[{Codigo:s}]", "[42]"},
      {"{{{Codigo}}}", "{42}"},
      {"{Codigo}-{Codigo}", "42-42"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render(LineTemplate::Parse(c.text), values), c.expected) << "line: " << c.text;
  }
}

TEST(LineTemplate, NamesThePlaceholdersInOrder) {
  LineTemplate line = LineTemplate::Parse("{A} {B:>3} {A}");
  // A repeated name is listed again, because an index stands for a placeholder, not for a distinct
  // name.
  EXPECT_EQ(line.Names(), (std::vector<std::string>{"A", "B", "A"}));
}

TEST(LineTemplate, RefusesWhatIsNoTextLine) {
  struct Case {
    std::string text;
    std::string message_part;
  };
  const std::vector<Case> cases = {
      {"{Nome", "a '{' without its '}'"},
      {"Nome}", "a '}' without its '{'"},
      {"{}", "must begin with a name"},
      {"{0}", "must begin with a name"},
      {"{:>5}", "must begin with a name"},
      {"{No-me}", "has a bad name"},
      {"{Nome:{w}}", "cannot take a nested width"},
      {"{Nome:+5}", "a sign or '#' does not apply to a text"},
      {"{Nome:05}", "zero padding does not apply to a text"},
      {"{Nome:>5d}", "it is no text spec"},
      {"{Nome:.}", "a precision needs digits"},
      {"{Nome:99999}", "the width is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line: " + c.text);
    // The fault must come out of Parse itself, before a value is at hand. The message also has to
    // quote the whole line, so that it can be found in a layout.
    const std::string message = MessageOf<host::Exception>([&] { LineTemplate::Parse(c.text); });
    EXPECT_THAT(message, HasSubstr(c.message_part));
    EXPECT_THAT(message, HasSubstr(c.text)) << "names the line";
  }
}

}  // namespace
}  // namespace runner
