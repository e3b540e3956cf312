#include "runner/postgres/connection_string.h"

#include <gtest/gtest.h>

#include "runner/data_source.h"

namespace runner {
namespace {

TEST(ConnectionString, TellsPostgresFromSqlite) {
  struct Case {
    std::string target;
    bool postgres;
  };
  const std::vector<Case> cases = {
      {"postgresql://user@host/db", true},
      {"postgres://host/db", true},
      {"postgresql:", true},
      {"host=/run/postgresql dbname=folha", true},
      {"  dbname = folha", true},
      {"service=payroll", true},
      {"payroll.db", false},
      {"/var/lib/folha/payroll.db", false},
      {"./a=b.db", false},
      {"", false},
      {"=x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPostgresConnection(c.target), c.postgres) << c.target;
}

TEST(ConnectionString, MasksEveryPassword) {
  struct Case {
    std::string target;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"postgresql://rw:s3cret@db.example/folha", "postgresql://rw:***@db.example/folha"},
      {"postgresql://rw@db.example/folha", "postgresql://rw@db.example/folha"},
      {"postgresql://rw:p%40ss@h:5433/folha?sslmode=require",
       "postgresql://rw:***@h:5433/folha?sslmode=require"},
      {"postgres://h/folha?user=rw&password=s3cret&sslmode=disable",
       "postgres://h/folha?user=rw&password=***&sslmode=disable"},
      {"postgresql://h/folha?password=s3cret", "postgresql://h/folha?password=***"},
      {"host=/run/postgresql dbname=folha password=s3cret",
       "host=/run/postgresql dbname=folha password=***"},
      {"password = 'a b \\' c' dbname=folha", "password = *** dbname=folha"},
      {"dbname=folha", "dbname=folha"},
      {"postgresql:", "postgresql:"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskPassword(c.target), c.shown) << c.target;
}

TEST(ConnectionString, ThePrefixAloneTakesTheEnvironment) {
  EXPECT_EQ(ConnectionInfo("postgresql:"), "");
  EXPECT_EQ(ConnectionInfo("postgres:"), "");
  EXPECT_EQ(ConnectionInfo("dbname=x"), "dbname=x");
}

}  // namespace
}  // namespace runner
