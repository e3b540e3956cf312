// The running report that a host hands to a report module.
//
// TpqPowerQuery is a query with report parameters and page numbering;
// TrwReport is a running report: it prints numbered sections of the host's
// layout, shows progress and owns nothing of the module. A host derives its
// own TrwReport and implements the printing operations; the module only
// calls them. The report borrows its main dataset from the host, which keeps
// it alive for the whole printing.
#ifndef HOST_REPORT_H_
#define HOST_REPORT_H_

#include <string>
#include <string_view>

#include "host/export.h"
#include "host/object.h"
#include "host/power_param.h"

namespace host {

class DataSet;

class HOST_EXPORT TpqPowerQuery : public TObject {
 public:
  TpqPowerQuery();
  ~TpqPowerQuery() override;
  TpqPowerQuery(const TpqPowerQuery&) = delete;
  TpqPowerQuery& operator=(const TpqPowerQuery&) = delete;

  TpqPowerParam& GetParams() { return params_; }
  const TpqPowerParam& GetParams() const { return params_; }

  // Restarts page numbering: the next page printed is numbered `page` + 1.
  virtual void SetPageNo(int page) = 0;

 private:
  TpqPowerParam params_;
};

class HOST_EXPORT TrwReport : public TpqPowerQuery {
 public:
  TrwReport();
  ~TrwReport() override;

  // The main dataset; Exception when the host has set none.
  DataSet& MainDataSet() const;
  void SetMainDataSet(DataSet* dataset) { main_dataset_ = dataset; }

  // Prints layout section `section` now, with the current parameter values
  // and the main dataset's current record.
  virtual void RepPrintSection(int section) = 0;
  // Shows progress; true when the user asked to stop printing.
  virtual bool CSLShowProgress(int current, int total) = 0;
  // With true, the next section printed starts a new page.
  virtual void SetCSLIsPageEnd(bool page_end) = 0;
  // Sets the caption of the named layout object and returns it.
  virtual std::string SetObjectCaption(std::string_view object, std::string_view caption) = 0;

 private:
  DataSet* main_dataset_ = nullptr;
};

}  // namespace host

#endif  // HOST_REPORT_H_
