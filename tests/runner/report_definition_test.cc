#include "runner/report_definition.h"

#include <gtest/gtest.h>

#include "host/date_time.h"
#include "host/exceptions.h"

namespace runner {
namespace {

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
  ASSERT_EQ(definition.parameters.size(), 2u);
  EXPECT_EQ(definition.parameters[0].name, "pA");
  EXPECT_EQ(definition.parameters[0].caption, "A");
  EXPECT_EQ(definition.parameters[0].default_value, "1");
  EXPECT_EQ(definition.parameters[1].default_value, "");
  EXPECT_EQ(definition.shown_parameters, std::vector<std::string>{"pCabecalho"});
  ASSERT_EQ(definition.objects.size(), 2u);
  EXPECT_EQ(definition.objects[0].first, "Z") << "objects keep their order";
  ASSERT_EQ(definition.page_header.size(), 2u);
  EXPECT_EQ(definition.page_header[1].text, "{pA}");
  EXPECT_EQ(definition.page_header[1].when, "pA");
  ASSERT_EQ(definition.sections.count(13), 1u);
  EXPECT_EQ(definition.sections.at(13).lines[0].text, "{pCabecalho}");
  EXPECT_EQ(definition.sections.at(13).needs, 0);
  EXPECT_TRUE(definition.sections.at(8).lines.empty());
  EXPECT_EQ(definition.sections.at(12).lines.size(), 1u);
  EXPECT_EQ(definition.sections.at(12).needs, 4);
}

TEST(ReportDefinition, RefusesMalformedDefinitions) {
  struct Case {
    std::string text;
    std::string message_part;
  };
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
    try {
      ParseReportDefinition(c.text, "the file");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const host::Exception& error) {
      EXPECT_NE(error.Message().find("report definition 'the file': "), std::string::npos)
          << error.Message();
      EXPECT_NE(error.Message().find(c.message_part), std::string::npos)
          << c.text << "\n  gave: " << error.Message();
    }
  }
}

TEST(ReportDefinition, TodayDefaultsToTheRunsDateInTheShortFormat) {
  ParameterDefinition issue{"pDataEmissao", "", std::string(kTodayDefault)};
  ParameterDefinition age{"pIdadeFinal", "", "99"};
  host::TDateTime day = host::EncodeDate(2024, 6, 5);
  EXPECT_EQ(DefaultText(issue, day), "05/06/2024");
  EXPECT_EQ(DefaultText(age, day), "99");
  host::SetShortDateFormat("yyyy-mm-dd");
  EXPECT_EQ(DefaultText(issue, day), "2024-06-05");
  host::SetShortDateFormat("dd/mm/yyyy");
}

TEST(ReportDefinition, TheBundledReportDeclaresWhatTheModuleReads) {
  ReportDefinition definition = LoadReportDefinition(BUNDLED_LAYOUT);
  EXPECT_EQ(definition.main_query, "Dependentes");
  std::vector<std::string> names;
  for (const ParameterDefinition& parameter : definition.parameters) {
    names.push_back(parameter.name);
    EXPECT_FALSE(parameter.caption.empty()) << parameter.name;
    EXPECT_FALSE(parameter.default_value.empty()) << parameter.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"pDataEmissao", "pIdadeInicial", "pIdadeFinal",
                                             "pQuebra", "pNivelOrg", "pQuebraPagina", "poStep_1",
                                             "pTipo", "pSomenteSF", "pSomenteIR"}));
  EXPECT_EQ(definition.parameters[0].default_value, kTodayDefault);
  for (int section : {8, 9, 10, 12, 13}) {
    EXPECT_EQ(definition.sections.count(section), 1u) << "section " << section;
  }
  // The fields the module reads (and the layout shows), by kind.
  const std::vector<std::pair<std::string, host::FieldKind>> read = {
      {"CodigoEmpresa", host::FieldKind::kInteger},
      {"NomeEmpresa", host::FieldKind::kText},
      {"CodigoEstab", host::FieldKind::kInteger},
      {"NomeEstab", host::FieldKind::kText},
      {"ClassifOrgan", host::FieldKind::kText},
      {"DescrOrgan", host::FieldKind::kText},
      {"CodigoFuncContr", host::FieldKind::kInteger},
      {"NomeFunc", host::FieldKind::kText},
      {"CodigoDepend", host::FieldKind::kInteger},
      {"NomeDepend", host::FieldKind::kText},
      {"DataNasc", host::FieldKind::kDateTime},
      {"Parentesco", host::FieldKind::kInteger},
      {"Sexo", host::FieldKind::kText},
      {"IdadeLimSalFam", host::FieldKind::kInteger},
      {"FormaControleIR", host::FieldKind::kInteger},
      {"IdadeLimIR", host::FieldKind::kInteger},
      {"DataInicialDependPerIR", host::FieldKind::kDateTime},
      {"DataFinalDependPerIR", host::FieldKind::kDateTime}};
  ASSERT_EQ(definition.fields.size(), read.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(definition.fields[i].name, read[i].first);
    EXPECT_EQ(definition.fields[i].kind, read[i].second) << read[i].first;
  }
  EXPECT_EQ(definition.stored_queries, std::vector<std::string>{"CalculoEvento19"});
}

TEST(ReportDefinition, ReadsTheFieldsWithTheirKinds) {
  ReportDefinition definition = ParseReportDefinition(
      R"({"main_query": "Q", "parameters": [], "sections": {},
          "fields": [{"name": "A", "kind": "integer", "required": true},
                     {"name": "B", "kind": "date"}, {"name": "C", "kind": "float"},
                     {"name": "D", "kind": "text", "required": false}]})",
      "test");
  ASSERT_EQ(definition.fields.size(), 4u);
  EXPECT_EQ(definition.fields[0].kind, host::FieldKind::kInteger);
  EXPECT_TRUE(definition.fields[0].required);
  EXPECT_EQ(definition.fields[1].kind, host::FieldKind::kDateTime);
  EXPECT_FALSE(definition.fields[1].required);
  EXPECT_EQ(definition.fields[2].kind, host::FieldKind::kFloat);
  EXPECT_EQ(definition.fields[3].kind, host::FieldKind::kText);
  EXPECT_TRUE(ParseReportDefinition(kMinimal, "test").fields.empty());
}

TEST(ReportDefinition, AMissingFileIsNamed) {
  try {
    LoadReportDefinition("/nonexistent/report.layout");
    FAIL() << "no error";
  } catch (const host::Exception& error) {
    EXPECT_NE(error.Message().find("/nonexistent/report.layout"), std::string::npos);
  }
}

}  // namespace
}  // namespace runner
