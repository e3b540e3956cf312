#include "runner/postgres/postgres_connection.h"

#include <poll.h>

#include <cerrno>

#include "host/exceptions.h"
#include "runner/data_source.h"
#include "runner/postgres/connection_string.h"

namespace runner {

namespace {

// libpq's messages end in a line break and may run over several lines
// ("server closed the connection unexpectedly\n\tThis probably means...");
// a message of ours is one line: the first, without its prefix.
std::string FirstLine(std::string_view message) {
  while (message.starts_with("ERROR:  ") || message.starts_with("FATAL:  ")) {
    message.remove_prefix(8);
  }
  std::size_t end = message.find('\n');
  if (end != std::string_view::npos) message = message.substr(0, end);
  return std::string(message);
}

// How long a wait for a result lasts before the stop request is looked at
// again, and how often a standing request sends its cancel.
constexpr int kWaitMilliseconds = 50;
constexpr std::chrono::milliseconds kCancelEvery(200);

std::string Field(const PGresult* result, int code) {
  const char* value = result != nullptr ? PQresultErrorField(result, code) : nullptr;
  return value != nullptr ? value : "";
}

}  // namespace

PostgresConnection::PostgresConnection(std::string_view target,
                                       std::optional<std::chrono::milliseconds> statement_timeout)
    : shown_(MaskPassword(target)), statement_timeout_(statement_timeout) {
  const std::string info = ConnectionInfo(target);
  // dbname with expand_dbname takes the whole URI or keyword string; the
  // fixed keywords after it apply unless the string sets them.
  const char* keywords[] = {"dbname", "fallback_application_name", "client_encoding", nullptr};
  const char* values[] = {info.c_str(), "rwprint", "UTF8", nullptr};
  connection_.reset(PQconnectdbParams(keywords, values, /*expand_dbname=*/1));
  if (connection_ == nullptr) {
    throw host::EDatabaseError("cannot connect to the database '" + shown_ + "': out of memory");
  }
  if (PQstatus(connection_.get()) != CONNECTION_OK) {
    throw host::EDatabaseError(
        "cannot connect to the database '" + shown_ +
        "': " + MaskPasswordIn(FirstLine(PQerrorMessage(connection_.get())), target));
  }
  // The server's notices (a warning as it shuts down) are no output of
  // rwprint's: what matters reaches the user as the statement's error.
  PQsetNoticeProcessor(
      connection_.get(), [](void*, const char*) {}, nullptr);
  cancel_.reset(PQgetCancel(connection_.get()));
  Run("SET DateStyle = ISO, YMD; SET IntervalStyle = iso_8601; SET extra_float_digits = 1",
      "set the session up");
  if (statement_timeout_) {
    Run(("SET statement_timeout = " + std::to_string(statement_timeout_->count())).c_str(),
        "set the statement timeout");
  }
  Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", "begin a read-only transaction");
}

PostgresConnection::~PostgresConnection() {
  if (PQstatus(connection_.get()) == CONNECTION_OK) {
    Result ignored(PQexec(connection_.get(), "ROLLBACK"));
  }
}

void PostgresConnection::Run(const char* sql, std::string_view what) {
  Result result(PQexec(connection_.get(), sql));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
    throw host::EDatabaseError("cannot " + std::string(what) + " on the database '" + shown_ +
                               "': " + FirstLine(PQerrorMessage(connection_.get())));
  }
}

void PostgresConnection::Check(const PGresult* result, ExecStatusType expected,
                               std::string_view query) const {
  if (result != nullptr && PQresultStatus(result) == expected) return;
  const std::string name(query);
  if (PQstatus(connection_.get()) != CONNECTION_OK) {
    throw host::EDatabaseError("stored query '" + name +
                               "': lost the connection to the database '" + shown_ +
                               "': " + FirstLine(PQerrorMessage(connection_.get())));
  }
  const std::string state = Field(result, PG_DIAG_SQLSTATE);
  std::string message = Field(result, PG_DIAG_MESSAGE_PRIMARY);
  if (message.empty()) {
    message = FirstLine(result != nullptr ? PQresultErrorMessage(result)
                                          : PQerrorMessage(connection_.get()));
  }
  if (state == "25006") {  // read_only_sql_transaction
    throw host::EDatabaseError("stored query '" + name +
                               "' would write; a stored query may only read");
  }
  if (state == "57014") {  // query_canceled: by us, or by the statement timeout
    if (StopRequest::Requested()) {
      RaiseInterrupted(name);
    }
    if (statement_timeout_)
      throw host::EDatabaseError(StatementTimeoutMessage(query, *statement_timeout_));
  }
  if (state.starts_with("08") || state.starts_with("57P")) {
    // connection_exception, and the server shutting down or crashing
    throw host::EDatabaseError("stored query '" + name +
                               "': lost the connection to the database '" + shown_ +
                               "': " + message);
  }
  if (state == "42601" && message.find("multiple commands") != std::string::npos) {
    throw host::EDatabaseError("stored query '" + name + "' holds more than one SQL statement");
  }
  throw host::EDatabaseError("stored query '" + name + "': " + message);
}

void PostgresConnection::RefuseAfterStop(std::string_view query) const {
  if (StopRequest::Requested()) {
    RaiseInterrupted(query);
  }
}

void PostgresConnection::AwaitResult() const {
  PGconn* handle = connection_.get();
  std::chrono::steady_clock::time_point next_cancel{};
  while (PQisBusy(handle) != 0) {
    if (StopRequest::Requested()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= next_cancel) {
        Cancel();
        next_cancel = now + kCancelEvery;
      }
    }
    pollfd socket{PQsocket(handle), POLLIN, 0};
    // A signal ends the wait early (EINTR), which is as good as its end.
    if (::poll(&socket, 1, kWaitMilliseconds) < 0 && errno != EINTR) return;
    if (PQconsumeInput(handle) == 0) return;
  }
}

void PostgresConnection::Cancel() const {
  char error[256];
  PQcancel(cancel_.get(), error, sizeof error);
}

PostgresConnection::Cancellable::Cancellable(const PostgresConnection& connection)
    : interruption_(
          [](void* cancel) noexcept {
            // PQcancel writes its error into the buffer and allocates
            // nothing: safe from the signal handler.
            char error[256];
            PQcancel(static_cast<PGcancel*>(cancel), error, sizeof error);
          },
          connection.cancel_.get()) {}

}  // namespace runner
