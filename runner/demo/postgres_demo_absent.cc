// WritePostgresDemo of a build without PostgreSQL (MORVALDE_WITH_POSTGRESQL
// off).
#include "runner/build_features.h"
#include "runner/demo/postgres_demo_writer.h"

namespace demo {

Totals WritePostgresDemo(const std::string&, const GeneratorOptions&, bool) {
  runner::RequireFeature(runner::kPostgreSql);
  return {};
}

}  // namespace demo
