// A report module library loaded at run time, through its exports only.
//
// The host knows a module by the two exports of host/module_exports.h:
// ClassDll, the report class reference, and Imprimir, which prints a running
// report. The library stays loaded for the life of the ReportModule; every
// object the module made (instances, datasets, exceptions) must be gone
// before it is destroyed, since their code lives in the library.
#ifndef RUNNER_MODULE_LOADER_H_
#define RUNNER_MODULE_LOADER_H_

#include <filesystem>
#include <memory>

#include "host/module_exports.h"
#include "runner/system/shared_library.h"

namespace host {
class TObject;
class TrwBaseDllClass;
}  // namespace host

namespace runner {

class ReportModule {
 public:
  // Loads `file` (a path: a bare name means the file in the current folder,
  // not a search of the library path) and finds both exports. Raises
  // host::Exception naming the file and the loader's message when the library
  // does not load, lacks an export, or registered no report class.
  explicit ReportModule(const std::filesystem::path& file);
  // Unloads the library.
  ~ReportModule();

  ReportModule(const ReportModule&) = delete;
  ReportModule& operator=(const ReportModule&) = delete;
  ReportModule(ReportModule&&) = delete;
  ReportModule& operator=(ReportModule&&) = delete;

  const std::filesystem::path& File() const { return file_; }
  // The report class reference that ClassDll returned; owned by the module.
  const host::TrwBaseDllClass& ReportClass() const { return *report_class_; }
  // Calls the Imprimir export; its exceptions reach the caller unchanged.
  void Imprimir(host::TObject& report) const;

 private:
  std::filesystem::path file_;
  std::unique_ptr<system::SharedLibrary> library_;
  host::ImprimirFunction imprimir_ = nullptr;
  const host::TrwBaseDllClass* report_class_ = nullptr;
};

}  // namespace runner

#endif  // RUNNER_MODULE_LOADER_H_
