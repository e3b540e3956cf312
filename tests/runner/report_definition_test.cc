/*
 * Checks how the JSON text of a report definition becomes a ReportDefinition, and which message a
 * malformed one gives. Most tests hand a literal to ParseReportDefinition together with a name
 * that error messages quote; the bundled layout and a missing file go through
 * LoadReportDefinition. DefaultText is tested apart, on parameters built by hand, because its
 * result depends on the day passed in and on the short date format in force.
 */
#include "runner/report_definition.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "tests/support/expect_error.h"
#include "tests/support/main_query.h"

namespace runner {
namespace {

using testing::HasSubstr;
using testing_support::MessageOf;

// Shows the short and the long form of the parts that have both: a header line is a bare text or
// an object with "when", a section is a bare list of lines or an object with "lines" and "needs".
// The parameter pB leaves out what is optional. It has no "fields", and
// ReadsTheFieldsWithTheirKinds relies on that, so adding them here breaks that test.
constexpr const char* kMinimal = R"({
  // comments are allowed
  "title": "T",
  "main_query": "Q",
  "parameters": [{"name": "pA", "caption": "A", "default": "1"}, {"name": "pB"}],
  "shown_parameters": ["pCabecalho"],
  "objects": {"Z": "z", "A": ""},
  "page_header": ["{Titulo}", {"text": "{pA}", "when": "pA"}],
  "sections": {"13": ["{pCabecalho}"], "8": [], "12": {"lines": [""], "needs": 4}}
})";

TEST(ReportDefinition, ReadsEveryPart) {
  ReportDefinition definition = ParseReportDefinition(kMinimal, "test");
  EXPECT_EQ(definition.title, "T");
  EXPECT_EQ(definition.main_query, "Q");
  // ASSERT on a size comes before the indexing below it, since an index past the end of a vector
  // is undefined behaviour and could crash the whole test program.
  ASSERT_EQ(definition.parameters.size(), 2u);
  EXPECT_EQ(definition.parameters[0].name, "pA");
  EXPECT_EQ(definition.parameters[0].caption, "A");
  EXPECT_EQ(definition.parameters[0].default_value, "1");
  // A default left out reads as an empty text, the same as one written as "".
  EXPECT_EQ(definition.parameters[1].default_value, "");
  EXPECT_EQ(definition.shown_parameters, std::vector<std::string>{"pCabecalho"});
  ASSERT_EQ(definition.objects.size(), 2u);
  // "Z" is written before "A", so a parser that sorted the keys would fail here.
  EXPECT_EQ(definition.objects[0].first, "Z") << "objects keep their order";
  ASSERT_EQ(definition.page_header.size(), 2u);
  EXPECT_EQ(definition.page_header[1].text, "{pA}");
  EXPECT_EQ(definition.page_header[1].when, "pA");
  ASSERT_EQ(definition.sections.count(13), 1u);
  EXPECT_EQ(definition.sections.at(13).lines[0].text, "{pCabecalho}");
  // The bare list form has no place for "needs", which then is 0.
  EXPECT_EQ(definition.sections.at(13).needs, 0);
  // An empty list still makes an entry for section 8; if it were dropped, at() would throw.
  EXPECT_TRUE(definition.sections.at(8).lines.empty());
  // One empty text counts as a line, unlike the empty list of section 8.
  EXPECT_EQ(definition.sections.at(12).lines.size(), 1u);
  EXPECT_EQ(definition.sections.at(12).needs, 4);
}

TEST(ReportDefinition, RefusesMalformedDefinitions) {
  struct Case {
    std::string text;
    std::string message_part;
  };
  // Each text breaks one rule, and the part beside it must appear in the message. Names are
  // compared without regard to case, so "pA" and "PA" clash, as do the fields "A" and "a".
  // 2147483648 is one more than a 32-bit integer holds, and 2023-02-29 is no date because 2023 is
  // not a leap year. Bounds of a date are written YYYY-MM-DD, but its default in the short date
  // format, so "2024-01-01" is refused as a default. Positions in messages count from 1.
  const std::vector<Case> cases = {
      {"{", "not valid JSON"},
      {"[]", "must be a JSON object"},
      {R"({"parameters": [], "sections": {}})", "has no \"main_query\""},
      {R"({"main_query": "Q", "sections": {}})", "has no \"parameters\""},
      {R"({"main_query": "Q", "parameters": []})", "has no \"sections\""},
      {R"({"main_query": 3, "parameters": [], "sections": {}})", "\"main_query\" must be a text"},
      {R"({"main_query": "Q", "parameters": [{"name": "pA"}, {"name": "PA"}], "sections": {}})",
       "parameter \"PA\" is declared twice"},
      {R"({"main_query": "Q", "parameters": [{"caption": "x"}], "sections": {}})",
       "parameter 1 has no \"name\""},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "number"}]})",
       "parameter \"pA\" has kind \"number\""},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "integer", "min": 5, "max": 4}]})",
       "has \"min\" above \"max\""},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "integer", "min": 1.5}]})",
       "\"min\" must be a 32-bit integer"},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "integer", "max": 2147483648}]})",
       "\"max\" must be a 32-bit integer"},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "date", "min": "01/01/1900"}]})",
       "\"min\" must be a date YYYY-MM-DD, not '01/01/1900'"},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "date", "max": "2023-02-29"}]})",
       "must be a date YYYY-MM-DD"},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "date", "min": "2000-01-01", "max": "1999-12-31"}]})",
       "has \"min\" after \"max\""},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "choice"}]})",
       "of kind choice needs \"choices\""},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "choice", "choices": {}}]})",
       "of kind choice needs \"choices\""},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "choice", "choices": {"1": 1}}]})",
       "choice '1' must be a text"},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "min": 1}]})",
       "has \"min\", which only an integer or a date takes"},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "integer", "choices": {"1": "a"}}]})",
       "has \"choices\", which only a choice takes"},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "integer", "min": 1, "default": "0"}]})",
       "parameter \"pA\" default '0' is not an integer from 1 on"},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "choice", "choices": {"1": "a"}, "default": "2"}]})",
       "default '2' is not one of 1 (a)"},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "integer", "default": "@today"}]})",
       "defaults to @today, which only a date takes"},
      {R"({"main_query": "Q", "sections": {}, "parameters": [{"name": "pA", "kind": "date", "default": "2024-01-01"}]})",
       "default '2024-01-01' is not a date (dd/mm/yyyy)"},
      {R"({"main_query": "Q", "parameters": [], "sections": {"eight": []}})",
       "section \"eight\" is not a section number"},
      {R"({"main_query": "Q", "parameters": [], "sections": {"0": []}})",
       "section \"0\" is not a section number"},
      {R"({"main_query": "Q", "parameters": [], "sections": {"8": "x"}})",
       "section 8 must be a list of lines"},
      {R"({"main_query": "Q", "parameters": [], "sections": {"8": [1]}})",
       "section 8 line 1 must be a text or an object"},
      {R"({"main_query": "Q", "parameters": [], "sections": {"8": {"needs": 2}}})",
       "section 8 has no \"lines\""},
      {R"({"main_query": "Q", "parameters": [], "sections": {"8": {"lines": [], "needs": -1}}})",
       "section 8 \"needs\" must be a count of lines"},
      {R"({"main_query": "Q", "parameters": [], "sections": {}, "fields": {}})",
       "\"fields\" must be a list"},
      {R"({"main_query": "Q", "parameters": [], "sections": {}, "fields": [{"name": "A"}]})",
       "field \"A\" has no \"kind\""},
      {R"({"main_query": "Q", "parameters": [], "sections": {},
           "fields": [{"name": "A", "kind": "money"}]})",
       "field \"A\" has kind \"money\"; a kind is integer, text, date or float"},
      {R"({"main_query": "Q", "parameters": [], "sections": {},
           "fields": [{"name": "A", "kind": "text"}, {"name": "a", "kind": "date"}]})",
       "field \"a\" is listed twice"},
      {R"({"main_query": "Q", "parameters": [], "sections": {},
           "fields": [{"name": "A", "kind": "text", "required": 1}]})",
       "field \"A\" \"required\" must be true or false"},
      {R"({"main_query": "Q", "parameters": [], "sections": {}, "stored_queries": "X"})",
       "\"stored_queries\" must be a list of query names"},
  };
  for (const Case& c : cases) {
    // The cases share the assertions below, so a failure is told apart only by the definition's
    // text.
    SCOPED_TRACE(c.text);
    const std::string message =
        MessageOf<host::Exception>([&] { ParseReportDefinition(c.text, "the file"); });
    // The name given as the second argument must come back in the message, so that a user learns
    // which file to correct.
    EXPECT_THAT(message, HasSubstr("report definition 'the file': "));
    EXPECT_THAT(message, HasSubstr(c.message_part));
  }
}

TEST(ReportDefinition, ReadsParameterKinds) {
  // One parameter for each kind, with some bounds left out on purpose: pDia has a "min" but no
  // "max".
  ReportDefinition definition = ParseReportDefinition(R"({
    "main_query": "Q", "sections": {},
    "parameters": [
      {"name": "pTexto"},
      {"name": "pIdade", "kind": "integer", "min": -1, "max": 150, "default": "0"},
      {"name": "pDia", "kind": "date", "min": "1900-01-01", "default": "@today"},
      {"name": "pQuebra", "kind": "choice", "choices": {"3": "organograma", "1": "empresa"}}
    ]})",
                                                      "test");
  ASSERT_EQ(definition.parameters.size(), 4u);
  // A parameter that names no kind is a text.
  EXPECT_EQ(definition.parameters[0].kind.type, ParameterKind::Type::kText);
  const ParameterKind& age = definition.parameters[1].kind;
  EXPECT_EQ(age.type, ParameterKind::Type::kInteger);
  // A negative bound is allowed, so -1 cannot serve as a mark for "no minimum".
  EXPECT_EQ(age.minimum, -1);
  EXPECT_EQ(age.maximum, 150);
  const ParameterKind& day = definition.parameters[2].kind;
  EXPECT_EQ(day.type, ParameterKind::Type::kDate);
  // The bound is kept as a date value, not as the text "1900-01-01", so it can be compared
  // whatever the short date format is.
  EXPECT_EQ(day.first_date, host::EncodeDate(1900, 1, 1));
  // A bound left out stays empty instead of becoming some far-off date.
  EXPECT_FALSE(day.last_date.has_value());
  const ParameterKind& group = definition.parameters[3].kind;
  EXPECT_EQ(group.type, ParameterKind::Type::kChoice);
  ASSERT_EQ(group.choices.size(), 2u);
  // The value "3" is written before "1", so sorting the choices by value would be caught here.
  EXPECT_EQ(group.choices[0].value, "3") << "choices keep the order of the definition";
  EXPECT_EQ(group.choices[0].caption, "organograma");
  EXPECT_EQ(group.choices[1].value, "1");
}

TEST(ReportDefinition, TodayDefaultsToTheRunsDateInTheShortFormat) {
  // Both parameters are built with the same empty kind and differ in their default text, so it is
  // that text, not the kind, that makes DefaultText use the day.
  ParameterDefinition issue{"pDataEmissao", "", std::string(kTodayDefault), {}};
  ParameterDefinition age{"pIdadeFinal", "", "99", {}};
  // Day and month differ and are both below 13, so swapping them would give the valid but wrong
  // "06/05/2024".
  host::TDateTime day = host::EncodeDate(2024, 6, 5);
  EXPECT_EQ(DefaultText(issue, day), "05/06/2024");
  EXPECT_EQ(DefaultText(age, day), "99");
  // The format is shared state set outside DefaultText: the same parameter and day now give
  // another text.
  host::SetShortDateFormat("yyyy-mm-dd");
  EXPECT_EQ(DefaultText(issue, day), "2024-06-05");
  // Put back because the setting outlasts this test, and tests that run later in the same process
  // would read dates in the other format. The checks before it are EXPECT, not ASSERT, so a failed
  // one does not skip this line.
  host::SetShortDateFormat("dd/mm/yyyy");
}

// Ties the layout file to the code that uses it: a parameter, section or field renamed or dropped
// on one side shows up here before a report is printed. A change to the layout's parameters,
// fields or stored queries therefore needs the matching change in these lists or in
// kMainQueryColumns.
TEST(ReportDefinition, TheBundledReportDeclaresWhatTheModuleReads) {
  ReportDefinition definition = LoadReportDefinition(BUNDLED_LAYOUT);
  EXPECT_EQ(definition.main_query, "Dependentes");
  std::vector<std::string> names;
  for (const ParameterDefinition& parameter : definition.parameters) {
    names.push_back(parameter.name);
    EXPECT_FALSE(parameter.caption.empty()) << parameter.name;
    EXPECT_FALSE(parameter.default_value.empty()) << parameter.name;
    // A text parameter has no bounds or choices to check a value against, so each one here must be
    // of a narrower kind.
    EXPECT_NE(parameter.kind.type, ParameterKind::Type::kText)
        << parameter.name << ": the host checks every parameter the module reads";
  }
  // Comparing whole vectors checks the order too, and an extra parameter fails just as a missing
  // one does.
  EXPECT_EQ(names, (std::vector<std::string>{"pDataEmissao", "pIdadeInicial", "pIdadeFinal",
                                             "pQuebra", "pNivelOrg", "pQuebraPagina", "poStep_1",
                                             "pTipo", "pSomenteSF", "pSomenteIR"}));
  EXPECT_EQ(definition.parameters[0].default_value, kTodayDefault);
  // Asks only that the section is there; its lines may change freely, and further sections do no
  // harm.
  for (int section : {8, 9, 10, 12, 13}) {
    EXPECT_EQ(definition.sections.count(section), 1u) << "section " << section;
  }
  // The fields the module reads (and the layout shows), by kind, in the
  // main query's order.
  const auto& read = testing_support::kMainQueryColumns;
  // Equal sizes are required before the loop, which walks both lists with one index.
  ASSERT_EQ(definition.fields.size(), std::size(read));
  // Fields are compared by position, so two fields swapped in the layout fail even when both are
  // present.
  for (std::size_t i = 0; i < std::size(read); ++i) {
    EXPECT_EQ(definition.fields[i].name, read[i].name);
    EXPECT_EQ(definition.fields[i].kind, read[i].kind) << read[i].name;
  }
  EXPECT_EQ(definition.stored_queries, std::vector<std::string>{"CalculoEvento19"});
}

TEST(ReportDefinition, ReadsTheFieldsWithTheirKinds) {
  // "required" is given as true, left out and given as false, to tell an omitted flag from a
  // written one.
  ReportDefinition definition = ParseReportDefinition(
      R"({"main_query": "Q", "parameters": [], "sections": {},
          "fields": [{"name": "A", "kind": "integer", "required": true},
                     {"name": "B", "kind": "date"}, {"name": "C", "kind": "float"},
                     {"name": "D", "kind": "text", "required": false}]})",
      "test");
  ASSERT_EQ(definition.fields.size(), 4u);
  EXPECT_EQ(definition.fields[0].kind, host::FieldKind::kInteger);
  EXPECT_TRUE(definition.fields[0].required);
  // The definition's word "date" stands for the host's kDateTime; there is no separate kind for a
  // date without a time.
  EXPECT_EQ(definition.fields[1].kind, host::FieldKind::kDateTime);
  // A field that does not mention "required" is optional.
  EXPECT_FALSE(definition.fields[1].required);
  EXPECT_EQ(definition.fields[2].kind, host::FieldKind::kFloat);
  EXPECT_EQ(definition.fields[3].kind, host::FieldKind::kText);
  // "fields" as a whole may be left out, which gives an empty list and no error, unlike
  // "main_query", "parameters" and "sections".
  EXPECT_TRUE(ParseReportDefinition(kMinimal, "test").fields.empty());
}

TEST(ReportDefinition, AMissingFileIsNamed) {
  // The message must hold the path as it was given, since the failure comes before there is any
  // definition text to quote.
  EXPECT_THAT(
      MessageOf<host::Exception>([] { LoadReportDefinition("/nonexistent/report.layout"); }),
      HasSubstr("/nonexistent/report.layout"));
}

}  // namespace
}  // namespace runner
