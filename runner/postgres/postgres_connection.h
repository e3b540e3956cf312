// One libpq connection of rwprint, inside a read-only transaction.
//
// Open connects, sets the session up (UTF-8, ISO dates, the statement
// timeout) and begins a READ ONLY transaction at REPEATABLE READ, so that
// the main query and every lookup see one snapshot and nothing they run can
// write; the destructor rolls it back and closes. Every failure is a
// host::EDatabaseError of one line, naming the database with any password
// masked (connection_string.h).
#ifndef RUNNER_POSTGRES_POSTGRES_CONNECTION_H_
#define RUNNER_POSTGRES_POSTGRES_CONNECTION_H_

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runner/stop_request.h"

namespace runner {

// A PGresult, cleared when it goes.
struct ResultClear {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

class PostgresConnection {
 public:
  // Raises host::EDatabaseError when the server cannot be reached, refuses
  // the login, or the session cannot be set up.
  PostgresConnection(std::string_view target,
                     std::optional<std::chrono::milliseconds> statement_timeout);
  ~PostgresConnection();
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  PGconn* Handle() const { return connection_.get(); }
  // The connection string with its password masked.
  const std::string& Shown() const { return shown_; }

  // Raises the one-line error of a failed `result` (null included) of
  // stored query `query`: a statement that would write, an interrupted or
  // timed-out statement (QueryInterrupted after a stop request), a lost
  // connection, or the server's message. Returns when `result` has status
  // `expected`.
  void Check(const PGresult* result, ExecStatusType expected, std::string_view query) const;

  // Raises QueryInterrupted for stored query `query` once a stop was
  // requested: after the request, no statement starts.
  void RefuseAfterStop(std::string_view query) const;

  // Waits until the statement sent on the connection has a result that
  // PQgetResult takes without blocking (or the connection failed, which
  // PQgetResult then tells). A stop request cancels the statement within
  // the wait, whenever it came: the request's own cancel (Cancellable) is
  // lost when it reaches the server before the statement does, so while a
  // request stands the cancel is sent again until the statement ends.
  void AwaitResult() const;

  // While alive, the user's stop request cancels the statement running on
  // the connection (PQcancel, which is safe in a signal handler).
  class Cancellable {
   public:
    explicit Cancellable(const PostgresConnection& connection);
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;

   private:
    StopRequest::Interruption interruption_;
  };

 private:
  struct Finish {
    void operator()(PGconn* connection) const { PQfinish(connection); }
  };
  struct CancelFree {
    void operator()(PGcancel* cancel) const { PQfreeCancel(cancel); }
  };

  void Run(const char* sql, std::string_view what);
  void Cancel() const;

  std::unique_ptr<PGconn, Finish> connection_;
  std::unique_ptr<PGcancel, CancelFree> cancel_;
  std::string shown_;
  std::optional<std::chrono::milliseconds> statement_timeout_;
};

}  // namespace runner

#endif  // RUNNER_POSTGRES_POSTGRES_CONNECTION_H_
