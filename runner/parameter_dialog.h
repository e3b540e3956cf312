// The parameter dialog, played without a screen.
//
// rwprint shows no window, but a module checks its parameters in the
// dialog's events, so before printing rwprint plays the dialog as a user who
// accepts every value as it stands: each declared parameter's dialog control
// holds the parameter's value as typed text, and for every declared
// parameter, in declaration order, the module's DoParamEnter, DoParamChange
// and DoParamExit run. The controls' texts then become the stored values.
#ifndef RUNNER_PARAMETER_DIALOG_H_
#define RUNNER_PARAMETER_DIALOG_H_

#include <string>
#include <vector>

namespace host {
class TrwBaseDllClass;
class TrwReport;
}  // namespace host

namespace runner {

// Runs the dialog events of a module instance made through `report_class`
// for `report`, over the parameters `declared` (names, in order; each must be
// in the report's parameter set). The report may have no main dataset yet:
// the dialog comes before the main query, and the instance meanwhile sees an
// empty one. An EParam (or any exception) of an event leaves at once, with
// the stored values unchanged.
void RunParameterDialog(const host::TrwBaseDllClass& report_class, host::TrwReport& report,
                        const std::vector<std::string>& declared);

}  // namespace runner

#endif  // RUNNER_PARAMETER_DIALOG_H_
