// How the columns of a query's result load into a dataset: the report's
// declared fields first, the database's own column types for the rest.
//
// The report definition lists the main query's fields with their kinds
// (FieldDefinition). Before a row is read, the result's columns are matched
// against that list by name (ignoring the case of a to z): every listed
// field must be there, and a column the list names loads by the listed kind
// whatever type the database gives it (an ISO 8601 text from an expression
// is a date when the report says so). A column the list does not name loads
// by the kind of its own type, as each data source maps it.
#ifndef RUNNER_FIELD_CONTRACT_H_
#define RUNNER_FIELD_CONTRACT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dataset.h"
#include "runner/report_definition.h"

namespace runner {

// A result column as the data source describes it.
struct ResultColumn {
  std::string name;
  // The kind of the column's own type; none for a type the source cannot
  // map, which then needs a declared kind.
  std::optional<host::FieldKind> own_kind;
  std::string type_name;  // for messages about an unmapped type
};

// How one column loads.
struct ColumnPlan {
  std::string name;
  host::FieldKind kind = host::FieldKind::kText;
  bool declared = false;  // listed by the report
  bool required = false;  // a NULL is an error
  // An integer the report declares: its value must fit 32 bits, as the
  // module reads it.
  bool int32 = false;
};

// The plan of every column of `columns`, in their order. Raises
// host::EDatabaseError naming `query`: for every listed field the result
// lacks, all in one message (a statement without result columns gets an
// empty plan instead); for a column whose type has no kind and that the
// report does not declare.
std::vector<ColumnPlan> PlanColumns(std::string_view query,
                                    const std::vector<ResultColumn>& columns,
                                    const std::vector<FieldDefinition>& fields);

// The messages of a value that breaks its plan, shared by every data source
// so that the same fault reads the same whatever the database. Each starts
// with "stored query 'Q', column 'C', row N: ".
[[noreturn]] void ThrowMisfit(std::string_view query, std::string_view column, long long row,
                              const std::string& problem);
[[noreturn]] void ThrowNullInRequiredField(std::string_view query, std::string_view column,
                                           long long row);
[[noreturn]] void ThrowOutside32Bits(std::string_view query, std::string_view column, long long row,
                                     long long value);

// A value as a message shows it: quoted, control characters written \xNN (a
// NUL or an escape sequence from the data must not reach the terminal), cut
// after 40 bytes between characters.
std::string QuotedValue(std::string_view value);

inline bool Fits32Bits(long long value) { return value >= -2147483648LL && value <= 2147483647LL; }

}  // namespace runner

#endif  // RUNNER_FIELD_CONTRACT_H_
