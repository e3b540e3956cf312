#include "tests/runner/postgres/pg_test_support.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace pg_testing {

namespace {

struct Finish {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct Clear {
  void operator()(PGresult* result) const { PQclear(result); }
};

std::unique_ptr<PGconn, Finish> Connect(const std::string& folder, const std::string& database) {
  const char* keywords[] = {"host", "dbname", "user", nullptr};
  const char* values[] = {folder.c_str(), database.c_str(), "postgres", nullptr};
  std::unique_ptr<PGconn, Finish> connection(PQconnectdbParams(keywords, values, 0));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw std::runtime_error("cannot connect to the test server in " + folder + ": " +
                             PQerrorMessage(connection.get()));
  }
  return connection;
}

std::string Run(const std::string& folder, const std::string& database, const std::string& sql,
                bool want_value) {
  auto connection = Connect(folder, database);
  std::unique_ptr<PGresult, Clear> result(PQexec(connection.get(), sql.c_str()));
  ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw std::runtime_error("test SQL failed: " + std::string(PQerrorMessage(connection.get())) +
                             "\n" + sql);
  }
  if (!want_value) return "";
  if (status != PGRES_TUPLES_OK || PQntuples(result.get()) < 1) return "";
  return PQgetvalue(result.get(), 0, 0);
}

std::string ServerScript() { return std::string(PG_SERVER_SCRIPT); }

}  // namespace

std::string ServerFolder() {
  const char* state = std::getenv("MORVALDE_PG_STATE");
  if (state == nullptr) throw std::runtime_error("MORVALDE_PG_STATE is not set");
  std::ifstream file(state);
  std::string folder;
  if (!std::getline(file, folder) || folder.empty()) {
    throw std::runtime_error(std::string("no PostgreSQL test server: ") + state +
                             " is missing (the fixture runner.postgres.server.start failed or "
                             "did not run)");
  }
  return folder;
}

void Execute(const std::string& folder, const std::string& database, const std::string& sql) {
  Run(folder, database, sql, false);
}

std::string QueryValue(const std::string& folder, const std::string& database,
                       const std::string& sql) {
  return Run(folder, database, sql, true);
}

TestDatabase::TestDatabase() : TestDatabase(ServerFolder()) {}

TestDatabase::TestDatabase(std::string folder) : folder_(std::move(folder)) {
  static std::atomic<int> counter{0};
  name_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  pg_testing::Execute(folder_, "postgres", "CREATE DATABASE " + name_);
}

TestDatabase::~TestDatabase() {
  try {
    pg_testing::Execute(folder_, "postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception&) {
    // The server may be gone (a test that stops its own).
  }
}

std::string TestDatabase::Target() const {
  return "host=" + folder_ + " dbname=" + name_ + " user=postgres";
}

void TestDatabase::Execute(const std::string& sql) const {
  pg_testing::Execute(folder_, name_, sql);
}

std::string TestDatabase::QueryValue(const std::string& sql) const {
  return pg_testing::QueryValue(folder_, name_, sql);
}

OwnServer::OwnServer() {
  char pattern[] = "/tmp/rwpg-state.XXXXXX";
  int fd = ::mkstemp(pattern);
  if (fd < 0) throw std::runtime_error("cannot make a state file");
  ::close(fd);
  state_ = pattern;
  std::string command = ServerScript() + " start " + state_ + " >/dev/null";
  if (std::system(command.c_str()) != 0) {
    ::unlink(state_.c_str());
    throw std::runtime_error("pg_server start failed");
  }
  running_ = true;
  std::ifstream file(state_);
  std::getline(file, folder_);
}

void OwnServer::Stop() {
  if (!running_) return;
  running_ = false;
  std::string command = ServerScript() + " stop " + state_ + " >/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("pg_server stop failed");
}

OwnServer::~OwnServer() {
  try {
    Stop();
  } catch (const std::exception&) {
  }
  ::unlink(state_.c_str());
}

}  // namespace pg_testing
