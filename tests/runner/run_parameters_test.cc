/*
 * Follows report parameters from their declaration to the text shown for them. A JSON definition
 * is parsed once per test, and ResolveParameterValues turns a list of assignments into one string
 * per declared parameter, in declaration order. CheckParameterValues then rewrites those strings
 * in place, and ParameterListing prints them.
 */
#include "runner/run_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "tests/support/expect_error.h"

namespace runner {
namespace {

using testing_support::MessageOf;

// pTexto has only a name, so it shows what holds when kind and default are left out: any text,
// empty by default.
constexpr const char* kDefinition = R"({
  "main_query": "Q",
  "parameters": [
    {"name": "pDia", "kind": "date", "default": "@today"},
    {"name": "pIdade", "caption": "Idade", "kind": "integer", "min": 0, "max": 150,
     "default": "99"},
    {"name": "pModo", "kind": "choice", "choices": {"1": "um", "2": "dois"}, "default": "1"},
    {"name": "pTexto"}
  ],
  "sections": {}
})";

class RunParametersTest : public ::testing::Test {
 protected:
  std::vector<std::string> Resolve(const std::vector<ParamAssignment>& assignments) const {
    return ResolveParameterValues(definition_, assignments, today_);
  }

  ReportDefinition definition_ = ParseReportDefinition(kDefinition, "test");
  // A fixed day, so that "@today" resolves to 05/06/2024 on every run.
  host::TDateTime today_ = host::EncodeDate(2024, 6, 5);
};

TEST_F(RunParametersTest, DefaultsThenTheLastAssignmentOfEachName) {
  EXPECT_EQ(Resolve({}), (std::vector<std::string>{"05/06/2024", "99", "1", ""}));
  // Names match in any case and the later one wins: "7" gives way to "+8", which stays as typed
  // because resolving does not normalise.
  EXPECT_EQ(Resolve({{"PIDADE", "7"}, {"pTexto", "a"}, {"pidade", "+8"}}),
            (std::vector<std::string>{"05/06/2024", "+8", "1", "a"}));
}

TEST_F(RunParametersTest, AnUnknownNameListsTheDeclaredOnes) {
  EXPECT_EQ(MessageOf<UsageError>([&] {
              Resolve({{"pIdade", "1"}, {"pEmpresa", "1"}});
            }),
            "the report has no parameter 'pEmpresa' (it declares pDia, pIdade, pModo, pTexto)");
}

TEST_F(RunParametersTest, CheckStoresPlainFormsAndRefusesTheFirstMisfitInDeclarationOrder) {
  // The day comes first: "1/2/2024" is 1 February.
  std::vector<std::string> values = Resolve({{"pIdade", " 007"}, {"pDia", "1/2/2024"}});
  CheckParameterValues(definition_, values);
  EXPECT_EQ(values, (std::vector<std::string>{"01/02/2024", "7", "1", ""}));

  // Both values are misfits and pModo is assigned first, but pIdade is declared before it.
  values = Resolve({{"pModo", "3"}, {"pIdade", "abc"}});
  EXPECT_EQ(MessageOf<UsageError>([&] { CheckParameterValues(definition_, values); }),
            "pIdade: 'abc' is not an integer from 0 to 150");
}

TEST_F(RunParametersTest, ListingShowsValuesCaptionsAndWhatEachAccepts) {
  std::vector<std::string> values = Resolve({{"pIdade", "12"}, {"pTexto", "x"}});
  EXPECT_EQ(ParameterListing(definition_, values),
            "pDia=05/06/2024\n"
            "    a date (dd/mm/yyyy); by default the day of the run\n"
            "pIdade=12\n"
            "    Idade\n"
            "    an integer from 0 to 150; by default '99'\n"
            "pModo=1\n"
            "    one of 1 (um), 2 (dois)\n"
            "pTexto=x\n"
            "    any text; by default empty\n");
}

}  // namespace
}  // namespace runner
