// What a report parameter accepts, as a report designer's parameter form
// declares it: any text, an integer within a range, a date within a range
// (typed in the run's short date format), or one of a list of values, each
// with a caption.
//
// A value that fits is stored in its kind's plain form (an integer without
// blanks, sign or leading zeros; a date in the short date format), which the
// report's own conversions read as the same number or date. The report still
// receives texts: the kind only decides which texts a run lets through.
#ifndef RUNNER_PARAMETER_KIND_H_
#define RUNNER_PARAMETER_KIND_H_

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/date_time.h"

namespace runner {

struct ParameterChoice {
  std::string value;
  std::string caption;
};

struct ParameterKind {
  enum class Type { kText, kInteger, kDate, kChoice };
  Type type = Type::kText;
  // kInteger: the range, both ends included.
  std::int32_t minimum = std::numeric_limits<std::int32_t>::min();
  std::int32_t maximum = std::numeric_limits<std::int32_t>::max();
  // kDate: the range, both ends included; none, no limit on that side.
  std::optional<host::TDateTime> first_date;
  std::optional<host::TDateTime> last_date;
  // kChoice: the values in the order the dialog offers them. A value fits
  // when it is one of them exactly.
  std::vector<ParameterChoice> choices;
};

// The plain form of `value` when the kind accepts it; none when it does not.
std::optional<std::string> FittingValue(const ParameterKind& kind, std::string_view value);

// What the kind accepts, in words and in the run's short date format:
// "an integer from 0 to 150", "a date (dd/mm/yyyy) from 01/01/1900 to
// 31/12/9999", "one of 1 (empresa), 2 (filial)", "any text".
std::string AcceptedValues(const ParameterKind& kind);

// The one line that refuses a value:
// "pQuebra: '0' is not one of 1 (empresa), 2 (filial), 3 (organograma)".
std::string RefusalMessage(std::string_view name, std::string_view value,
                           const ParameterKind& kind);

}  // namespace runner

#endif  // RUNNER_PARAMETER_KIND_H_
