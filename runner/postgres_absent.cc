// OpenPostgresDataSource of a build without PostgreSQL
// (MORVALDE_WITH_POSTGRESQL off).
#include "runner/build_features.h"
#include "runner/data_source.h"

namespace runner {

std::unique_ptr<DataSource> OpenPostgresDataSource(const DataSourceOptions&) {
  RequireFeature(kPostgreSql);
  return nullptr;
}

}  // namespace runner
