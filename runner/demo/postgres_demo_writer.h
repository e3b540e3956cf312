// The demo data in a PostgreSQL database: the normalized tables of
// demo_generator.h, with their names folded to lower case as PostgreSQL
// folds unquoted names (the report's queries name them unquoted), loaded
// with COPY in one transaction.
#ifndef RUNNER_DEMO_POSTGRES_DEMO_WRITER_H_
#define RUNNER_DEMO_POSTGRES_DEMO_WRITER_H_

#include <string>

#include "runner/demo/demo_generator.h"

namespace demo {

// Writes the demo data of `options` into the database that `target` (a
// connection URI or keyword string, as rwprint's --db takes) names. Tables
// of an earlier demo are replaced only with `force`. Raises host::Exception
// naming the database with any password masked; a failure leaves the
// database as it was.
Totals WritePostgresDemo(const std::string& target, const GeneratorOptions& options, bool force);

}  // namespace demo

#endif  // RUNNER_DEMO_POSTGRES_DEMO_WRITER_H_
