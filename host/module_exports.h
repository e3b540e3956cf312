// The exports of a report module library, as a host finds them by name.
//
//   Imprimir(report)  prints the report; every failure is an exception of
//                     the framework's family, which reaches the caller
//   ClassDll()        the module's report class reference
#ifndef HOST_MODULE_EXPORTS_H_
#define HOST_MODULE_EXPORTS_H_

#include "host/export.h"

namespace host {

class TObject;
class TrwBaseDllClass;

using ImprimirFunction = void(RW_STDCALL*)(TObject* report);
using ClassDllFunction = const TrwBaseDllClass*(RW_STDCALL*)();

inline constexpr const char* kImprimirExport = "Imprimir";
inline constexpr const char* kClassDllExport = "ClassDll";

}  // namespace host

#endif  // HOST_MODULE_EXPORTS_H_
