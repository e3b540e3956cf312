// The exports of the report module library and its registered class.
//
// The library's start-up code stores the report class in FClassDll; the
// host finds Imprimir and ClassDll by name (C linkage) and nothing else of
// the module is exported.
#ifndef MODULE_EXPORTS_H_
#define MODULE_EXPORTS_H_

#include "host/export.h"

namespace host {
class TObject;
class TrwBaseDllClass;
}  // namespace host

namespace module {

// Set once while the library loads, read-only afterwards.
extern const host::TrwBaseDllClass* FClassDll;

}  // namespace module

extern "C" {

// Prints `report`, which must be a running report (TrwReport or a
// descendant). Raises Exception "Erro: Endereço: XXXXXXXX nao é de
// relatório." for anything else, or "FClassDll está nil." when no class is
// registered. Every exception of the printing reaches the caller after the
// report instance has been freed.
RW_DLL_EXPORT void RW_STDCALL Imprimir(host::TObject* report);

// The registered report class; null before the start-up code ran.
RW_DLL_EXPORT const host::TrwBaseDllClass* RW_STDCALL ClassDll();

}  // extern "C"

#endif  // MODULE_EXPORTS_H_
