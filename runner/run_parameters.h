// The values of the report's parameters for one run of rwprint: each
// declared parameter's default, replaced by the --param that names it, and
// checked against the parameter's kind before anything runs.
#ifndef RUNNER_RUN_PARAMETERS_H_
#define RUNNER_RUN_PARAMETERS_H_

#include <span>
#include <string>
#include <vector>

#include "host/date_time.h"
#include "runner/command_line.h"
#include "runner/report_definition.h"

namespace runner {

// The value of every declared parameter, in declaration order: its default
// (kTodayDefault as `today`), or the last --param of its name (names match
// regardless of letter case). Raises host::Exception for a declared name that
// a parameter set cannot hold (see power_param.h), then UsageError for an
// assignment that names no declared parameter, listing the declared ones.
std::vector<std::string> ResolveParameterValues(const ReportDefinition& definition,
                                                std::span<const ParamAssignment> assignments,
                                                host::TDateTime today);

// Replaces each value by its kind's plain form. Raises UsageError with
// RefusalMessage for the first value, in declaration order, that its kind
// does not accept. `values` holds one value per declared parameter.
void CheckParameterValues(const ReportDefinition& definition, std::vector<std::string>& values);

// The --list-params text: for each parameter, its name and value, then its
// caption and what it accepts.
std::string ParameterListing(const ReportDefinition& definition,
                             const std::vector<std::string>& values);

}  // namespace runner

#endif  // RUNNER_RUN_PARAMETERS_H_
