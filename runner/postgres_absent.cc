// OpenPostgresDataSource of a build without PostgreSQL
// (-DMORVALDE_WITH_POSTGRESQL=OFF).
#include "host/exceptions.h"
#include "runner/data_source.h"

namespace runner {

std::unique_ptr<DataSource> OpenPostgresDataSource(const DataSourceOptions&) {
  throw host::EDatabaseError(
      "this rwprint was built without PostgreSQL; --db takes a SQLite file only");
}

}  // namespace runner
