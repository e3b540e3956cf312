/*
 * Puts a report's parameters into dialog controls, passes events on them to a module instance, and
 * stores the controls' texts at the end. The constructor lends the empty dataset before it makes
 * the instance, and the destructor undoes both in reverse. Close is the one step here that writes
 * values back, so leaving without it drops the edits.
 */
#include "runner/parameter_dialog.h"

#include "host/base_dll.h"
#include "host/power_param.h"
#include "host/report.h"

namespace runner {

ParameterForm::ParameterForm(const host::TrwBaseDllClass& report_class, host::TrwReport& report,
                             const std::vector<std::string>& declared)
    : report_(report) {
  host::TpqPowerParam& params = report.GetParams();
  for (const std::string& name : declared) {
    host::TpqParamItem& item = params.Add(name);
    item.Control().SetText(item.Value());
    items_.push_back(&item);
  }
  // A module instance takes the report's dataset when it is made.
  report_.SetMainDataSet(&empty_);
  try {
    instance_ = report_class.Create(report);
  } catch (...) {
    // No destructor runs for an object whose constructor throws, so without this the report would
    // still point at the destroyed empty_.
    report_.SetMainDataSet(nullptr);
    throw;
  }
}

ParameterForm::~ParameterForm() {
  // Reset by hand, since member destruction would free the instance only after the report had lost
  // its dataset.
  instance_.reset();
  report_.SetMainDataSet(nullptr);
}

// The sender of a dialog event is the control the user is in.
void ParameterForm::Enter(std::size_t index) {
  instance_->DoParamEnter(&items_[index]->Control(), items_[index]);
}

void ParameterForm::Change(std::size_t index) {
  instance_->DoParamChange(&items_[index]->Control(), items_[index]);
}

void ParameterForm::Exit(std::size_t index) {
  instance_->DoParamExit(&items_[index]->Control(), items_[index]);
}

void ParameterForm::Close() {
  for (host::TpqParamItem* item : items_) item->SetValue(item->Control().Text());
}

void RunParameterDialog(const host::TrwBaseDllClass& report_class, host::TrwReport& report,
                        const std::vector<std::string>& declared) {
  ParameterForm form(report_class, report, declared);
  for (std::size_t i = 0; i < form.Count(); ++i) {
    form.Enter(i);
    form.Change(i);
    form.Exit(i);
  }
  form.Close();
}

}  // namespace runner
