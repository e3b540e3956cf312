#include "runner/parameter_dialog.h"

#include <memory>

#include "host/base_dll.h"
#include "host/mem_dataset.h"
#include "host/power_param.h"
#include "host/report.h"

namespace runner {

namespace {

// Lends the report an empty main dataset while the dialog's instance lives,
// since a module instance takes the report's dataset when it is made.
class DialogDataSet {
 public:
  explicit DialogDataSet(host::TrwReport& report) : report_(report) {
    report_.SetMainDataSet(&empty_);
  }
  ~DialogDataSet() { report_.SetMainDataSet(nullptr); }
  DialogDataSet(const DialogDataSet&) = delete;
  DialogDataSet& operator=(const DialogDataSet&) = delete;

 private:
  host::TrwReport& report_;
  host::MemDataSet empty_;
};

}  // namespace

void RunParameterDialog(const host::TrwBaseDllClass& report_class, host::TrwReport& report,
                        const std::vector<std::string>& declared) {
  host::TpqPowerParam& params = report.GetParams();
  std::vector<host::TpqParamItem*> items;
  for (const std::string& name : declared) {
    host::TpqParamItem& item = params.Add(name);
    item.Control().SetText(item.Value());
    items.push_back(&item);
  }
  {
    DialogDataSet dataset(report);
    std::unique_ptr<host::TrwBaseDll> instance = report_class.Create(report);
    for (host::TpqParamItem* item : items) {
      // The sender of a dialog event is the control the user is in.
      host::TObject* sender = &item->Control();
      instance->DoParamEnter(sender, item);
      instance->DoParamChange(sender, item);
      instance->DoParamExit(sender, item);
    }
  }
  for (host::TpqParamItem* item : items) item->SetValue(item->Control().Text());
}

}  // namespace runner
