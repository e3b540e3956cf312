// RAII handles over SQLite: a read-only database connection and a prepared
// statement.
//
// Every failure is a host::EDatabaseError whose message names the database
// file or the stored query and gives SQLite's own message, so that it can go
// to the user as it is.
#ifndef RUNNER_SQLITE_DATABASE_H_
#define RUNNER_SQLITE_DATABASE_H_

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/exceptions.h"
#include "runner/data_source.h"
#include "runner/stop_request.h"

namespace runner {

class Database {
 public:
  // Opens `file` read-only (SQLITE_OPEN_READONLY): nothing rwprint does can
  // change the database. Raises EDatabaseError when the file is missing, is
  // not a regular file, is empty (SQLite would take it for a new, empty
  // database) or is not a SQLite database.
  static Database OpenReadOnly(const std::filesystem::path& file);
  // Opens `file` to write, creating it: for the tools that write databases
  // (rwdemo), never for a report. Raises EDatabaseError naming `shown`.
  static Database OpenForWriting(const std::filesystem::path& file, const std::string& shown);

  // Runs `sql` (any number of statements); EDatabaseError with SQLite's
  // message on failure.
  void Execute(const std::string& sql) const;

  Database(Database&&) noexcept = default;
  Database& operator=(Database&&) noexcept = default;

  sqlite3* Handle() const { return connection_.get(); }
  const std::string& FileName() const { return file_name_; }

 private:
  struct Closer {
    void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
  };
  Database(std::unique_ptr<sqlite3, Closer> connection, std::string file_name)
      : connection_(std::move(connection)), file_name_(std::move(file_name)) {}

  std::unique_ptr<sqlite3, Closer> connection_;
  std::string file_name_;
};

// While alive, the user's stop request interrupts the statements running on
// `database` (sqlite3_interrupt, which is safe in a signal handler), and a
// request that came earlier stops the next statement as it starts. The
// database must outlive it.
// With a `timeout`, the statements are also interrupted once that much time
// has passed since the object was made.
class InterruptibleStatements {
 public:
  explicit InterruptibleStatements(const Database& database,
                                   std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  ~InterruptibleStatements();
  InterruptibleStatements(const InterruptibleStatements&) = delete;
  InterruptibleStatements& operator=(const InterruptibleStatements&) = delete;

  // True when the timeout, not the user, interrupted.
  bool TimedOut() const { return timed_out_; }

 private:
  static int Check(void* self);

  sqlite3* connection_;
  StopRequest::Interruption interruption_;
  std::chrono::steady_clock::time_point deadline_;
  bool timed_out_ = false;
};

// One compiled SQL statement of a stored query. The database must outlive it.
class Statement {
 public:
  // Compiles `sql`, which must hold exactly one statement, and one that
  // only reads (sqlite3_stmt_readonly). Raises EDatabaseError naming
  // `query_name` with SQLite's message, for text after the first statement,
  // or for a statement that would write; QueryInterrupted when
  // sqlite3_interrupt stopped the compiling.
  Statement(const Database& database, std::string_view sql, std::string query_name);
  // A statement that may write, on a database opened for writing.
  struct Writes {};
  Statement(const Database& database, std::string_view sql, std::string query_name, Writes);

  Statement(Statement&&) noexcept = default;
  Statement& operator=(Statement&&) noexcept = default;

  sqlite3_stmt* Handle() const { return statement_.get(); }
  const std::string& QueryName() const { return query_name_; }

  // Runs to the next row: true on a row, false when done. Raises
  // QueryInterrupted after sqlite3_interrupt, EDatabaseError on any other
  // failure.
  bool Step();
  // Rewinds the statement and clears its bindings, ready to bind and run
  // again without compiling the text anew.
  void Reset();
  // Runs a statement that returns no row (an insert), then resets it and
  // clears its bindings. Raises what Step raises.
  void Run();

 private:
  void Compile(std::string_view sql);

  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };

  sqlite3* connection_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
  std::string query_name_;
};

}  // namespace runner

#endif  // RUNNER_SQLITE_DATABASE_H_
