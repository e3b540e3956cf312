/*
 * Loads the real report module from its library file and runs its parameter dialog against a
 * PrintingReport. The loader tests check the exported report class and the errors for files that
 * cannot serve. The dialog tests declare three parameters, let the module's own age check run on
 * them, and read the values back from the report afterwards.
 */
#include "runner/module_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/base_dll.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/power_param.h"
#include "report/morvalde.h"
#include "runner/parameter_dialog.h"
#include "runner/printing_report.h"
#include "runner/progress.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

using testing::HasSubstr;
using testing_support::MessageOf;

// The stop policy that PrintingReport takes in its constructor; it answers false to every update.
class NeverStop : public StopPolicy {
 public:
  bool Update(int, int) override { return false; }
};

TEST(ModuleLoader, LoadsTheModuleThroughItsExports) {
  ReportModule module(MORVALDE_MODULE);
  EXPECT_EQ(module.ReportClass().Versao(), report::TMorvalde::kVersao);
  EXPECT_STREQ(module.ReportClass().ClassName(), "TMorvalde");
}

TEST(ModuleLoader, FailuresNameTheFile) {
  testing_support::TempDir dir;
  runner_testing::WriteFile(dir / "junk.so", "not a library");
  struct Case {
    std::string file;
    std::string message;
  };
  // The first two messages stop at the colon, because the reason that follows comes from the
  // system and may differ. The third file does load as a library, and fails only for want of the
  // export.
  const std::vector<Case> cases = {
      {(dir / "missing.so").string(),
       "cannot load the report module '" + (dir / "missing.so").string() + "': "},
      {(dir / "junk.so").string(),
       "cannot load the report module '" + (dir / "junk.so").string() + "': "},
      {HOST_LIBRARY,
       "'" + std::string(HOST_LIBRARY) + "' is not a report module: no export Imprimir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_THAT(MessageOf<host::Exception>([&] { ReportModule module(c.file); }),
                HasSubstr(c.message));
  }
}

// The dialog, played against the real module: the age check runs when the
// final age is left, with the values typed in the controls.
class DialogTest : public ::testing::Test {
 protected:
  // Sets the three parameters as the text a user would type. A test may call it again, and the
  // next dialog then works on the new values.
  void Declare(const std::string& initial, const std::string& final_age) {
    host::TpqPowerParam& params = report_.GetParams();
    params.Add("pIdadeInicial").SetValue(initial);
    params.Add("pIdadeFinal").SetValue(final_age);
    params.Add("pTipo").SetValue("2");
  }

  // The order matters: report_ is built from never_, so never_ must be declared before it, and
  // module_, declared first, is destroyed last.
  ReportModule module_{MORVALDE_MODULE};
  NeverStop never_;
  PrintingReport report_{never_};
  const std::vector<std::string> declared_ = {"pIdadeInicial", "pIdadeFinal", "pTipo"};
};

TEST_F(DialogTest, AnInvertedAgeRangeIsAnErrorAtTheInitialAge) {
  Declare("11", "10");
  try {
    RunParameterDialog(module_.ReportClass(), report_, declared_);
    // FAIL returns from the test, so the check after the try block runs only when the error came.
    FAIL() << "no error";
  } catch (const host::EParam& error) {
    EXPECT_EQ(error.ItemName(), "pIdadeInicial");
    EXPECT_EQ(error.Message(), "A Idade Inicial não pode ser superior que a Idade Final!");
  }
  EXPECT_THROW(report_.MainDataSet(), host::Exception) << "the dialog's dataset is gone";
}

TEST_F(DialogTest, AcceptedValuesStayAsTyped) {
  // Equal ages pass, 10 against 10: only an initial age above the final one is refused.
  Declare("10", "10");
  RunParameterDialog(module_.ReportClass(), report_, declared_);
  EXPECT_EQ(report_.GetParams().GetValues("pIdadeInicial"), "10");
  EXPECT_EQ(report_.GetParams().EdFindFieldControl("pIdadeFinal").Text(), "10");
}

TEST_F(DialogTest, TypedTextThatIsNoIntegerReadsAsZero) {
  Declare("abc", "0");  // GetAsInteger is StrToIntDef(text, 0)
  // Here abc reads as 0 and 0 is not above 0, so it passes. Below, x reads as 0 and 1 is above it.
  EXPECT_NO_THROW(RunParameterDialog(module_.ReportClass(), report_, declared_));
  Declare("1", "x");
  EXPECT_THROW(RunParameterDialog(module_.ReportClass(), report_, declared_), host::EParam);
}

}  // namespace
}  // namespace runner
