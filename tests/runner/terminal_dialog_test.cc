/*
 * Runs AskParameters against a scripted terminal and checks the values it stores, the module
 * events it fires and the exact text it shows. Each test queues its answers, lets the dialog read
 * them one by one, and compares the report's parameters, the event log or the transcript with what
 * it expects. The events go to one static list, which the fixture empties before each test.
 */
#include "runner/terminal_dialog.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "host/base_dll.h"
#include "host/power_param.h"
#include "runner/printing_report.h"
#include "runner/progress.h"

namespace runner {
namespace {

// A terminal that answers from a script: a line, the end of input ("^D") or
// a stop request ("^C"); the end of input once the script runs out.
class ScriptedTerminal : public Terminal {
 public:
  explicit ScriptedTerminal(std::vector<std::string> answers)
      : answers_(answers.begin(), answers.end()) {}

  void Write(std::string_view text) override { shown_ += text; }
  std::string_view EndOfInputKeys() const override { return "Ctrl-D"; }
  Read ReadLine(std::string& line) override {
    // The end and stop marks stay at the front of the queue, so a dialog that reads again after
    // one gets the same answer again, as it does from an empty script.
    if (answers_.empty() || answers_.front() == "^D") return Read::kEnd;
    if (answers_.front() == "^C") return Read::kInterrupted;
    line = answers_.front();
    answers_.pop_front();
    shown_ += line + "\n";  // as the terminal echoes it
    return Read::kLine;
  }

  const std::string& Shown() const { return shown_; }

 private:
  std::deque<std::string> answers_;
  std::string shown_;
};

// Static, since the tests pass only the module's class to the dialog and hold no instance to ask.
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// Records the dialog's events; leaving "pLimite" with "pValor" not below it
// raises EParam at "pValor", as the report's age check does.
class RecordingModule : public host::TrwBaseDll {
 public:
  using host::TrwBaseDll::TrwBaseDll;
  static std::string Versao() { return "test"; }
  void DoParamEnter(host::TObject*, host::TpqParamItem* item) override {
    Events().push_back("enter " + item->Name());
  }
  void DoParamChange(host::TObject*, host::TpqParamItem* item) override {
    Events().push_back("change " + item->Name() + "=" + item->Control().Text());
  }
  // The event is logged before the check, so a refused exit still shows in the log. With pValor 5
  // and pLimite 2 it raises; with 1 and 8 it passes. Equal values raise too.
  void DoParamExit(host::TObject*, host::TpqParamItem* item) override {
    Events().push_back("exit " + item->Name());
    if (item->Name() != "pLimite") return;
    host::TpqPowerParam& params = Report().GetParams();
    if (params.EdFindFieldControl("pValor").GetAsInteger() >=
        params.EdFindFieldControl("pLimite").GetAsInteger()) {
      throw host::EParam(params.Param("pValor"), "pValor must be below pLimite");
    }
  }
};

class NeverStop : public StopPolicy {
 public:
  bool Update(int, int) override { return false; }
};

class TerminalDialogTest : public ::testing::Test {
 protected:
  // The stored values equal the definition's defaults, 1 and 2, and pass the module's check. An
  // answer can thus be refused by its parameter's kind or, on leaving pLimite, by the module.
  TerminalDialogTest() {
    Events().clear();
    ParameterDefinition value{"pValor", "Valor", "1", {}};
    value.kind.type = ParameterKind::Type::kInteger;
    value.kind.minimum = 0;
    value.kind.maximum = 10;
    ParameterDefinition limit{"pLimite", "Limite", "2", {}};
    limit.kind.type = ParameterKind::Type::kChoice;
    limit.kind.choices = {{"2", "dois"}, {"8", "oito"}};
    definition_.title = "TESTE";
    definition_.parameters = {value, limit};
    report_.GetParams().Add("pValor").SetValue("1");
    report_.GetParams().Add("pLimite").SetValue("2");
  }

  std::string Value(const char* name) const { return report_.GetParams().GetValues(name); }

  host::ClassOf<RecordingModule> class_{"TRecordingModule"};
  // Declared before report_, whose initialiser takes it: members are built in this order.
  NeverStop never_;
  PrintingReport report_{never_};
  ReportDefinition definition_;
};

// The answer 05 is stored as 5, which is not below the limit of 2, so leaving pLimite raises and
// the dialog asks again from pValor. 1 and 8 then pass. Answering n runs through the form once
// more, where empty answers fire enter and exit but no change. The question is repeated after
// maybe, and Y ends the dialog.
TEST_F(TerminalDialogTest, AsksAgainReopensAtTheRefusedItemAndFiresEventsAsADialog) {
  ScriptedTerminal terminal({
      "x",     // pValor: refused, asked again
      " 05 ",  // pValor: fits, stored as 5
      "",      // pLimite: keeps 2; leaving it raises at pValor
      "1",     // pValor again
      "8",     // pLimite
      "n",     // the form again
      "",
      "",  // both kept
      "maybe",
      "Y",
  });
  AskParameters(class_, report_, definition_, terminal);

  EXPECT_EQ(Events(), (std::vector<std::string>{"enter pValor", "change pValor=5", "exit pValor",
                                                "enter pLimite", "exit pLimite",  // raises
                                                "enter pValor", "change pValor=1", "exit pValor",
                                                "enter pLimite", "change pLimite=8", "exit pLimite",
                                                "enter pValor", "exit pValor", "enter pLimite",
                                                "exit pLimite"}));
  EXPECT_EQ(Value("pValor"), "1");
  EXPECT_EQ(Value("pLimite"), "8");
  EXPECT_EQ(terminal.Shown(),
            "Parameters of TESTE. Enter keeps the value in brackets; Ctrl-D cancels.\n"
            "\nValor\n  an integer from 0 to 10\n"
            "pValor [1]: x\n"
            "  pValor: 'x' is not an integer from 0 to 10\n"
            "pValor [1]:  05 \n"
            "\nLimite\n  one of 2 (dois), 8 (oito)\n"
            "pLimite [2]: \n"
            "  parameter pValor: pValor must be below pLimite\n"
            "\nValor\n  an integer from 0 to 10\n"
            "pValor [5]: 1\n"
            "\nLimite\n  one of 2 (dois), 8 (oito)\n"
            "pLimite [2]: 8\n"
            "\nPrint with these values? [Y/n]: n\n"
            "\nThe form again.\n"
            "\nValor\n  an integer from 0 to 10\n"
            "pValor [1]: \n"
            "\nLimite\n  one of 2 (dois), 8 (oito)\n"
            "pLimite [8]: \n"
            "\nPrint with these values? [Y/n]: maybe\n"
            "\nPrint with these values? [Y/n]: Y\n");
}

// Enter keeps a value only if it fits: 3 is neither 2 nor 8, so the second empty answer is refused
// and pLimite asked again. The last empty answer takes the question's default, yes.
TEST_F(TerminalDialogTest, ACurrentValueThatDoesNotFitMustBeReplaced) {
  report_.GetParams().Param("pLimite")->SetValue("3");
  ScriptedTerminal terminal({"", "", "8", ""});
  AskParameters(class_, report_, definition_, terminal);
  EXPECT_NE(terminal.Shown().find("pLimite [3]: \n  pLimite: '3' is not one of 2 (dois), 8 (oito)\n"
                                  "pLimite [3]: 8\n"),
            std::string::npos)
      << terminal.Shown();
  EXPECT_EQ(Value("pLimite"), "8");
}

// In every case 7 is accepted for pValor before the dialog is cancelled, so finding 1 afterwards
// shows that the old value is back. The second case passes the module's check, as 7 is below 8,
// and cancels at the final question.
TEST_F(TerminalDialogTest, CancellingLeavesTheStoredValues) {
  struct Case {
    std::string how;
    std::vector<std::string> answers;
    bool interrupted;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"input ends", {"7", "^D"}, false, "parameter dialog cancelled; nothing was printed"},
      {"at the question",
       {"7", "8", "^D"},
       false,
       "parameter dialog cancelled; nothing was printed"},
      {"a stop request",
       {"7", "^C"},
       true,
       "stopped by the user in the parameter dialog; nothing was printed"},
  };
  // The cases share one report, so each also starts from what the one before it left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ScriptedTerminal terminal(c.answers);
    try {
      AskParameters(class_, report_, definition_, terminal);
      ADD_FAILURE() << "not cancelled";
    } catch (const DialogCancelled& error) {
      EXPECT_EQ(error.Interrupted(), c.interrupted);
      EXPECT_EQ(error.Message(), c.message);
    }
    EXPECT_EQ(Value("pValor"), "1");
    EXPECT_EQ(Value("pLimite"), "2");
    EXPECT_THROW(report_.MainDataSet(), host::Exception) << "the dialog's dataset is gone";
  }
}

}  // namespace
}  // namespace runner
