// How the tests run a program on Windows: CreateProcessW, and the exit code.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "runner/stop_request.h"
#include "runner/system/paths.h"
#include "tests/runner/process_windows.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/temp_folder.h"

namespace runner_testing {

namespace fs = std::filesystem;

const bool kOnWindows = true;

void PressCtrlC() {
  // A Ctrl-C event reaches the processes of a console: this one gets one of
  // its own, and the handler runs on a thread of its own.
  static const bool kConsole = [] {
    // A process has at most one console, so the inherited one must go before a new one can be
    // allocated. The static makes this happen once per process.
    FreeConsole();
    return AllocConsole() != 0;
  }();
  ASSERT_TRUE(kConsole);
  // Group 0 addresses every process that shares the console.
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  // The handler's thread may lag behind, so this polls for up to 500 x 10 ms, about 5 seconds, and
  // then returns even if no request was seen.
  for (int i = 0; i < 500 && !runner::StopRequest::Requested(); ++i) Sleep(10);
}

namespace detail {

namespace {

// The quoting that CommandLineToArgvW and the C run-time undo.
std::wstring Quoted(const std::wstring& argument) {
  // An empty argument needs its quotes, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < argument.size() && argument[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == argument.size()) {
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    if (argument[i] == L'"') {
      // Doubled, plus one more to escape the quote itself: one backslash before a quote becomes
      // three.
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      // Before any other character a backslash is literal and stays single.
      quoted.append(backslashes, L'\\');
    }
    quoted += argument[i];
  }
  return quoted + L"\"";
}

std::wstring Wide(const std::string& text) { return runner::system::PathFromUtf8(text).native(); }

}  // namespace

PROCESS_INFORMATION StartProcess(const std::string& program,
                                 const std::vector<std::string>& arguments, HANDLE out,
                                 HANDLE err) {
  std::wstring command = Quoted(Wide(program));
  for (const std::string& argument : arguments) command += L" " + Quoted(Wide(argument));
  // The child can use the handle only if it is inheritable and CreateProcessW is told to inherit
  // handles.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable buffer. On failure the
  // zeroed result gives callers a null hProcess to test.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    process = PROCESS_INFORMATION{};
  }
  CloseHandle(in);
  return process;
}

HANDLE CreateCaptureFile(const std::wstring& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace detail

// Empty because StartProcess passes a null environment block, which makes the child inherit this
// process's own.
std::vector<std::string> ChildEnvironment() { return {}; }

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  testing_support::TempDir capture;
  fs::path out = capture / "out";
  fs::path err = capture / "err";
  HANDLE out_handle = detail::CreateCaptureFile(out.native());
  HANDLE err_handle = detail::CreateCaptureFile(err.native());
  ProgramRun run;
  PROCESS_INFORMATION process = detail::StartProcess(program, arguments, out_handle, err_handle);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  // The child holds its own inherited handles by now, so the parent's can go.
  CloseHandle(out_handle);
  CloseHandle(err_handle);
  EXPECT_NE(process.hProcess, nullptr) << "cannot run " << program;
  if (process.hProcess == nullptr) return run;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  // Codes above 0x7FFFFFFF turn negative: 0xC0000005 gives -1073741819. The signal field stays 0
  // here.
  run.status = static_cast<int>(code);
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

}  // namespace runner_testing
