#include "runner/field_contract.h"

#include "host/exceptions.h"
#include "host/text.h"

namespace runner {

std::vector<ColumnPlan> PlanColumns(std::string_view query,
                                    const std::vector<ResultColumn>& columns,
                                    const std::vector<FieldDefinition>& fields) {
  std::vector<ColumnPlan> plans;
  // A statement without result columns is no query; running it tells what it
  // is (ATTACH, a pragma) better than a list of missing fields would.
  if (columns.empty()) return plans;
  plans.reserve(columns.size());
  std::vector<bool> found(fields.size(), false);
  for (const ResultColumn& column : columns) {
    ColumnPlan plan;
    plan.name = column.name;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (!host::SameText(fields[f].name, column.name)) continue;
      found[f] = true;
      plan.declared = true;
      plan.kind = fields[f].kind;
      plan.required = fields[f].required;
      plan.int32 = fields[f].kind == host::FieldKind::kInteger;
      break;
    }
    if (!plan.declared) {
      if (!column.own_kind) {
        throw host::EDatabaseError("stored query '" + std::string(query) + "', column '" +
                                   column.name + "': its type " + column.type_name +
                                   " has no field kind; the report may declare one (integer, "
                                   "text, date or float)");
      }
      plan.kind = *column.own_kind;
    }
    plans.push_back(std::move(plan));
  }
  std::string missing;
  int count = 0;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (found[f]) continue;
    if (!missing.empty()) missing += ", ";
    missing += fields[f].name;
    ++count;
  }
  if (count > 0) {
    throw host::EDatabaseError(
        "stored query '" + std::string(query) + "' lacks " +
        (count == 1 ? std::string("a field") : std::to_string(count) + " fields") +
        " the report needs: " + missing);
  }
  return plans;
}

void ThrowMisfit(std::string_view query, std::string_view column, long long row,
                 const std::string& problem) {
  throw host::EDatabaseError("stored query '" + std::string(query) + "', column '" +
                             std::string(column) + "', row " + std::to_string(row) + ": " +
                             problem);
}

void ThrowNullInRequiredField(std::string_view query, std::string_view column, long long row) {
  ThrowMisfit(query, column, row, "NULL where the report needs a value");
}

void ThrowOutside32Bits(std::string_view query, std::string_view column, long long row,
                        long long value) {
  ThrowMisfit(query, column, row, std::to_string(value) + " does not fit a 32-bit integer");
}

}  // namespace runner
