// Change detection over keys of every field kind: the keys compared in
// place must decide as ChaveNivel's texts do, and leave DescricaoNivel as
// ChaveNivel leaves it.
#include "report/group_levels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/mem_dataset.h"
#include "report/org_chart_lookup.h"
#include "report/row_table.h"
#include "report/settings.h"

namespace report {
namespace {

struct Case {
  const char* name;
  host::FieldKind classif_kind;      // of "ClassifOrgan"
  host::FieldKind estab_name_kind;   // of "NomeEstab"
  std::int32_t org_levels;           // OrgLevelCount; BreakDepth is 4 + its levels, at least 6
  std::vector<std::string> current;  // LevelCurrent[0, 3..BreakDepth]
  std::int32_t level;
  bool changed;
  std::string description;  // DescricaoNivel after the call
};

// One record: company 7 "Acme", establishment 12 "Centro" (or 5 as an
// integer name), classification 1.02.003 (or the number 1.5), description
// "Vendas".
std::unique_ptr<host::MemDataSet> Record(const Case& c) {
  auto data = std::make_unique<host::MemDataSet>();
  const int empresa = data->DefineField("CodigoEmpresa", host::FieldKind::kInteger);
  const int nome_empresa = data->DefineField("NomeEmpresa", host::FieldKind::kText);
  const int estab = data->DefineField("CodigoEstab", host::FieldKind::kInteger);
  const int nome_estab = data->DefineField("NomeEstab", c.estab_name_kind);
  const int classif = data->DefineField("ClassifOrgan", c.classif_kind);
  const int descr = data->DefineField("DescrOrgan", host::FieldKind::kText);
  for (const char* name : {"CodigoFuncContr", "NomeFunc", "CodigoDepend", "NomeDepend"}) {
    data->DefineField(name, host::FieldKind::kText);
  }
  data->Append();
  data->SetInteger(empresa, 7);
  data->SetText(nome_empresa, "Acme");
  data->SetInteger(estab, 12);
  if (c.estab_name_kind == host::FieldKind::kText) {
    data->SetText(nome_estab, "Centro");
  } else if (c.estab_name_kind == host::FieldKind::kInteger) {
    data->SetInteger(nome_estab, 5);
  } else {
    data->SetNumber(nome_estab, 2.5);
  }
  if (c.classif_kind == host::FieldKind::kText) {
    data->SetText(classif, "1.02.003");
  } else {
    data->SetNumber(classif, 1.5);
  }
  data->SetText(descr, "Vendas");
  data->First();
  return data;
}

TEST(GroupLevelsTest, NivelAlteradoComparesEveryLevelDownToTheCompany) {
  const host::FieldKind text = host::FieldKind::kText;
  const host::FieldKind number = host::FieldKind::kFloat;
  const host::FieldKind integer = host::FieldKind::kInteger;
  const Case cases[] = {
      {"all same, cut levels", text, text, 2, {"7", "12", "1", "1.02"}, 6, false, "Acme"},
      {"deepest differs", text, text, 2, {"7", "12", "1", "1.03"}, 6, true, "8"},
      {"company differs", text, text, 2, {"8", "12", "1", "1.02"}, 6, true, "Acme"},
      {"scan from level 4", text, text, 2, {"7", "13", "9", "9"}, 4, true, "Centro"},
      {"cut past the last dot",
       text,
       text,
       4,
       {"7", "12", "1", "1.02", "1.02.003", "1.02.003"},
       8,
       false,
       "Acme"},
      {"whole classification",
       text,
       text,
       0,
       {"7", "12", "1.02.003", "1.02.003"},
       6,
       false,
       "Acme"},
      {"level 6 named by the record",
       text,
       text,
       0,
       {"7", "12", "1.02.003", "x"},
       6,
       true,
       "Vendas"},
      {"integer name", text, integer, 2, {"7", "13", "1", "1.02"}, 6, true, "5"},
      {"number classification", number, text, 2, {"7", "12", "1", "1.5"}, 6, false, "Acme"},
      {"number classification differs", number, text, 2, {"7", "12", "1", "2"}, 6, true, "8"},
      {"number name", text, number, 2, {"7", "13", "1", "1.02"}, 6, true, "2.5"},
      {"below the company", text, text, 2, {"7", "12", "1", "1.02"}, 2, false, "untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = Record(c);
    ReportSettings settings;
    settings.OrgLevelCount = c.org_levels;
    settings.BreakDepth = 4 + std::max(c.org_levels, 2);
    FieldPositions positions = CacheFieldPositions(*data);
    OrgChartLookup lookup;
    GroupLevels levels(*data, positions, settings, lookup);
    for (std::size_t i = 0; i < c.current.size(); ++i) {
      levels.LevelCurrent.Put(0, static_cast<int>(3 + i), c.current[i]);
    }
    levels.DescricaoNivel = "untouched";
    EXPECT_EQ(levels.NivelAlterado(c.level), c.changed);
    // Company and establishment levels come first in a scan that reaches
    // them: the name left is that of the last level scanned.
    EXPECT_EQ(levels.DescricaoNivel, c.description);
  }
}

}  // namespace
}  // namespace report
