// The demo data in a new SQLite file (see demo_generator.h for the tables).
//
// The same options give the same file, byte for byte, with the same SQLite
// library. The database is written to a temporary file beside the output and
// renamed over it, synced, once complete (runner/atomic_output.h): a run
// that fails leaves the output as it was and no temporary file behind.
#ifndef RUNNER_DEMO_SQLITE_DEMO_WRITER_H_
#define RUNNER_DEMO_SQLITE_DEMO_WRITER_H_

#include <filesystem>

#include "runner/demo/demo_generator.h"

namespace demo {

// Writes the demo data of `options` to `output`, in the normalized tables or
// the one denormalized table. An existing `output` is replaced only with
// `force`. Raises host::Exception naming the output.
Totals WriteSqliteDemo(const std::filesystem::path& output, const GeneratorOptions& options,
                       bool denormalized, bool force);

}  // namespace demo

#endif  // RUNNER_DEMO_SQLITE_DEMO_WRITER_H_
