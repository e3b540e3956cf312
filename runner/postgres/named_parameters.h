// The catalog's ":name" parameters in PostgreSQL's "$n" form.
//
// A stored query names its parameters (":pCodigoEmpresa") on every dialect;
// PostgreSQL numbers them. The translation replaces each ":name" by "$n",
// the same n for every use of a name, and leaves alone what only looks like
// a parameter: "::type" casts, string literals ('...', E'...', $tag$...$tag$),
// quoted identifiers ("...") and comments (-- and nested /* */).
#ifndef RUNNER_POSTGRES_NAMED_PARAMETERS_H_
#define RUNNER_POSTGRES_NAMED_PARAMETERS_H_

#include <string>
#include <string_view>
#include <vector>

namespace runner {

struct NumberedSql {
  std::string sql;                 // with $1, $2, ...
  std::vector<std::string> names;  // names[n - 1] is bound to $n
  bool positional = false;         // the text already held a $n of its own
};

NumberedSql NumberParameters(std::string_view sql);

}  // namespace runner

#endif  // RUNNER_POSTGRES_NAMED_PARAMETERS_H_
