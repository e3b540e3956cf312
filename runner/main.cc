// rwprint: prints a report through a report module loaded at run time.
//
// Every failure of a run is an exception, caught here only, and mapped to a
// message and an exit status (ReportRun::Finish):
//
//   printed, stopped at --stop-at, silent abort (nothing matched)    0
//   an exception of the report, the data or the output               1
//   a usage error, a parameter value that does not fit, or a
//   parameter dialog error or cancellation (Ctrl-D)                  2
//   stopped by Ctrl-C, SIGTERM or SIGHUP (nothing committed), also
//   the parameter dialog stopped by Ctrl-C                           128 + signal
//   the reader of the output went away (quietly)                     0
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "runner/atomic_output.h"
#include "runner/command_line.h"
#include "runner/report_run.h"
#include "runner/sqlite_database.h"
#include "runner/system/process.h"
#include "runner/terminal_dialog.h"

int main(int argc, char** argv) {
  using runner::Ending;
  runner::system::PrepareProcess();

  const std::vector<std::string> arguments = runner::system::Arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  runner::Options options;
  try {
    options = runner::ParseCommandLine(std::span<const char* const>(pointers));
  } catch (const std::exception& error) {
    runner::Complain(error.what());
    return 2;
  }
  try {
    host::SetShortDateFormat(options.date_format);
  } catch (const std::exception& error) {
    runner::Complain(std::string("--date-format: ") + error.what());
    return 2;
  }

  runner::ReportRun run(std::move(options));
  Ending ending = Ending::kPrinted;
  std::string message;
  std::string param;
  try {
    if (std::optional<int> served = run.Execute()) return *served;
  } catch (const runner::UsageError& error) {
    runner::Complain(error.Message());
    return 2;
  } catch (const runner::ReaderGone&) {
    ending = Ending::kReaderGone;
  } catch (const runner::QueryInterrupted&) {
    ending = Ending::kStopped;
  } catch (const runner::DialogCancelled& error) {
    runner::Complain(error.Message());
    return error.Interrupted() ? 130 : 2;
  } catch (const host::EAbort&) {
    ending = Ending::kAborted;
  } catch (const host::EParam& error) {
    ending = Ending::kDialog;
    param = error.ItemName();
    message = error.Message();
  } catch (const host::Exception& error) {
    ending = Ending::kFailed;
    message = error.Message();
  } catch (const std::exception& error) {
    ending = Ending::kFailed;
    message = error.what();
  }

  try {
    return run.Finish(ending, message, param);
  } catch (const runner::ReaderGone&) {
    return runner::kReaderGoneStatus;
  } catch (const std::exception& error) {
    runner::Complain(error.what());
    return 1;
  }
}
