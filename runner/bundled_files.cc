/*
 * Builds the paths where bundled files may lie, starting from the executable's folder, and picks
 * the first that exists. The candidate functions only join paths; FindBundled alone checks the
 * disk. The file names and install folders come from macros set by the build.
 */
#include "runner/bundled_files.h"

#include <system_error>

#include "host/exceptions.h"

namespace runner {

namespace fs = std::filesystem;

namespace {

// The data folders of the bundled report: beside the executable in the build
// tree, share/morvalde once installed.
std::vector<fs::path> DataFolders(const fs::path& folder) {
  // The order matters: a file beside the executable is preferred to an installed one.
  return {folder, folder / ".." / RWPRINT_INSTALL_DATADIR};
}

std::vector<fs::path> InDataFolders(const fs::path& folder, const fs::path& relative) {
  std::vector<fs::path> candidates;
  for (const fs::path& data : DataFolders(folder)) candidates.push_back(data / relative);
  return candidates;
}

}  // namespace

std::string ModuleFileName() { return RWPRINT_MODULE_FILE_NAME; }

fs::path ExecutableFolder() {
  std::error_code error;
  // Linux keeps this link to the running program, so the result depends on neither the working
  // directory nor PATH.
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    throw host::Exception("cannot find rwprint's own folder (/proc/self/exe): " + error.message());
  }
  return executable.parent_path();
}

std::vector<fs::path> ModuleCandidates(const fs::path& folder) {
  std::vector<fs::path> candidates = {
      folder / RWPRINT_MODULE_FILE_NAME,
      folder / ".." / RWPRINT_INSTALL_LIBDIR / RWPRINT_MODULE_FILE_NAME};
  // The build tree keeps its libraries in lib/ whatever the install tree's
  // library folder is called.
  if (fs::path(RWPRINT_INSTALL_LIBDIR) != "lib") {
    // Added only when it differs from the place above, so that an error does not list the same
    // folder twice.
    candidates.push_back(folder / ".." / "lib" / RWPRINT_MODULE_FILE_NAME);
  }
  return candidates;
}

std::vector<fs::path> DatabaseCandidates(const fs::path& folder) {
  return InDataFolders(folder, "demo.db");
}

std::vector<fs::path> CatalogCandidates(const fs::path& folder) {
  return InDataFolders(folder, fs::path("report") / "queries");
}

std::vector<fs::path> LayoutCandidates(const fs::path& folder) {
  return InDataFolders(folder, fs::path("report") / "dependentes.layout");
}

fs::path FindBundled(const std::vector<fs::path>& candidates, const std::string& what,
                     const std::string& option) {
  std::string searched;
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    // With an error code, a path that cannot be examined counts as missing and the search goes on
    // instead of throwing. Normalizing turns "/opt/bin/../lib" into "/opt/lib".
    if (fs::exists(candidate, error)) return candidate.lexically_normal();
    if (!searched.empty()) searched += ", ";
    searched += candidate.lexically_normal().string();
  }
  throw host::Exception("cannot find the " + what + " (searched " + searched + "); name it with " +
                        option);
}

}  // namespace runner
