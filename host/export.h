// Symbol visibility of the report framework library.
//
// The framework is one shared library used by report modules and by hosts.
// Its classes carry HOST_EXPORT so that their type information is unique in
// the process: an exception thrown inside a module is caught by type in the
// host, and dynamic_cast works on objects that cross the boundary.
#ifndef HOST_EXPORT_H_
#define HOST_EXPORT_H_

#if defined(_WIN32)
#if defined(HOST_BUILDING_LIBRARY)
#define HOST_EXPORT __declspec(dllexport)
#else
#define HOST_EXPORT __declspec(dllimport)
#endif
#else
#define HOST_EXPORT __attribute__((visibility("default")))
#endif

// The calling convention of exported module functions: the standard one on
// 32-bit Windows, the platform's only one elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define RW_STDCALL __stdcall
#else
#define RW_STDCALL
#endif

#endif  // HOST_EXPORT_H_
