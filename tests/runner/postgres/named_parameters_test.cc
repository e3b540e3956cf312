#include "runner/postgres/named_parameters.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(NamedParameters, NumbersNamesAndLeavesTheRestAlone) {
  struct Case {
    std::string sql;
    std::string numbered;
    std::vector<std::string> names;
    bool positional = false;
  };
  const std::vector<Case> cases = {
      {"SELECT 1", "SELECT 1", {}},
      {"WHERE a = :pA AND b = :pB AND c = :pA", "WHERE a = $1 AND b = $2 AND c = $1", {"pA", "pB"}},
      {"SELECT :pData::date", "SELECT $1::date", {"pData"}},
      {"SELECT x::text, y :: integer", "SELECT x::text, y :: integer", {}},
      {"SELECT :date::date, :text", "SELECT $1::date, $2", {"date", "text"}},
      {"SELECT ':pA', 'it''s :pB'", "SELECT ':pA', 'it''s :pB'", {}},
      {"SELECT E'\\' :pA', :pB", "SELECT E'\\' :pA', $1", {"pB"}},
      {"SELECT \"col:pA\" FROM t", "SELECT \"col:pA\" FROM t", {}},
      {"SELECT $$ :pA $$, $tag$ :pB $x$ $tag$, :pC",
       "SELECT $$ :pA $$, $tag$ :pB $x$ $tag$, $1",
       {"pC"}},
      {"SELECT 1 -- :pA\n, :pB", "SELECT 1 -- :pA\n, $1", {"pB"}},
      {"SELECT /* :pA /* nested :pB */ :pC */ :pD",
       "SELECT /* :pA /* nested :pB */ :pC */ $1",
       {"pD"}},
      {"SELECT a[1:2], a[:pLo:3]", "SELECT a[1:2], a[$1:3]", {"pLo"}},
      {"SELECT $1", "SELECT $1", {}, true},
      {"SELECT price$1 FROM t", "SELECT price$1 FROM t", {}},
      {"SELECT :pAção", "SELECT $1", {"pAção"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    NumberedSql numbered = NumberParameters(c.sql);
    EXPECT_EQ(numbered.sql, c.numbered);
    EXPECT_EQ(numbered.names, c.names);
    EXPECT_EQ(numbered.positional, c.positional);
  }
}

}  // namespace
}  // namespace runner
