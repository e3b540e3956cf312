/*
 * Decides whether a typed text fits a parameter's kind, and words what the kind accepts.
 * FittingValue parses the text, checks the range or list and writes the parsed value back out,
 * while AcceptedValues describes the same fields and RefusalMessage quotes it. No state is kept
 * between calls.
 */
#include "runner/parameter_kind.h"

#include <cmath>

#include "host/text.h"

namespace runner {

namespace {

// The flags, not empty texts, decide which ends are named. The leading space lets the result
// follow a phrase directly, and with no limits it adds nothing.
std::string Range(const std::string& from, const std::string& to, bool has_from, bool has_to) {
  if (has_from && has_to) return " from " + from + " to " + to;
  if (has_from) return " from " + from + " on";
  if (has_to) return " up to " + to;
  return "";
}

}  // namespace

std::optional<std::string> FittingValue(const ParameterKind& kind, std::string_view value) {
  switch (kind.type) {
    case ParameterKind::Type::kText:
      return std::string(value);
    case ParameterKind::Type::kInteger: {
      // The report reads integers with StrToIntDef or StrToInt: what those
      // read as a number in range fits.
      std::int64_t number = 0;
      // The number is 64 bits wide and the limits 32, so 3000000000 is compared as it stands and
      // refused, not wrapped into range.
      if (!host::TryStrToInt64(value, number) || number < kind.minimum || number > kind.maximum) {
        return std::nullopt;
      }
      return host::IntToStr(number);
    }
    case ParameterKind::Type::kDate: {
      // NaN marks a text that is no date. It needs its own test, because comparisons with NaN are
      // false and would pass both limits.
      host::TDateTime date = host::StrToDateDef(value, std::nan(""));
      if (std::isnan(date) || (kind.first_date && date < *kind.first_date) ||
          (kind.last_date && date > *kind.last_date)) {
        return std::nullopt;
      }
      return host::DateToStr(date);
    }
    case ParameterKind::Type::kChoice:
      for (const ParameterChoice& choice : kind.choices) {
        // An empty list accepts nothing, not even an empty text.
        if (choice.value == value) return choice.value;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::string AcceptedValues(const ParameterKind& kind) {
  switch (kind.type) {
    case ParameterKind::Type::kText:
      return "any text";
    case ParameterKind::Type::kInteger: {
      // A limit at the type's own extreme counts as none: 0 to 2147483647 reads "an integer from 0
      // on".
      constexpr auto kLowest = std::numeric_limits<std::int32_t>::min();
      constexpr auto kHighest = std::numeric_limits<std::int32_t>::max();
      return "an integer" + Range(host::IntToStr(kind.minimum), host::IntToStr(kind.maximum),
                                  kind.minimum != kLowest, kind.maximum != kHighest);
    }
    case ParameterKind::Type::kDate:
      return "a date (" + host::ShortDateFormat() + ")" +
             Range(kind.first_date ? host::DateToStr(*kind.first_date) : "",
                   kind.last_date ? host::DateToStr(*kind.last_date) : "",
                   kind.first_date.has_value(), kind.last_date.has_value());
    case ParameterKind::Type::kChoice: {
      std::string text = "one of ";
      for (std::size_t i = 0; i < kind.choices.size(); ++i) {
        if (i > 0) text += ", ";
        text += kind.choices[i].value;
        if (!kind.choices[i].caption.empty()) text += " (" + kind.choices[i].caption + ")";
      }
      return text;
    }
  }
  return "";
}

std::string RefusalMessage(std::string_view name, std::string_view value,
                           const ParameterKind& kind) {
  return std::string(name) + ": '" + std::string(value) + "' is not " + AcceptedValues(kind);
}

}  // namespace runner
