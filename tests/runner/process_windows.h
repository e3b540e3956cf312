// Starting a program on Windows for the tests: the command line quoted as
// CommandLineToArgvW reads it back, standard input empty, standard output and
// error into the given handles.
#ifndef TESTS_RUNNER_PROCESS_WINDOWS_H_
#define TESTS_RUNNER_PROCESS_WINDOWS_H_

#include <windows.h>

#include <string>
#include <vector>

namespace runner_testing::detail {

// The started process and its first thread (the caller closes both);
// hProcess is null when it could not start.
PROCESS_INFORMATION StartProcess(const std::string& program,
                                 const std::vector<std::string>& arguments, HANDLE out, HANDLE err);

// An inheritable handle of a new file `path` for writing.
HANDLE CreateCaptureFile(const std::wstring& path);

}  // namespace runner_testing::detail

#endif  // TESTS_RUNNER_PROCESS_WINDOWS_H_
