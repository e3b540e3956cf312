/*
 * Checks the candidate lists for the module, database, catalogue and layout, and the search that
 * picks from them. Each list is computed from the executable's folder, with the build-tree place
 * ahead of the install-tree one. FindBundled takes such a list and returns the first path that
 * exists, or throws an error that names them all.
 */
#include "runner/bundled_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/exceptions.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

namespace fs = std::filesystem;
using runner_testing::WriteFile;
using testing::HasSubstr;
using testing_support::MessageOf;
using testing_support::TempDir;

TEST(BundledFiles, TheBuildTreeComesBeforeTheInstallTree) {
  const fs::path bin = "/opt/morvalde/bin";
  std::vector<fs::path> modules = ModuleCandidates(bin);
  ASSERT_GE(modules.size(), 2u);
  EXPECT_EQ(modules[0], bin / ModuleFileName());
  // Going up twice pins only the install prefix, so the name of the folder holding the module is
  // left open.
  EXPECT_EQ(modules[1].lexically_normal().parent_path().parent_path(), "/opt/morvalde");
  EXPECT_EQ(DatabaseCandidates(bin),
            (std::vector<fs::path>{bin / "demo.db", bin / ".." / "share/morvalde" / "demo.db"}));
  EXPECT_EQ(CatalogCandidates(bin).front(), bin / "report" / "queries");
  EXPECT_EQ(LayoutCandidates(bin).back(),
            bin / ".." / "share/morvalde" / "report" / "dependentes.layout");
}

TEST(BundledFiles, EveryPlaceSearchedIsRelativeToTheExecutable) {
  // A copy installed elsewhere, or moved, must not reach into the tree it
  // was built in.
  const fs::path prefix = "/opt/morvalde";
  for (const auto& candidates :
       {ModuleCandidates(prefix / "bin"), DatabaseCandidates(prefix / "bin"),
        CatalogCandidates(prefix / "bin"), LayoutCandidates(prefix / "bin")}) {
    for (const fs::path& candidate : candidates) {
      // With start position 0, rfind works as a starts-with test. The added slash keeps a sibling
      // such as /opt/morvalde2 from passing.
      EXPECT_EQ(candidate.lexically_normal().string().rfind(prefix.string() + "/", 0), 0u)
          << candidate;
    }
  }
}

TEST(BundledFiles, FindsTheFirstThatExistsOrNamesEveryPlaceSearched) {
  TempDir dir;
  // The install-tree candidates go through bin/.., which POSIX resolves only if bin exists.
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "share" / "morvalde" / "report");
  WriteFile(dir / "share" / "morvalde" / "report" / "dependentes.layout", "{}");
  // Path equality is lexical, so the result must come back without the bin/.. of its candidate.
  EXPECT_EQ(FindBundled(LayoutCandidates(dir / "bin"), "report definition", "--layout"),
            dir / "share" / "morvalde" / "report" / "dependentes.layout");
  EXPECT_THAT(
      MessageOf<host::Exception>(
          [&] { FindBundled(DatabaseCandidates(dir / "bin"), "demo database", "--db"); }),
      HasSubstr("cannot find the demo database (searched " + (dir / "bin" / "demo.db").string() +
                ", " + (dir / "share" / "morvalde" / "demo.db").string() + "); name it with --db"));
}

}  // namespace
}  // namespace runner
