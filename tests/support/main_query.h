// The main query's columns, as the report's host query gives them: the one
// definition for the tests, fuzz targets and benchmarks that build main
// datasets or SQLite tables of their own. (The demo generator writes the
// real tables, and the bundled Dependentes.sql selects these columns.)
#ifndef TESTS_SUPPORT_MAIN_QUERY_H_
#define TESTS_SUPPORT_MAIN_QUERY_H_

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/dataset.h"
#include "tests/support/recording_report.h"

namespace testing_support {

struct MainQueryColumn {
  const char* name;
  host::FieldKind kind;
};

// In the query's order: a dataset defined from it has the fields at these
// positions.
inline constexpr MainQueryColumn kMainQueryColumns[] = {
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
    {"DataFinalDependPerIR", host::FieldKind::kDateTime},
};

// The columns as field definitions, for MakeDataSet.
std::vector<FieldSpec> MainQueryFields();

// "CREATE TABLE <table> (...)" with every column, declared INTEGER, TEXT or
// DATE so that rwprint's loader gives each its field kind.
std::string MainQueryTableSql(std::string_view table);

// "SELECT <columns> FROM <table>": the columns in order, those in `omitted`
// left out and each one in `replaced` selected as "<expression> AS <name>".
std::string MainQuerySelect(std::string_view table,
                            std::initializer_list<std::string_view> omitted = {},
                            const std::map<std::string, std::string>& replaced = {});

}  // namespace testing_support

#endif  // TESTS_SUPPORT_MAIN_QUERY_H_
