// rwprint on a pseudo-terminal: the parameter dialog (--ask) a person fills
// in, and the progress shown while the report goes to its file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runner/pseudo_terminal.h"
#include "tests/runner/rwprint_fixture.h"

namespace {

using runner_testing::ProgramRun;
using runner_testing::ReadFile;
using runner_testing::ReportFolder;
using runner_testing::TerminalProgram;
using runner_testing::TreeState;

// Asked after pQuebra, in this order; the test waits for them one by one, so the list must follow
// the form.
const std::vector<std::string> kLaterParameters = {"pNivelOrg", "pQuebraPagina", "poStep_1",
                                                   "pTipo",     "pSomenteSF",    "pSomenteIR"};

// One pass through the form meets each kind of refusal: a text that is no number, two ages that do
// not fit together, and a --param value outside the choices. Enter alone keeps the value in
// brackets, even one the form then refuses.
TEST(AskDialogTest, APersonFillsTheFormAndTheReportPrints) {
  ReportFolder folder;
  TerminalProgram rwprint(RWPRINT, folder.Arguments({"--param", "pQuebra=0", "-i", "--output",
                                                     folder.EarlierOutput().string()}));
  struct Step {
    std::string shown;  // waited for
    std::string typed;
  };
  // Each text is waited for before its answer is typed, which keeps the typing in step with the
  // form. Typing 12 and then 10 puts the initial age above the final one and so brings up the
  // module's check.
  std::vector<Step> steps = {
      {"Parameters of RELAÇÃO DE DEPENDENTES. Enter keeps the value in brackets; Ctrl-D "
       "cancels.\n\nData de emissão (idades nesta data)\n  a date (dd/mm/yyyy) from 01/01/1900 "
       "to 31/12/9999\npDataEmissao [15/06/2024]: ",
       "\n"},
      {"Idade inicial, em anos completos\n  an integer from 0 to 150\npIdadeInicial [0]: ", "12\n"},
      {"pIdadeFinal [24]: ", "abc\n"},
      // A value that does not fit is asked again, before the module sees it.
      {"  pIdadeFinal: 'abc' is not an integer from 0 to 150\npIdadeFinal [24]: ", "10\n"},
      // The module's age check: the form reopens at the initial age.
      {"  parameter pIdadeInicial: A Idade Inicial não pode ser superior que a Idade Final!\n"
       "\nIdade inicial, em anos completos\n  an integer from 0 to 150\npIdadeInicial [12]: ",
       " 5\n"},
      {"pIdadeFinal [10]: ", "\n"},
      // The --param value does not fit: kept, it is refused.
      {"Quebra\n  one of 1 (empresa), 2 (filial), 3 (organograma)\npQuebra [0]: ", "\n"},
      {"  pQuebra: '0' is not one of 1 (empresa), 2 (filial), 3 (organograma)\npQuebra [0]: ",
       "2\n"},
  };
  // The wait ends at the opening bracket, so these steps do not depend on the values the form
  // offers.
  for (const std::string& name : kLaterParameters) steps.push_back({name + " [", "\n"});
  steps.push_back({"Print with these values? [Y/n]: ", "y\n"});
  for (const Step& step : steps) {
    // Stops at the first prompt that does not come, since later answers would go to the wrong
    // question.
    ASSERT_TRUE(rwprint.WaitFor(step.shown)) << "waited for:\n"
                                             << step.shown << "\nshown:\n"
                                             << rwprint.Transcript();
    rwprint.Type(step.typed);
  }
  EXPECT_EQ(rwprint.Wait(), 0) << rwprint.Transcript();
  // The program's own messages start with this prefix, as the cancelling test shows. The form's
  // refusals do not, so they may stay in the transcript.
  EXPECT_EQ(rwprint.Transcript().find("rwprint:"), std::string::npos) << rwprint.Transcript();
  std::string report = ReadFile(folder.EarlierOutput());
  // The ages are the last ones accepted, 5 and 10, not the 12 typed first or the 24 offered. The
  // date is the one kept with Enter.
  EXPECT_NE(report.find("Emissão: 15/06/2024    Idades de 5 a 10 anos"), std::string::npos)
      << report;
  // Choice 2 groups by filial, so its total must be there and no org-chart group may appear.
  EXPECT_NE(report.find("Total da Filial: 2 - Filial Sul"), std::string::npos) << "pQuebra 2";
  EXPECT_EQ(report.find("Organograma"), std::string::npos) << "pQuebra 2";
}

// Both keys leave the form, but with different statuses: 2 for Ctrl-D and 130 for Ctrl-C, the
// usual 128 plus the number of the interrupt signal.
TEST(AskDialogTest, CancellingPrintsNothingAndLeavesEveryFileAsItWas) {
  struct Case {
    std::string how;
    std::string keys;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"Ctrl-D", "\x04", 2, "parameter dialog cancelled; nothing was printed"},
      {"Ctrl-C", "\x03", 130, "stopped by the user in the parameter dialog; nothing was printed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ReportFolder folder;
    // Taken before the program starts. The folder's earlier output is also the --output target, so
    // merely opening it for writing too soon would show as a change.
    const auto before = TreeState(folder.Path());
    TerminalProgram rwprint(
        RWPRINT, folder.Arguments({"--ask", "--output", folder.EarlierOutput().string()}));
    ASSERT_TRUE(rwprint.WaitFor("pDataEmissao [15/06/2024]: ")) << rwprint.Transcript();
    rwprint.Type("\n");
    ASSERT_TRUE(rwprint.WaitFor("pIdadeInicial [0]: ")) << rwprint.Transcript();
    rwprint.Type("7");  // typed, not entered
    rwprint.Type(c.keys);
    // A terminal reading whole lines takes Ctrl-D after typed text as "hand over what is there",
    // so the program gets the 7 and reads on. Only a Ctrl-D with nothing before it reads as the
    // end of input.
    if (c.keys == "\x04") rwprint.Type(c.keys);  // the first ends the typed text
    EXPECT_EQ(rwprint.Wait(), c.status) << rwprint.Transcript();
    std::string transcript = rwprint.Transcript();
    const std::string last = "rwprint: " + c.message + "\n";
    // Guards the subtraction below, which would wrap on a transcript shorter than the message.
    ASSERT_GE(transcript.size(), last.size()) << transcript;
    EXPECT_EQ(transcript.substr(transcript.size() - last.size()), last) << transcript;
    EXPECT_EQ(TreeState(folder.Path()), before)
        << "a file changed, appeared or went in the fixture's folder";
  }
}

TEST(TerminalProgressTest, ShownOnTheTerminalWhileTheReportGoesToItsFile) {
  ReportFolder folder;
  const std::string report = folder.EarlierOutput().string();
  // This run without --output gives the reference text. The file written later must equal it, so
  // nothing of the progress may get into the report.
  ProgramRun quiet = runner_testing::RunProgram(RWPRINT, folder.Arguments({}));
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  std::vector<std::string> arguments = folder.Arguments({"--output", report});
  // With --quiet in the arguments no progress would be expected, so it is taken out for this run
  // only.
  std::erase(arguments, "--quiet");
  TerminalProgram rwprint(RWPRINT, arguments);
  EXPECT_EQ(rwprint.Wait(), 0) << rwprint.Transcript();
  // Drawn whatever the run's speed, as the module starts its work.
  EXPECT_NE(rwprint.Transcript().find(" rows; the module is ordering them"), std::string::npos)
      << rwprint.Transcript();
  EXPECT_EQ(ReadFile(folder.EarlierOutput()), quiet.out);
}

// A report sent to the terminal by name is on the terminal all the same:
// no bar is drawn between its lines.
TEST(TerminalProgressTest, NotShownWhenTheReportGoesToTheTerminalByName) {
  ReportFolder folder;
  // /dev/tty is the process's own terminal. The output has a file name here, so having --output in
  // the arguments does not by itself mean that the terminal is free for the bar.
  std::vector<std::string> arguments = folder.Arguments({"--output", "/dev/tty"});
  std::erase(arguments, "--quiet");
  TerminalProgram rwprint(RWPRINT, arguments);
  EXPECT_EQ(rwprint.Wait(), 0) << rwprint.Transcript();
  // Shows that the report did reach the terminal; otherwise the missing progress text could simply
  // mean that nothing was printed.
  EXPECT_NE(rwprint.Transcript().find("RELAÇÃO DE DEPENDENTES"), std::string::npos)
      << rwprint.Transcript();
  // The same text as in the test above. If the wording changes, both must follow, or this check
  // would pass without proving anything.
  EXPECT_EQ(rwprint.Transcript().find(" rows; the module is ordering them"), std::string::npos)
      << rwprint.Transcript();
}

}  // namespace
