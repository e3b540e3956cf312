// The optional parts of rwprint and whether this build has them.
//
// A part that needs a library some platform has no build of (FreeType and
// fontconfig for PDF output, libpq for PostgreSQL) is left out of that
// platform's build
// (MORVALDE_WITH_PDF, MORVALDE_WITH_POSTGRESQL in CMake). The option that
// would use it stays on the command line and ends with a clear usage error,
// so that a script learns why, not "unknown option".
#ifndef RUNNER_BUILD_FEATURES_H_
#define RUNNER_BUILD_FEATURES_H_

#include <string>

#include "runner/command_line.h"

namespace runner {

struct BuildFeature {
  const char* what;          // "PDF renderer"
  const char* option;        // "--format pdf"
  const char* cmake_option;  // "MORVALDE_WITH_PDF"
  bool present;
};

inline constexpr BuildFeature kPdfRenderer = {"PDF renderer", "--format pdf", "MORVALDE_WITH_PDF",
                                              MORVALDE_WITH_PDF != 0};
inline constexpr BuildFeature kPostgreSql = {"PostgreSQL data source", "--db postgresql://...",
                                             "MORVALDE_WITH_POSTGRESQL",
                                             MORVALDE_WITH_POSTGRESQL != 0};

// Raises UsageError "this build has no PDF renderer (--format pdf); it is
// built with MORVALDE_WITH_PDF" unless `feature` is present.
inline void RequireFeature(const BuildFeature& feature) {
  if (feature.present) return;
  throw UsageError(std::string("this build has no ") + feature.what + " (" + feature.option +
                   "); it is built with " + feature.cmake_option);
}

}  // namespace runner

#endif  // RUNNER_BUILD_FEATURES_H_
