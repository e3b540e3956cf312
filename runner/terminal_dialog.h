// The report's parameter dialog on a terminal (rwprint --ask).
//
// The form of parameter_dialog.h, filled in by a person. Each parameter in
// turn shows its caption and what it accepts, then asks for its value with
// the current one in brackets; an empty answer keeps it. The events fire as a
// dialog fires them: DoParamEnter as the parameter is asked, DoParamChange
// when the answer changes its text, DoParamExit when an answer that fits is
// left. A value that does not fit its kind is refused with its message
// (RefusalMessage) and asked again, before the module sees it. An EParam of
// DoParamExit is shown and the form reopens at the parameter it names, then
// goes on in order from there. After the last parameter the person prints
// or goes through the form again; the form then closes and the answers are
// the stored values.
#ifndef RUNNER_TERMINAL_DIALOG_H_
#define RUNNER_TERMINAL_DIALOG_H_

#include <string>

#include "host/exceptions.h"
#include "runner/report_definition.h"
#include "runner/terminal.h"

namespace host {
class TrwBaseDllClass;
class TrwReport;
}  // namespace host

namespace runner {

// The person closed the dialog without printing: input ended (Ctrl-D), or
// they asked to stop (Ctrl-C), which Interrupted tells.
class DialogCancelled : public host::Exception {
 public:
  DialogCancelled(std::string message, bool interrupted)
      : host::Exception(std::move(message)), interrupted_(interrupted) {}
  bool Interrupted() const { return interrupted_; }

 private:
  bool interrupted_;
};

// Runs the dialog over the parameters `definition` declares, each of which
// must be in the report's parameter set, holding its current value. Raises
// DialogCancelled, or any exception of an event other than DoParamExit's
// EParam, leaving the stored values unchanged.
void AskParameters(const host::TrwBaseDllClass& report_class, host::TrwReport& report,
                   const ReportDefinition& definition, Terminal& terminal);

}  // namespace runner

#endif  // RUNNER_TERMINAL_DIALOG_H_
