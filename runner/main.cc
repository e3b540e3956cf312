// rwprint: prints a report through a report module loaded at run time.
//
// Every failure of a run is an exception, caught here only, and mapped to a
// message and an exit status (ReportRun::Finish):
//
//   printed, stopped by the user, silent abort (nothing matched)   0
//   an exception of the report, the data or the output             1
//   a usage error, a parameter value that does not fit, or a
//   parameter dialog error or cancellation (Ctrl-D)                2
//   the parameter dialog stopped by the user (Ctrl-C)              130
#include <csignal>
#include <exception>
#include <optional>
#include <span>
#include <string>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "runner/command_line.h"
#include "runner/report_run.h"
#include "runner/terminal_dialog.h"

int main(int argc, char** argv) {
  using runner::Ending;
  // A reader that goes away (rwprint | head) or a file size limit must not
  // kill rwprint halfway, leaving a temporary file behind: the write fails
  // instead (EPIPE, EFBIG), and the run ends through the module's clean-up
  // with the failure on stderr.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  runner::Options options;
  try {
    options = runner::ParseCommandLine(std::span<const char* const>(argv + 1, argc - 1));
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
  } catch (const std::exception& error) {
    runner::Complain(error.what());
    return 1;
  }
}
