// Start-up code of the report module library: registers the report class
// while the library loads, before any export can be called.
#include "module/exports.h"
#include "report/morvalde.h"

namespace {

struct RegisterReportClass {
  RegisterReportClass() { module::FClassDll = &report::TMorvaldeClass(); }
};

const RegisterReportClass kRegisterReportClass;

}  // namespace
