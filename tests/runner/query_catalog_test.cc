/*
 * Checks how a QueryCatalog turns a stored query's name into the text of a file in its folder.
 * Each test builds a temporary folder, opens a catalog on it, with a dialect where that matters,
 * and asks for queries by name. Failures are expected as host::EDatabaseError, from the
 * constructor for a bad folder and from Text for a bad or absent query.
 */
#include "runner/query_catalog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/exceptions.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

using runner_testing::WriteFile;
using testing::HasSubstr;
using testing_support::MessageOf;
using testing_support::TempDir;

TEST(QueryCatalog, ReadsTheFileOfAName) {
  TempDir dir;
  WriteFile(dir / "Dependentes.sql", "SELECT 1");
  QueryCatalog catalog(dir.Path());
  EXPECT_EQ(catalog.Text("Dependentes"), "SELECT 1");
  EXPECT_EQ(catalog.FileOf("Dependentes"), dir.Path() / "Dependentes.sql");
}

TEST(QueryCatalog, AQueryOfTheDialectComesBeforeTheSharedOne) {
  TempDir dir;
  WriteFile(dir / "Dependentes.sql", "SELECT 'both'");
  WriteFile(dir / "Dependentes.postgresql.sql", "SELECT 'postgresql'");
  WriteFile(dir / "Lookup.sqlite.sql", "SELECT 'sqlite'");
  QueryCatalog sqlite(dir.Path(), "sqlite");
  QueryCatalog postgresql(dir.Path(), "postgresql");
  EXPECT_EQ(sqlite.Text("Dependentes"), "SELECT 'both'");
  EXPECT_EQ(postgresql.Text("Dependentes"), "SELECT 'postgresql'");
  EXPECT_EQ(sqlite.Text("Lookup"), "SELECT 'sqlite'");
  // Lookup exists for sqlite only: a file of another dialect does not stand in for a missing one.
  EXPECT_THROW(postgresql.Text("Lookup"), host::EDatabaseError);
}

TEST(QueryCatalog, RefusesNamesThatCouldLeaveTheFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "sub");
  WriteFile(dir / "sub" / "q.sql", "SELECT 1");
  // This file really exists one level above the catalog, so "../outside" would find a query if the
  // name were merely joined to the folder.
  WriteFile(dir / "outside.sql", "SELECT 1");
  QueryCatalog catalog(dir / "sub");
  struct Case {
    std::string name;
    std::string reason;
  };
  // Some names break two rules, and the reason expected shows which is reported: "../outside"
  // gives the slash, ".." gives the double dot and not the leading one. The length 3 in the
  // std::string keeps the zero byte; without it the name would end at "q".
  const std::vector<Case> cases = {
      {"", "it is empty"},
      {"../outside", "slash"},
      {"sub/q", "slash"},
      {"/etc/passwd", "slash"},
      {"..\\outside", "backslash"},
      {"..", "\"..\""},
      {"a..b", "\"..\""},
      {".hidden", "starts with a dot"},
      {std::string("q\0x", 3), "control character"},
      {"q\nx", "control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name '" + c.name + "'");
    const std::string message = MessageOf<host::EDatabaseError>([&] { catalog.Text(c.name); });
    EXPECT_THAT(message, HasSubstr("refused stored query name"));
    EXPECT_THAT(message, HasSubstr(c.reason));
  }
}

TEST(QueryCatalog, AMissingQueryNamesItsFile) {
  TempDir dir;
  QueryCatalog catalog(dir.Path());
  const std::string message =
      MessageOf<host::EDatabaseError>([&] { catalog.Text("CalculoEvento19"); });
  EXPECT_THAT(message, HasSubstr("stored query 'CalculoEvento19' is not in the catalog"));
  EXPECT_THAT(message, HasSubstr((dir / "CalculoEvento19.sql").string()));
}

TEST(QueryCatalog, TheFolderMustExist) {
  TempDir dir;
  EXPECT_THROW(QueryCatalog(dir / "none"), host::EDatabaseError);
  // The path exists this time but is a regular file, so existence alone is not enough.
  WriteFile(dir / "file", "");
  EXPECT_THROW(QueryCatalog(dir / "file"), host::EDatabaseError);
}

TEST(QueryCatalog, AFolderNamedLikeAQueryIsNoQuery) {
  TempDir dir;
  // The path that the name "q" leads to exists, but as a folder.
  std::filesystem::create_directories(dir / "q.sql");
  QueryCatalog catalog(dir.Path());
  EXPECT_THROW(catalog.Text("q"), host::EDatabaseError);
}

}  // namespace
}  // namespace runner
