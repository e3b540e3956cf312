/*
 * Asks a person for a report's parameter values, over a ParameterForm that takes the edits and the
 * enter, change and exit steps. AskParameters builds the form, Dialog walks it by index until the
 * person confirms, and only then is the form closed. Answers come through Ask, which turns the end
 * of input or an interrupt into DialogCancelled; that exception leaves AskParameters before Close
 * is reached.
 */
#include "runner/terminal_dialog.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "host/power_param.h"
#include "host/text.h"
#include "runner/parameter_dialog.h"
#include "runner/parameter_kind.h"

namespace runner {

namespace {

std::string Trimmed(std::string_view text) {
  const char* blanks = " \t\r";
  std::size_t first = text.find_first_not_of(blanks);
  // Text of blanks alone must stop here, since substr from npos would throw. For " 12 " first is 1
  // and last is 2, so two characters are kept.
  if (first == std::string_view::npos) return "";
  std::size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

class Dialog {
 public:
  Dialog(ParameterForm& form, const ReportDefinition& definition, Terminal& terminal)
      : form_(form), definition_(definition), terminal_(terminal) {}

  void Run() {
    terminal_.Write("Parameters of " +
                    (definition_.title.empty() ? std::string("the report") : definition_.title) +
                    ". Enter keeps the value in brackets; " +
                    std::string(terminal_.EndOfInputKeys()) + " cancels.\n");
    for (;;) {
      // Every round starts at the first parameter, with the values of the last round in brackets.
      // Without parameters the confirmation comes at once.
      std::size_t at = 0;
      while (at < form_.Count()) at = Visit(at);
      if (Confirmed()) return;
      terminal_.Write("\nThe form again.\n");
    }
  }

 private:
  // Asks parameter `at` until it is left; gives the parameter asked next.
  std::size_t Visit(std::size_t at) {
    const ParameterDefinition& parameter = definition_.parameters[at];
    host::TpqParamItem& item = form_.Item(at);
    std::string shown = "\n";
    if (!parameter.caption.empty()) shown += parameter.caption + "\n";
    shown += "  " + AcceptedValues(parameter.kind) + "\n";
    terminal_.Write(shown);
    form_.Enter(at);
    for (;;) {
      std::string answer = Trimmed(Ask(parameter.name + " [" + item.Control().Text() + "]: "));
      // The kept value goes through the same check as a typed one, so Enter does not get past a
      // current value that does not fit.
      if (answer.empty()) answer = item.Control().Text();
      std::optional<std::string> fitting = FittingValue(parameter.kind, answer);
      if (!fitting) {
        terminal_.Write("  " + RefusalMessage(parameter.name, answer, parameter.kind) + "\n");
        continue;
      }
      // Compares the text FittingValue gave, not the typed answer: typing the current value again
      // sets nothing and fires no change.
      if (*fitting != item.Control().Text()) {
        item.Control().SetText(*fitting);
        form_.Change(at);
      }
      break;
    }
    try {
      form_.Exit(at);
    } catch (const host::EParam& error) {
      // The form stays open with the message, at the item it names.
      std::string name = error.ItemName();
      terminal_.Write("  " + (name.empty() ? "parameter dialog" : "parameter " + name) + ": " +
                      error.Message() + "\n");
      // The next index may lie before or after this one: an error at index 2 that names the first
      // parameter gives 0, and 1 and 2 are then asked again. An empty or unknown name asks this
      // parameter again.
      return IndexOf(name).value_or(at);
    }
    return at + 1;
  }

  // Enter counts as yes; an answer that is neither yes nor no repeats the question.
  bool Confirmed() {
    for (;;) {
      std::string answer = Trimmed(Ask("\nPrint with these values? [Y/n]: "));
      if (answer.empty() || host::SameText(answer, "y") || host::SameText(answer, "yes")) {
        return true;
      }
      if (host::SameText(answer, "n") || host::SameText(answer, "no")) return false;
    }
  }

  std::string Ask(const std::string& prompt) {
    terminal_.Write(prompt);
    std::string line;
    switch (terminal_.ReadLine(line)) {
      case Terminal::Read::kLine:
        return line;
      case Terminal::Read::kEnd:
        terminal_.Write("\n");
        throw DialogCancelled("parameter dialog cancelled; nothing was printed", false);
      case Terminal::Read::kInterrupted:
        terminal_.Write("\n");
        throw DialogCancelled("stopped by the user in the parameter dialog; nothing was printed",
                              true);
    }
    return line;
  }

  // Gives the first match by SameText. An empty name matches nothing, so an error without an item
  // name falls back to the caller's own index.
  std::optional<std::size_t> IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < definition_.parameters.size(); ++i) {
      if (!name.empty() && host::SameText(definition_.parameters[i].name, name)) return i;
    }
    return std::nullopt;
  }

  ParameterForm& form_;
  const ReportDefinition& definition_;
  Terminal& terminal_;
};

}  // namespace

void AskParameters(const host::TrwBaseDllClass& report_class, host::TrwReport& report,
                   const ReportDefinition& definition, Terminal& terminal) {
  // Names are listed in the definition's order because Visit uses one index for both the form's
  // item and the definition's parameter.
  std::vector<std::string> names;
  for (const ParameterDefinition& parameter : definition.parameters) {
    names.push_back(parameter.name);
  }
  ParameterForm form(report_class, report, names);
  Dialog(form, definition, terminal).Run();
  form.Close();
}

}  // namespace runner
