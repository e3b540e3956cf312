/*
 * Turns a query's columns into load plans and words the errors for values that break them.
 * PlanColumns makes one pass over the columns, giving each its plan, and a second over the fields,
 * gathering those that no column matched into one message. The other throwing functions go through
 * ThrowMisfit, which puts the query, column and row in front of the problem.
 */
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
    // The first field with the column's name decides; two result columns of one name both match it
    // and load alike.
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (!host::SameText(fields[f].name, column.name)) continue;
      found[f] = true;
      plan.declared = true;
      plan.kind = fields[f].kind;
      plan.required = fields[f].required;
      // Only a declared integer is held to 32 bits; for an undeclared one the flag stays false.
      plan.int32 = fields[f].kind == host::FieldKind::kInteger;
      break;
    }
    // Thrown at once, so an undeclared column of an unmapped type is reported ahead of any missing
    // field.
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

std::string QuotedValue(std::string_view value) {
  constexpr std::size_t kShown = 40;
  static constexpr char kHex[] = "0123456789ABCDEF";
  const bool cut = value.size() > kShown;
  // A character that straddles the limit is left out whole: with its two bytes at offsets 39 and
  // 40, the text ends after 39 bytes.
  if (cut) value = value.substr(0, host::Utf8FloorBoundary(value, kShown));
  std::string quoted = "'";
  for (char c : value) {
    // Unsigned, since where char is signed the bytes of a UTF-8 character from 0x80 up would be
    // negative, count as below 0x20 and be escaped.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xf];
    } else {
      quoted += c;
    }
  }
  return quoted + (cut ? "...'" : "'");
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
