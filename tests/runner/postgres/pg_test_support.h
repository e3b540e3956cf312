// The tests' PostgreSQL: the throwaway server that the CTest fixture
// `postgres` starts (pg_server), and a database of its own for each test.
//
// The test executable runs with MORVALDE_PG_STATE naming the fixture's state
// file. A test that finds no server fails: it never passes by skipping.
#ifndef TESTS_RUNNER_POSTGRES_PG_TEST_SUPPORT_H_
#define TESTS_RUNNER_POSTGRES_PG_TEST_SUPPORT_H_

#include <libpq-fe.h>

#include <string>
#include <vector>

namespace pg_testing {

// The folder of the fixture's server (its socket is there); raises
// std::runtime_error when the fixture did not start one.
std::string ServerFolder();

// Runs `sql` (several statements allowed) as the superuser on database
// `database` of the server in `folder`; a failure raises std::runtime_error
// with the server's message.
void Execute(const std::string& folder, const std::string& database, const std::string& sql);
// The first column of the first row of `sql`, as text.
std::string QueryValue(const std::string& folder, const std::string& database,
                       const std::string& sql);

// A fresh database on the fixture's server, dropped when the object goes.
class TestDatabase {
 public:
  TestDatabase();
  // A database on the server in `folder` instead.
  explicit TestDatabase(std::string folder);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Folder() const { return folder_; }
  // A keyword connection string as the superuser.
  std::string Target() const;
  void Execute(const std::string& sql) const;
  std::string QueryValue(const std::string& sql) const;

 private:
  std::string folder_;
  std::string name_;
};

// The throwaway server of the fixture's script, one of the test's own, so
// that it can be stopped while a report runs.
class OwnServer {
 public:
  OwnServer();
  ~OwnServer();
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;

  const std::string& Folder() const { return folder_; }
  void Stop();

 private:
  std::string state_;
  std::string folder_;
  bool running_ = false;
};

}  // namespace pg_testing

#endif  // TESTS_RUNNER_POSTGRES_PG_TEST_SUPPORT_H_
