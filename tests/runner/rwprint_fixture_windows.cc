// The fixture's programs in the background on Windows: CreateProcessW, a
// console shared with the child for Ctrl-C, the exit code.
#include <gtest/gtest.h>

#include "tests/runner/process_windows.h"
#include "tests/runner/rwprint_fixture.h"

namespace runner_testing {

namespace fs = std::filesystem;

namespace {

// Returning TRUE marks the event as handled, so the default handler, which would end the test
// process, does not run.
BOOL WINAPI IgnoreControlEvents(DWORD) { return TRUE; }

// The tests get a console of their own, which the children share: a Ctrl-C
// event reaches every process on a console, so the tests ignore it.
void HaveAConsole() {
  // The static initializer runs once per process, however many children are started. FreeConsole
  // comes first because a process can be attached to only one console and AllocConsole fails while
  // it has one.
  static const bool kDone = [] {
    FreeConsole();
    AllocConsole();
    SetConsoleCtrlHandler(IgnoreControlEvents, TRUE);
    return true;
  }();
  static_cast<void>(kDone);
}

HANDLE ProcessOf(void* process) { return static_cast<HANDLE>(process); }

}  // namespace

Child::Child(const std::string& program, const std::vector<std::string>& arguments,
             const Setup& setup)
    : out_(capture_ / "out"), err_(capture_ / "err") {
  Start(program, arguments, setup);
}

void Child::Start(const std::string& program, const std::vector<std::string>& arguments,
                  const Setup&) {
  // The console must exist before the child is created, since the child inherits the one its
  // parent has at that moment. The Setup argument is ignored: both of its fields are POSIX only.
  HaveAConsole();
  HANDLE out = detail::CreateCaptureFile(out_.native());
  HANDLE err = detail::CreateCaptureFile(err_.native());
  PROCESS_INFORMATION process = detail::StartProcess(program, arguments, out, err);
  CloseHandle(out);
  CloseHandle(err);
  // Checked after the capture handles are closed, so a failed start does not leak them. process_
  // then stays null, and the destructor has nothing to end.
  ASSERT_NE(process.hProcess, nullptr) << "cannot run " << program;
  process_ = process.hProcess;
  CloseHandle(process.hThread);
  pid_ = static_cast<pid_t>(process.dwProcessId);
}

Child::~Child() {
  if (process_ == nullptr) return;
  if (!status_) {
    TerminateProcess(ProcessOf(process_), 1);
    Reap(true);
  }
  CloseHandle(ProcessOf(process_));
}

void Child::Interrupt() const {
  ASSERT_FALSE(status_.has_value()) << "the child has ended";
  // Group 0 sends the event to every process on the console, the tests included, which is why
  // HaveAConsole installs a handler.
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
}

bool Child::Reap(bool block) {
  if (status_) return true;
  if (WaitForSingleObject(ProcessOf(process_), block ? INFINITE : 0) != WAIT_OBJECT_0) {
    return false;
  }
  DWORD code = 0;
  GetExitCodeProcess(ProcessOf(process_), &code);
  status_ = static_cast<int>(code);
  // There are no signals to report here: an ended child has only its exit code.
  signal_ = 0;
  return true;
}

void Child::Kill() const { TerminateProcess(ProcessOf(process_), 1); }

bool HasOpen(pid_t, const fs::path& file) {
  // Share mode 0 asks for exclusive access, so the open fails with a sharing violation while
  // another handle is open. Other failures, such as a missing file, count as not open.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

ProgramRun RunIntoAPipeClosedAfterOneLine(const std::string& program,
                                          const std::vector<std::string>& arguments) {
  testing_support::TempDir capture;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  EXPECT_TRUE(CreatePipe(&reader, &writer, &inherit, 0));
  // The child must not inherit the read end: the pipe would then still have a reader after the
  // test closes its own, and the child's writes would not fail.
  SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
  HANDLE err = detail::CreateCaptureFile((capture / "err").native());
  PROCESS_INFORMATION process = detail::StartProcess(program, arguments, writer, err);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  // With the parent's copy of the write end closed, ReadFile fails once the child is gone instead
  // of blocking forever.
  CloseHandle(writer);
  CloseHandle(err);
  ProgramRun run;
  EXPECT_NE(process.hProcess, nullptr) << "cannot run " << program;
  if (process.hProcess == nullptr) return run;
  std::string first;
  char c = 0;
  DWORD read = 0;
  while (::ReadFile(reader, &c, 1, &read, nullptr) && read == 1 && c != '\n') first += c;
  EXPECT_FALSE(first.empty()) << "the report's first line";
  CloseHandle(reader);
  if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the child did not end within 120 s: killed";
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  run.status = static_cast<int>(code);
  run.err = ReadFile(capture / "err");
  return run;
}

}  // namespace runner_testing
