/*
 * Checks how PlanColumns joins the columns a query returns with the fields a report declares. One
 * test reads the plans, which come back one for each column and in column order; the other
 * compares the whole text of the error. No query runs here: the columns are written out by hand,
 * with nullopt as the kind of a type that maps to none.
 */
#include "runner/field_contract.h"

#include <gtest/gtest.h>

#include "host/exceptions.h"

namespace runner {
namespace {

using host::FieldKind;

// Gives the text of the EDatabaseError that PlanColumns throws, or "no error" when it returns, so
// both outcomes compare as strings. An exception of another type is not caught here and fails the
// test.
std::string ErrorOf(const std::vector<ResultColumn>& columns,
                    const std::vector<FieldDefinition>& fields) {
  try {
    PlanColumns("Q", columns, fields);
  } catch (const host::EDatabaseError& error) {
    return error.Message();
  }
  return "no error";
}

TEST(FieldContract, DeclaredKindsComeBeforeTheColumnsOwn) {
  const std::vector<ResultColumn> columns = {
      {"codigo", FieldKind::kInteger, "INTEGER"},
      {"DataNasc", FieldKind::kText, "(none)"},
      {"Extra", FieldKind::kFloat, "REAL"},
      {"Odd", std::nullopt, "uuid"},
  };
  const std::vector<FieldDefinition> fields = {{"Codigo", FieldKind::kInteger, true},
                                               {"DATANASC", FieldKind::kDateTime, false},
                                               {"Odd", FieldKind::kText, false}};
  // Names match without regard to case: the column codigo meets the declared Codigo, and DataNasc
  // meets DATANASC, whose declared date replaces the column's text kind.
  std::vector<ColumnPlan> plans = PlanColumns("Q", columns, fields);
  ASSERT_EQ(plans.size(), 4u);
  EXPECT_EQ(plans[0].name, "codigo") << "the column keeps its own spelling";
  EXPECT_TRUE(plans[0].declared && plans[0].required && plans[0].int32);
  EXPECT_EQ(plans[1].kind, FieldKind::kDateTime);
  EXPECT_FALSE(plans[1].required || plans[1].int32);
  EXPECT_EQ(plans[2].kind, FieldKind::kFloat);
  EXPECT_FALSE(plans[2].declared);
  EXPECT_EQ(plans[3].kind, FieldKind::kText) << "a declared kind serves an unmapped type";
}

TEST(FieldContract, FaultsAreNamedAtOnce) {
  struct Case {
    std::vector<ResultColumn> columns;
    std::vector<FieldDefinition> fields;
    std::string message;
  };
  // Missing fields are gathered into one message in declared order, with a count from two on: the
  // second row lacks A and C.
  const std::vector<Case> cases = {
      {{{"A", FieldKind::kText, "TEXT"}},
       {{"A", FieldKind::kText, false}, {"B", FieldKind::kText, false}},
       "stored query 'Q' lacks a field the report needs: B"},
      {{{"B", FieldKind::kText, "TEXT"}},
       {{"A", FieldKind::kText, false},
        {"B", FieldKind::kText, false},
        {"C", FieldKind::kDateTime, true}},
       "stored query 'Q' lacks 2 fields the report needs: A, C"},
      {{{"A", std::nullopt, "bytea"}},
       {},
       "stored query 'Q', column 'A': its type bytea has no field kind; the report may declare "
       "one (integer, text, date or float)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.columns, c.fields), c.message);
  EXPECT_EQ(ErrorOf({}, {{"A", FieldKind::kText, false}}), "no error")
      << "a statement without columns is left to run";
}

}  // namespace
}  // namespace runner
