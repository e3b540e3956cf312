// The report's parameter dialog, as a form the module watches.
//
// A module checks its parameters in the dialog's events, so before printing
// rwprint opens the form: each declared parameter's dialog control holds the
// parameter's value as typed text, a module instance lives while the form is
// open, and the events DoParamEnter, DoParamChange and DoParamExit fire as
// the focus enters a control, its text changes, and the focus leaves it.
// Closing the form makes the controls' texts the stored values.
//
// RunParameterDialog plays the form without a screen, as a user who accepts
// every value as it stands; the terminal dialog (terminal_dialog.h) lets a
// person fill it in.
#ifndef RUNNER_PARAMETER_DIALOG_H_
#define RUNNER_PARAMETER_DIALOG_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/mem_dataset.h"

namespace host {
class TrwBaseDll;
class TrwBaseDllClass;
class TrwReport;
class TpqParamItem;
}  // namespace host

namespace runner {

class ParameterForm {
 public:
  // Opens the form over the parameters `declared` (names, in order; each must
  // be in the report's parameter set), each control holding its parameter's
  // value, with an instance made through `report_class` for `report`. The
  // report may have no main dataset yet: the dialog comes before the main
  // query, and the instance meanwhile sees an empty one, lent until the form
  // goes.
  ParameterForm(const host::TrwBaseDllClass& report_class, host::TrwReport& report,
                const std::vector<std::string>& declared);
  // Frees the instance and takes the empty dataset back; the stored values
  // stay as they were unless Close ran.
  ~ParameterForm();
  ParameterForm(const ParameterForm&) = delete;
  ParameterForm& operator=(const ParameterForm&) = delete;

  std::size_t Count() const { return items_.size(); }
  host::TpqParamItem& Item(std::size_t index) const { return *items_[index]; }

  // The module's events for the item at `index`, its control as the sender.
  // Their exceptions (EParam for a refused value) reach the caller.
  void Enter(std::size_t index);
  void Change(std::size_t index);
  void Exit(std::size_t index);

  // Stores every control's text as its parameter's value.
  void Close();

 private:
  host::TrwReport& report_;
  host::MemDataSet empty_;
  std::vector<host::TpqParamItem*> items_;
  std::unique_ptr<host::TrwBaseDll> instance_;
};

// Plays the form without a screen: for every declared parameter, in order,
// the module's DoParamEnter, DoParamChange and DoParamExit run, then the form
// closes. An EParam (or any exception) of an event leaves at once, with the
// stored values unchanged.
void RunParameterDialog(const host::TrwBaseDllClass& report_class, host::TrwReport& report,
                        const std::vector<std::string>& declared);

}  // namespace runner

#endif  // RUNNER_PARAMETER_DIALOG_H_
