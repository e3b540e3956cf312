#include "module/exports.h"

#include <cstdint>
#include <memory>

#include "host/base_dll.h"
#include "host/exceptions.h"
#include "host/report.h"
#include "host/text.h"

namespace module {

const host::TrwBaseDllClass* FClassDll = nullptr;

}  // namespace module

extern "C" {

void RW_STDCALL Imprimir(host::TObject* report) {
  auto* running = dynamic_cast<host::TrwReport*>(report);
  if (running == nullptr) {
    throw host::Exception(
        "Erro: Endereço: " + host::IntToHex(reinterpret_cast<std::uintptr_t>(report), 8) +
        " nao é de relatório.");
  }
  if (module::FClassDll == nullptr) throw host::Exception("FClassDll está nil.");
  // The instance is freed on every way out, before an exception goes on.
  std::unique_ptr<host::TrwBaseDll> instance = module::FClassDll->Create(*running);
  instance->ImprimirInterno();
}

const host::TrwBaseDllClass* RW_STDCALL ClassDll() { return module::FClassDll; }

}  // extern "C"
