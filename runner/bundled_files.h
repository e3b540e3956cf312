// Where rwprint finds what its command line did not name.
//
// rwprint carries its report with it: the module library, the report
// definition, the query catalog and the demo database are looked up relative
// to the folder of the running executable, so the same binary works in the
// build tree (bin/rwprint beside bin/report and bin/demo.db, libraries in
// lib/) and once installed (bin/rwprint, lib/, share/morvalde/).
#ifndef RUNNER_BUNDLED_FILES_H_
#define RUNNER_BUNDLED_FILES_H_

#include <filesystem>
#include <string>
#include <vector>

namespace runner {

// The folder of the running executable (system::ExecutablePath). Raises
// host::Exception when the system cannot tell it.
std::filesystem::path ExecutableFolder();

// The report module's file name: libMorvalde.so, Morvalde.dll.
std::string ModuleFileName();

// The places searched for each bundled file, in order, for an executable in
// `folder`.
std::vector<std::filesystem::path> ModuleCandidates(const std::filesystem::path& folder);
std::vector<std::filesystem::path> DatabaseCandidates(const std::filesystem::path& folder);
std::vector<std::filesystem::path> CatalogCandidates(const std::filesystem::path& folder);
std::vector<std::filesystem::path> LayoutCandidates(const std::filesystem::path& folder);

// The first candidate that exists. Raises host::Exception naming `what`, every
// place searched and `option`, the option that names the file instead.
std::filesystem::path FindBundled(const std::vector<std::filesystem::path>& candidates,
                                  const std::string& what, const std::string& option);

}  // namespace runner

#endif  // RUNNER_BUNDLED_FILES_H_
