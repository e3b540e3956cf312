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
      // libpq decodes the parameters' names too.
      {"postgresql://h/folha?pass%77ord=s3cret&user=rw",
       "postgresql://h/folha?pass%77ord=***&user=rw"},
      // An unencoded '/' or '@' in the password: masked up to the last '@'.
      {"postgresql://rw:pw/s3cret@h/folha", "postgresql://rw:***@h/folha"},
      {"postgresql://rw:p@ss@h/folha?user=a@b", "postgresql://rw:***@h/folha?user=a@b"},
      {"password=s3cret", "password=***"},
      {"password=", "password=***"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskPassword(c.target), c.shown) << c.target;
}

// libpq's own messages quote parts of a string it cannot parse; what they
// quote of a password is masked, as written and as libpq decodes it.
TEST(ConnectionString, MasksThePasswordInLibpqsMessages) {
  struct Case {
    std::string target;
    std::string message;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"postgresql://rw:s%zzecret@h/folha", "invalid percent-encoded token: \"s%zzecret\"",
       "invalid percent-encoded token: \"***\""},
      {"postgresql://u:s3cretpw@[::1/db",
       "end of string reached when looking for matching \"]\" in IPv6 host address in URI: "
       "\"postgresql://u:s3cretpw@[::1/db\"",
       "end of string reached when looking for matching \"]\" in IPv6 host address in URI: "
       "\"postgresql://u:***@[::1/db\""},
      {"postgresql://u:p%40ss@h/db", "quoted \"p@ss\" and \"p%40ss\"",
       "quoted \"***\" and \"***\""},
      {"host=h password='it\\'s secret' dbname=x", "unterminated: \"it's secret\"",
       "unterminated: \"***\""},
      // A password that is also a word of the message leaves that word.
      {"user=rw password=rw", "password authentication failed for user \"rw_password\"",
       "password authentication failed for user \"rw_password\""},
      {"user=rw password=rw", "user \"rw\"", "user \"***\""},
      {"dbname=folha", "database \"folha\" does not exist", "database \"folha\" does not exist"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskPasswordIn(c.message, c.target), c.shown) << c.target << ": " << c.message;
  }
}

TEST(ConnectionString, ThePrefixAloneTakesTheEnvironment) {
  EXPECT_EQ(ConnectionInfo("postgresql:"), "");
  EXPECT_EQ(ConnectionInfo("postgres:"), "");
  EXPECT_EQ(ConnectionInfo("dbname=x"), "dbname=x");
}

}  // namespace
}  // namespace runner
