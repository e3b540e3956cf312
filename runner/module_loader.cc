/*
 * Loads a report module and resolves its two exports in the constructor, so that a ReportModule
 * that exists has a print function and a report class.
 */
#include "runner/module_loader.h"

#include <string>

#include "host/exceptions.h"
#include "runner/system/paths.h"

namespace runner {

namespace {

void* FindExport(const system::SharedLibrary& library, const char* name,
                 const std::filesystem::path& file) {
  std::string message;
  void* symbol = library.Find(name, &message);
  if (symbol == nullptr) {
    throw host::Exception("'" + system::PathText(file) + "' is not a report module: no export " +
                          name + " (" + message + ")");
  }
  return symbol;
}

}  // namespace

ReportModule::ReportModule(const std::filesystem::path& file)
    : file_(file), library_(std::make_unique<system::SharedLibrary>(file, "the report module")) {
  // The cast is unchecked: the module's functions must have the very signatures that
  // host/module_exports.h declares.
  imprimir_ =
      reinterpret_cast<host::ImprimirFunction>(FindExport(*library_, host::kImprimirExport, file_));
  auto class_dll =
      reinterpret_cast<host::ClassDllFunction>(FindExport(*library_, host::kClassDllExport, file_));
  report_class_ = class_dll();
  // Throwing here also unloads the library, since library_ is already built and is destroyed with
  // the other members.
  if (report_class_ == nullptr) {
    throw host::Exception("the report module '" + system::PathText(file_) +
                          "' registered no report class (ClassDll returned none)");
  }
}

ReportModule::~ReportModule() = default;

void ReportModule::Imprimir(host::TObject& report) const { imprimir_(&report); }

}  // namespace runner
