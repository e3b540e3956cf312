// The trace format: one JSON line per call the module makes while it prints,
// in order, then one line telling how the run ended.
//
//   {"call":"SetValues","name":NAME,"value":TEXT}
//   {"call":"RepObjCaption","object":NAME,"caption":TEXT}
//   {"call":"RepPrintSection","section":N,"record":[CodigoEmpresa,CodigoFuncContr,CodigoDepend]}
//   {"call":"SetCSLIsPageEnd","value":true}
//   {"call":"SetPageNo","value":0}
//   {"call":"CSLShowProgress","current":C,"total":T,"result":BOOL}
//   {"call":"ExecutarSQL","query":NAME,"params":[V0,V1,V2]}
//   {"call":"RefreshSQL","params":[V0,V1,V2]}
//   {"end":"ok"} | {"end":"abort"} | {"end":"error","message":TEXT}
//   | {"end":"dialog","param":NAME,"message":TEXT} | {"end":"stopped"}
//
// "stopped" ends a run stopped by a request (Ctrl-C), which commits nothing:
// it shows only where the trace goes straight (standard output, a pipe).
//
// "record" holds the main dataset's current record's three key fields read
// as integers (null for a field the dataset lacks); "params" the values of
// the query's parameter list in order: integers and floats as numbers, texts
// and dates as strings, empty values as null.
#ifndef RUNNER_TRACE_WRITER_H_
#define RUNNER_TRACE_WRITER_H_

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "runner/report_sink.h"
#include "runner/sqlite_query_service.h"

namespace host {
class DataSet;
class Field;
}  // namespace host

namespace runner {

class Output;

class TraceWriter : public ReportSink, public QueryListener {
 public:
  // Borrows `output`, which must outlive the writer.
  explicit TraceWriter(Output& output);

  // The dataset whose current record RepPrintSection lines show; borrowed.
  void SetMainDataSet(const host::DataSet* dataset);

  void OnSetValues(std::string_view name, std::string_view text) override;
  void OnObjectCaption(std::string_view object, std::string_view caption) override;
  void OnPrintSection(int section) override;
  void OnPageEnd(bool page_end) override;
  void OnPageNo(int page) override;
  void OnProgress(int current, int total, bool stop) override;
  void OnExecute(std::string_view name, const host::TParams* params) override;
  void OnRefresh(const host::TParams* params) override;

  // The last line.
  void EndOk();
  void EndAbort();
  void EndStopped();
  void EndError(std::string_view message);
  void EndDialog(std::string_view param, std::string_view message);

 private:
  void Line(std::string_view text);

  Output& output_;
  const host::Field* keys_[3] = {nullptr, nullptr, nullptr};
  fmt::memory_buffer line_;
};

}  // namespace runner

#endif  // RUNNER_TRACE_WRITER_H_
