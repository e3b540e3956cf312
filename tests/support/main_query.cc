/*
 * Builds the main query's field list, table and SELECT from the one table kMainQueryColumns, so
 * that all three keep the same columns in the same order.
 */
#include "tests/support/main_query.h"

#include <algorithm>

namespace testing_support {

namespace {

const char* SqlType(host::FieldKind kind) {
  switch (kind) {
    case host::FieldKind::kInteger:
      return "INTEGER";
    case host::FieldKind::kDateTime:
      return "DATE";
    case host::FieldKind::kFloat:
      return "REAL";
    case host::FieldKind::kText:
      break;
  }
  return "TEXT";
}

}  // namespace

std::vector<FieldSpec> MainQueryFields() {
  std::vector<FieldSpec> fields;
  for (const MainQueryColumn& column : kMainQueryColumns) {
    fields.push_back({column.name, column.kind});
  }
  return fields;
}

std::string MainQueryTableSql(std::string_view table) {
  std::string sql = "CREATE TABLE " + std::string(table) + " (";
  for (const MainQueryColumn& column : kMainQueryColumns) {
    // The loop runs by reference, so the address tells the first column, which gets no comma.
    if (&column != &kMainQueryColumns[0]) sql += ", ";
    sql += std::string(column.name) + " " + SqlType(column.kind);
  }
  return sql + ")";
}

std::string MainQuerySelect(std::string_view table, std::initializer_list<std::string_view> omitted,
                            const std::map<std::string, std::string>& replaced) {
  std::string columns;
  for (const MainQueryColumn& column : kMainQueryColumns) {
    if (std::find(omitted.begin(), omitted.end(), column.name) != omitted.end()) continue;
    // Asks whether anything was written, as the first column may be omitted.
    if (!columns.empty()) columns += ", ";
    // A replaced column keeps its name: the expression NULL for column X gives "NULL AS X".
    // Omission wins over replacement.
    auto expression = replaced.find(column.name);
    if (expression != replaced.end()) columns += expression->second + " AS ";
    columns += column.name;
  }
  return "SELECT " + columns + " FROM " + std::string(table);
}

}  // namespace testing_support
