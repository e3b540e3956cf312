// The terminal on the console: standard input and standard error both a
// console, read key by key and written as wide text (the console's code page
// does not matter).
//
// The console's own line editing is off while the terminal is open: a read
// of a whole line would not return at a Ctrl-C (wine's console does not end
// it), so the line is put together here, with its echo and Backspace, from
// key events waited for a short while at a time.
#include <windows.h>

#include "runner/stop_request.h"
#include "runner/system/windows_text.h"
#include "runner/terminal.h"

namespace runner {

namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

constexpr wchar_t kEndOfInput = L'\x1a';  // Ctrl-Z

class ConsoleTerminal : public Terminal {
 public:
  ConsoleTerminal(HANDLE input, HANDLE output) : input_(input), output_(output) {
    GetConsoleMode(input_, &saved_mode_);
    // Keys one by one; Ctrl-C stays the console's, a stop request.
    SetConsoleMode(input_,
                   (saved_mode_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                       ENABLE_PROCESSED_INPUT);
  }
  ~ConsoleTerminal() override { SetConsoleMode(input_, saved_mode_); }
  ConsoleTerminal(const ConsoleTerminal&) = delete;
  ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

  void Write(std::string_view text) override { WriteWide(system::detail::Widen(text)); }

  std::string_view EndOfInputKeys() const override { return "Ctrl-Z"; }

  Read ReadLine(std::string& line) override {
    std::wstring typed;
    for (;;) {
      if (!WaitForInput()) return Read::kInterrupted;
      INPUT_RECORD record{};
      DWORD got = 0;
      if (!ReadConsoleInputW(input_, &record, 1, &got)) return Read::kEnd;  // the console is gone
      if (got == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      const wchar_t c = key.uChar.UnicodeChar;
      for (WORD n = 0; n < (key.wRepeatCount > 0 ? key.wRepeatCount : 1); ++n) {
        if (c == L'\r' || c == L'\n') {
          WriteWide(L"\r\n");
          line = system::detail::Narrow(typed);
          return Read::kLine;
        }
        if (c == kEndOfInput) {
          WriteWide(L"\r\n");
          return Read::kEnd;
        }
        if (c == L'\b' || c == L'\x7f') {
          if (typed.empty()) continue;
          // A character outside the basic plane is two units.
          const bool pair = typed.size() >= 2 && IS_LOW_SURROGATE(typed.back()) &&
                            IS_HIGH_SURROGATE(typed[typed.size() - 2]);
          typed.resize(typed.size() - (pair ? 2 : 1));
          WriteWide(L"\b \b");
          continue;
        }
        if (c == 0 || (c < L' ' && c != L'\t')) continue;  // a key without a character
        typed += c;
        WriteWide(std::wstring_view(&c, 1));
      }
    }
  }

 private:
  void WriteWide(std::wstring_view rest) {
    while (!rest.empty()) {
      DWORD written = 0;
      if (!WriteConsoleW(output_, rest.data(), static_cast<DWORD>(rest.size()), &written,
                         nullptr) ||
          written == 0) {
        return;  // nothing better to do with a prompt
      }
      rest.remove_prefix(written);
    }
  }

  // Waits until the console has input (true) or the user asks to stop
  // (false). The wait is short and asked again, so that a Ctrl-C, whose
  // handler runs on a thread of its own, is seen whenever it came.
  bool WaitForInput() {
    while (!StopRequest::Requested()) {
      if (WaitForSingleObject(input_, 50) == WAIT_OBJECT_0) return true;
    }
    return false;
  }

  HANDLE input_;
  HANDLE output_;
  DWORD saved_mode_ = 0;
};

}  // namespace

std::unique_ptr<Terminal> Terminal::Open() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_ERROR_HANDLE);
  if (!IsConsole(input) || !IsConsole(output)) return nullptr;
  return std::make_unique<ConsoleTerminal>(input, output);
}

}  // namespace runner
