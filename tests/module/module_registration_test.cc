// Tests of Imprimir and ClassDll over a report class of the test's own,
// registered by setting FClassDll directly: the instance's lifetime around
// ImprimirInterno, exceptions on their way to the caller, and the missing
// class. (module/exports.cc is compiled into this test.)
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/base_dll.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/report.h"
#include "module/exports.h"
#include "tests/support/expect_error.h"
#include "tests/support/recording_report.h"

namespace {

using testing_support::MessageOf;
using testing_support::RecordingReport;

// A report class that counts its instances and does what the test tells it.
class CountingReport : public host::TrwBaseDll {
 public:
  // The count goes up in the body, once the base constructor has returned. A construction that
  // throws in the base therefore leaves both counts alone, since no destructor runs for an object
  // that was never completed.
  explicit CountingReport(host::TrwReport& report) : host::TrwBaseDll(report) { ++constructed; }
  ~CountingReport() override { ++destroyed; }

  static std::string Versao() { return "[versao: counting]"; }

  // The entry state is saved before it is overwritten, and on_print runs last, so the counts and
  // the state are already recorded when on_print throws.
  void ImprimirInterno() override {
    ++printed;
    entry_states.push_back(state_);
    state_ = "used";
    if (on_print) on_print();
  }

  // The members are static and outlive each test. Dropping on_print matters too, as it may hold
  // references to locals of a test that has ended.
  static void Reset() {
    constructed = destroyed = printed = 0;
    entry_states.clear();
    on_print = nullptr;
  }

  // Static because Imprimir creates and frees the instance itself, so a test has no object left to
  // ask afterwards.
  static int constructed;
  static int destroyed;
  static int printed;
  // The instance's state on entering ImprimirInterno, one per call.
  static std::vector<std::string> entry_states;
  static std::function<void()> on_print;

 private:
  // Set anew for each instance: an instance used for a second printing would enter it with "used"
  // and show up in entry_states.
  std::string state_ = "fresh";
};

int CountingReport::constructed = 0;
int CountingReport::destroyed = 0;
int CountingReport::printed = 0;
std::vector<std::string> CountingReport::entry_states;
std::function<void()> CountingReport::on_print;

const host::ClassOf<CountingReport> kCountingClass("TCountingReport");

class ModuleRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    CountingReport::Reset();
    module::FClassDll = &kCountingClass;
  }
  // FClassDll is a global, so it is cleared here to keep the registration from reaching other
  // tests in the same program.
  void TearDown() override {
    module::FClassDll = nullptr;
    CountingReport::Reset();
  }

  host::MemDataSet dataset_;
  // Declared after dataset_, whose address it takes, so it is built later and destroyed earlier.
  RecordingReport report_{&dataset_};
};

TEST_F(ModuleRegistration, ClassDllGivesTheRegisteredClass) {
  EXPECT_EQ(ClassDll(), &kCountingClass);
  EXPECT_EQ(ClassDll()->Versao(), "[versao: counting]");
  module::FClassDll = nullptr;
  EXPECT_EQ(ClassDll(), nullptr);
}

TEST_F(ModuleRegistration, WithoutARegisteredClass) {
  module::FClassDll = nullptr;
  // The escapes are UTF-8 bytes. A hex escape swallows all hex digits that follow it, so the next
  // character must not be 0-9 or a-f; here it is a space.
  EXPECT_EQ(MessageOf<host::Exception>([&] { Imprimir(&report_); }), "FClassDll est\xC3\xA1 nil.");
  // Not being a report is found out first.
  EXPECT_EQ(MessageOf<host::Exception>([] { Imprimir(nullptr); }),
            "Erro: Endere\xC3\xA7o: 00000000 nao \xC3\xA9 de relat\xC3\xB3rio.");
  EXPECT_EQ(CountingReport::constructed, 0);
}

TEST_F(ModuleRegistration, APrintingUsesOneInstanceAndFreesIt) {
  Imprimir(&report_);
  EXPECT_EQ(CountingReport::constructed, 1);
  EXPECT_EQ(CountingReport::printed, 1);
  EXPECT_EQ(CountingReport::destroyed, 1);
}

// Raises the exception of a case.
struct Thrower {
  const char* what;
  std::function<void()> raise;
};

struct ModuleFailure : host::Exception {
  ModuleFailure() : host::Exception("a failure of the module's own kind") {}
};

template <typename E>
void ExpectReachesCallerAfterFree(const Thrower& thrower, const std::string& message,
                                  RecordingReport& report) {
  SCOPED_TRACE(thrower.what);
  // Must come before on_print is set, because Reset clears it. It also restarts the counts, as one
  // test calls this helper several times.
  CountingReport::Reset();
  CountingReport::on_print = thrower.raise;
  try {
    Imprimir(&report);
    ADD_FAILURE() << "no exception";
  } catch (const E& e) {
    EXPECT_EQ(e.Message(), message);
    EXPECT_EQ(CountingReport::constructed, 1);
    // Checked inside the handler to prove the order: the instance is already gone when the
    // caller's catch clause runs. The check after the try block would notice a second free.
    EXPECT_EQ(CountingReport::destroyed, 1) << "freed exactly once before the caller sees it";
  } catch (...) {
    ADD_FAILURE() << "an exception of another type";
  }
  EXPECT_EQ(CountingReport::destroyed, 1);
}

TEST_F(ModuleRegistration, AnExceptionFromImprimirInternoReachesTheCallerAfterTheFree) {
  host::TpqParamItem item("pIdadeInicial");
  ExpectReachesCallerAfterFree<host::EAbort>({"EAbort", [] { host::Abort(); }}, "Operation aborted",
                                             report_);
  ExpectReachesCallerAfterFree<host::Exception>(
      {"Exception", [] { throw host::Exception("plain"); }}, "plain", report_);
  ExpectReachesCallerAfterFree<host::EDatabaseError>(
      {"EDatabaseError", [] { throw host::EDatabaseError("Field 'X' not found"); }},
      "Field 'X' not found", report_);
  ExpectReachesCallerAfterFree<host::EConvertError>(
      {"EConvertError", [] { throw host::EConvertError("'x' is not a valid integer value"); }},
      "'x' is not a valid integer value", report_);
  ExpectReachesCallerAfterFree<host::EParam>(
      {"EParam", [&item] { throw host::EParam(&item, "at the item"); }}, "at the item", report_);
  ExpectReachesCallerAfterFree<ModuleFailure>(
      {"a class derived in the module", [] { throw ModuleFailure(); }},
      "a failure of the module's own kind", report_);
}

TEST_F(ModuleRegistration, TwoPrintingsInARowShareNothing) {
  CountingReport::on_print = [] { throw host::EDatabaseError("first printing fails"); };
  EXPECT_THROW(Imprimir(&report_), host::EDatabaseError);
  // Only the action is cleared, not the counts, so the totals of 2 below cover the failed printing
  // and the good one together.
  CountingReport::on_print = nullptr;
  EXPECT_NO_THROW(Imprimir(&report_));
  EXPECT_EQ(CountingReport::constructed, 2);
  EXPECT_EQ(CountingReport::destroyed, 2);
  EXPECT_EQ(CountingReport::entry_states, (std::vector<std::string>{"fresh", "fresh"}))
      << "each printing starts on a new instance";
}

TEST_F(ModuleRegistration, AFailingConstructionReachesTheCaller) {
  // A class is registered here, so the exception comes from the report having no dataset, not from
  // a missing class.
  RecordingReport without_data;
  EXPECT_THROW(Imprimir(&without_data), host::Exception);
  EXPECT_EQ(CountingReport::constructed, 0);
  EXPECT_EQ(CountingReport::printed, 0);
  EXPECT_EQ(CountingReport::destroyed, 0);
}

}  // namespace
