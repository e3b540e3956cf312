#include "runner/module_loader.h"

#include <dlfcn.h>

#include <string>

#include "host/exceptions.h"

namespace runner {

namespace {

std::string LoaderMessage() {
  const char* message = dlerror();
  return message != nullptr ? message : "unknown error";
}

void* FindExport(void* handle, const char* name, const std::filesystem::path& file) {
  dlerror();
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    throw host::Exception("'" + file.string() + "' is not a report module: no export " + name +
                          " (" + LoaderMessage() + ")");
  }
  return symbol;
}

}  // namespace

ReportModule::ReportModule(const std::filesystem::path& file) : file_(file) {
  // dlopen searches the library path for a name without a slash; the user
  // named a file.
  std::filesystem::path path = file.has_parent_path() ? file : std::filesystem::path(".") / file;
  handle_.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (handle_ == nullptr) {
    throw host::Exception("cannot load the report module '" + file.string() +
                          "': " + LoaderMessage());
  }
  imprimir_ = reinterpret_cast<host::ImprimirFunction>(
      FindExport(handle_.get(), host::kImprimirExport, file_));
  auto class_dll = reinterpret_cast<host::ClassDllFunction>(
      FindExport(handle_.get(), host::kClassDllExport, file_));
  report_class_ = class_dll();
  if (report_class_ == nullptr) {
    throw host::Exception("the report module '" + file_.string() +
                          "' registered no report class (ClassDll returned none)");
  }
}

void ReportModule::Closer::operator()(void* handle) const { dlclose(handle); }

ReportModule::~ReportModule() = default;

void ReportModule::Imprimir(host::TObject& report) const { imprimir_(&report); }

}  // namespace runner
