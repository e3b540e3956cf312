/*
 * Keeps one text per declared parameter, with index i of the vector standing for
 * definition.parameters[i] throughout. Resolving fills the vector with defaults and then
 * overwrites the assigned ones, checking rewrites it in place, and the listing reads it. The last
 * two index it by the declarations' count, so a shorter vector would be read past its end.
 */
#include "runner/run_parameters.h"

#include <cstddef>

#include "host/power_param.h"

namespace runner {

namespace {

std::string DeclaredNames(const ReportDefinition& definition) {
  std::string names;
  for (const ParameterDefinition& parameter : definition.parameters) {
    if (!names.empty()) names += ", ";
    names += parameter.name;
  }
  return names;
}

}  // namespace

std::vector<std::string> ResolveParameterValues(const ReportDefinition& definition,
                                                std::span<const ParamAssignment> assignments,
                                                host::TDateTime today) {
  // The names as the report's parameter set holds and matches them; the set
  // keeps the declaration order.
  host::TpqPowerParam declared;
  std::vector<std::string> values;
  for (const ParameterDefinition& parameter : definition.parameters) {
    // Both containers grow in the same pass, so an item's position in the set is also its index in
    // values.
    declared.Add(parameter.name);
    values.push_back(DefaultText(parameter, today));
  }
  for (const ParamAssignment& assignment : assignments) {
    const host::TpqParamItem* item = declared.Param(assignment.name);
    if (item == nullptr) {
      throw UsageError("the report has no parameter '" + assignment.name + "' (it declares " +
                       DeclaredNames(definition) + ")");
    }
    // The lookup gives an item's address, not its index, so the index is found by comparing
    // addresses: for the third declared parameter, i stops at 2. The loop needs no bound because
    // the item belongs to this same set.
    int i = 0;
    while (&declared.Items(i) != item) ++i;
    values[static_cast<std::size_t>(i)] = assignment.value;
  }
  return values;
}

void CheckParameterValues(const ReportDefinition& definition, std::vector<std::string>& values) {
  for (std::size_t i = 0; i < definition.parameters.size(); ++i) {
    const ParameterDefinition& parameter = definition.parameters[i];
    std::optional<std::string> fitting = FittingValue(parameter.kind, values[i]);
    if (!fitting) throw UsageError(RefusalMessage(parameter.name, values[i], parameter.kind));
    // Replaced only once accepted, since the refusal quotes the text as given; values before a
    // refused one are already rewritten.
    values[i] = std::move(*fitting);
  }
}

std::string ParameterListing(const ReportDefinition& definition,
                             const std::vector<std::string>& values) {
  std::string text;
  for (std::size_t i = 0; i < definition.parameters.size(); ++i) {
    const ParameterDefinition& parameter = definition.parameters[i];
    text += parameter.name + "=" + values[i] + "\n";
    if (!parameter.caption.empty()) text += "    " + parameter.caption + "\n";
    text += "    " + AcceptedValues(parameter.kind);
    if (parameter.default_value == kTodayDefault) {
      text += "; by default the day of the run";
    } else if (parameter.default_value != values[i]) {
      // A default equal to the value shown is left out: with default 10, value 10 adds nothing and
      // value 20 adds "; by default '10'".
      text += "; by default " +
              (parameter.default_value.empty() ? "empty" : "'" + parameter.default_value + "'");
    }
    text += "\n";
  }
  return text;
}

}  // namespace runner
