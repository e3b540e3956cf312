// WritePostgresDemo of a build without PostgreSQL.
#include "host/exceptions.h"
#include "runner/demo/postgres_demo_writer.h"

namespace demo {

Totals WritePostgresDemo(const std::string&, const GeneratorOptions&, bool) {
  throw host::Exception("this rwdemo was built without PostgreSQL");
}

}  // namespace demo
