// Symbol visibility of this project's shared libraries: the report
// framework, and the report module's two exports.
//
// One definition of what "exported" means, used on both sides of every
// boundary:
//   RW_DLL_EXPORT   in the library being built: the symbol leaves it
//   RW_DLL_IMPORT   in a library or program that uses it
// On ELF both are default visibility (everything else is hidden by the
// build); on Windows they are dllexport and dllimport.
//
// The framework is one shared library used by report modules and by hosts.
// Its classes carry HOST_EXPORT so that their type information is unique in
// the process: an exception thrown inside a module is caught by type in the
// host, and dynamic_cast works on objects that cross the boundary. A module
// marks its exports RW_DLL_EXPORT (module/exports.h).
#ifndef HOST_EXPORT_H_
#define HOST_EXPORT_H_

#if defined(_WIN32)
#define RW_DLL_EXPORT __declspec(dllexport)
#define RW_DLL_IMPORT __declspec(dllimport)
#else
#define RW_DLL_EXPORT __attribute__((visibility("default")))
#define RW_DLL_IMPORT __attribute__((visibility("default")))
#endif

#if defined(HOST_BUILDING_LIBRARY)
#define HOST_EXPORT RW_DLL_EXPORT
#else
#define HOST_EXPORT RW_DLL_IMPORT
#endif

// The calling convention of exported module functions: the standard one on
// 32-bit Windows (the callee removes the arguments), the platform's only one
// elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define RW_STDCALL __stdcall
#else
#define RW_STDCALL
#endif

#endif  // HOST_EXPORT_H_
