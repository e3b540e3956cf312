#include "runner/sqlite_database.h"

#include <cctype>
#include <system_error>

#include "runner/system/paths.h"

namespace runner {

namespace fs = std::filesystem;

namespace {

// True when `rest` holds only blanks, semicolons and SQL comments.
bool OnlyTrailingNoise(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size()) {
    char c = rest[i];
    if (std::isspace(static_cast<unsigned char>(c)) || c == ';') {
      ++i;
    } else if (rest.substr(i, 2) == "--") {
      std::size_t end = rest.find('\n', i);
      i = end == std::string_view::npos ? rest.size() : end + 1;
    } else if (rest.substr(i, 2) == "/*") {
      std::size_t end = rest.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

Database Database::OpenReadOnly(const fs::path& file) {
  const std::string name = system::PathText(file);
  std::error_code error;
  fs::file_status status = fs::status(file, error);
  if (!fs::exists(status)) {
    throw host::EDatabaseError("cannot open the database '" + name + "': no such file");
  }
  if (!fs::is_regular_file(status)) {
    throw host::EDatabaseError("cannot open the database '" + name + "': not a regular file");
  }
  if (fs::file_size(file, error) == 0 && !error) {
    throw host::EDatabaseError("cannot open the database '" + name +
                               "': the file is empty, not a SQLite database");
  }
  sqlite3* raw = nullptr;
  // One thread uses the connection (sqlite3_interrupt needs no lock), so it
  // goes without the per-call connection mutex.
  int result =
      sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<sqlite3, Closer> connection(raw);
  if (result != SQLITE_OK) {
    std::string message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(result);
    throw host::EDatabaseError("cannot open the database '" + name + "': " + message);
  }
  sqlite3_extended_result_codes(raw, 1);
  // Opening reads nothing; the first read of the schema tells a SQLite file
  // from any other.
  result = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
  if (result != SQLITE_OK) {
    throw host::EDatabaseError("cannot open the database '" + name + "': " + sqlite3_errmsg(raw));
  }
  return Database(std::move(connection), name);
}

Database Database::OpenForWriting(const fs::path& file, const std::string& shown) {
  sqlite3* raw = nullptr;
  int result =
      sqlite3_open_v2(system::PathText(file).c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<sqlite3, Closer> connection(raw);
  if (result != SQLITE_OK) {
    std::string message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(result);
    throw host::EDatabaseError("cannot create " + shown + ": " + message);
  }
  return Database(std::move(connection), shown);
}

void Database::Execute(const std::string& sql) const {
  char* error = nullptr;
  if (sqlite3_exec(Handle(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error != nullptr ? error : sqlite3_errmsg(Handle());
    sqlite3_free(error);
    throw host::EDatabaseError(message);
  }
}

Statement::Statement(const Database& database, std::string_view sql, std::string query_name, Writes)
    : connection_(database.Handle()), query_name_(std::move(query_name)) {
  Compile(sql);
}

void Statement::Run() {
  Step();
  Reset();
}

Statement::Statement(const Database& database, std::string_view sql, std::string query_name)
    : connection_(database.Handle()), query_name_(std::move(query_name)) {
  Compile(sql);
  // The connection is read-only, but some statements write elsewhere
  // (VACUUM INTO creates a database file): a stored query only reads.
  if (sqlite3_stmt_readonly(statement_.get()) == 0) {
    throw host::EDatabaseError("stored query '" + query_name_ +
                               "' would write; a stored query may only read");
  }
}

void Statement::Compile(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int result = sqlite3_prepare_v3(connection_, sql.data(), static_cast<int>(sql.size()),
                                  SQLITE_PREPARE_PERSISTENT, &raw, &tail);
  statement_.reset(raw);
  // A stop request that lands while SQLite parses stops the parser: the
  // statement was interrupted, as one that runs would be.
  if ((result & 0xff) == SQLITE_INTERRUPT) {
    RaiseInterrupted(query_name_);
  }
  if (result != SQLITE_OK) {
    throw host::EDatabaseError("stored query '" + query_name_ +
                               "': " + sqlite3_errmsg(connection_));
  }
  if (raw == nullptr) {
    throw host::EDatabaseError("stored query '" + query_name_ + "' holds no SQL statement");
  }
  std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  if (!OnlyTrailingNoise(rest)) {
    throw host::EDatabaseError("stored query '" + query_name_ +
                               "' holds more than one SQL statement");
  }
}

bool Statement::Step() {
  int result = sqlite3_step(statement_.get());
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  if ((result & 0xff) == SQLITE_INTERRUPT) {
    RaiseInterrupted(query_name_);
  }
  throw host::EDatabaseError("stored query '" + query_name_ + "': " + sqlite3_errmsg(connection_));
}

void Statement::Reset() {
  sqlite3_reset(statement_.get());
  sqlite3_clear_bindings(statement_.get());
}

InterruptibleStatements::InterruptibleStatements(const Database& database,
                                                 std::optional<std::chrono::milliseconds> timeout)
    : connection_(database.Handle()),
      interruption_(
          [](void* connection) noexcept { sqlite3_interrupt(static_cast<sqlite3*>(connection)); },
          database.Handle()) {
  // sqlite3_interrupt stops only the statements running when it is called:
  // a request that came before the query started (or between its preparing
  // and its first step) would be lost. SQLite also asks this handler every
  // few hundred steps of its machine, which stops the query at the request
  // whenever it came.
  if (timeout) {
    deadline_ = std::chrono::steady_clock::now() + *timeout;
    sqlite3_progress_handler(connection_, 256, &InterruptibleStatements::Check, this);
    return;
  }
  sqlite3_progress_handler(
      connection_, 256, [](void*) -> int { return StopRequest::Requested() ? 1 : 0; }, nullptr);
}

int InterruptibleStatements::Check(void* self) {
  auto* statements = static_cast<InterruptibleStatements*>(self);
  if (StopRequest::Requested()) return 1;
  if (std::chrono::steady_clock::now() < statements->deadline_) return 0;
  statements->timed_out_ = true;
  return 1;
}

InterruptibleStatements::~InterruptibleStatements() {
  sqlite3_progress_handler(connection_, 0, nullptr, nullptr);
}

}  // namespace runner
