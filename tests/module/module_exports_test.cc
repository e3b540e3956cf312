// Tests of the report module library through its real boundary: the built
// libMorvalde.so loaded with dlopen and its exports found with dlsym, as a
// host finds them.
#include "host/module_exports.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/base_dll.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/params.h"
#include "host/power_param.h"
#include "host/report.h"
#include "report/morvalde.h"
#include "tests/support/expect_error.h"
#include "tests/support/recording_report.h"

#ifndef MORVALDE_MODULE_PATH
#error "MORVALDE_MODULE_PATH must name the built module library"
#endif

namespace {

using testing_support::MessageOf;
using testing_support::RecordingReport;

const char kNotAReport[] = " nao \xC3\xA9 de relat\xC3\xB3rio.";
const char kAgeMessage[] = "A Idade Inicial n\xC3\xA3o pode ser superior que a Idade Final!";

class ModuleExports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loaded once per process and never unloaded: the host keeps its module
    // for the whole run too.
    handle_ = dlopen(MORVALDE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      load_error_ = dlerror();
      return;
    }
    imprimir_ = reinterpret_cast<host::ImprimirFunction>(dlsym(handle_, host::kImprimirExport));
    class_dll_ = reinterpret_cast<host::ClassDllFunction>(dlsym(handle_, host::kClassDllExport));
  }

  void SetUp() override {
    ASSERT_NE(handle_, nullptr) << MORVALDE_MODULE_PATH << ": " << load_error_;
    ASSERT_NE(imprimir_, nullptr) << "no export " << host::kImprimirExport;
    ASSERT_NE(class_dll_, nullptr) << "no export " << host::kClassDllExport;
  }

  static void Imprimir(host::TObject* report) { imprimir_(report); }
  static const host::TrwBaseDllClass* ClassDll() { return class_dll_(); }

 private:
  static void* handle_;
  static std::string load_error_;
  static host::ImprimirFunction imprimir_;
  static host::ClassDllFunction class_dll_;
};

void* ModuleExports::handle_ = nullptr;
std::string ModuleExports::load_error_;
host::ImprimirFunction ModuleExports::imprimir_ = nullptr;
host::ClassDllFunction ModuleExports::class_dll_ = nullptr;

std::string AddressText(const void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "%08" PRIXPTR, reinterpret_cast<std::uintptr_t>(address));
  return text;
}

TEST_F(ModuleExports, ImprimirOfNullIsNotAReport) {
  try {
    Imprimir(nullptr);
    FAIL() << "Imprimir(nullptr) raised nothing";
  } catch (const host::EAbort&) {
    FAIL() << "a silent abort where an error was due";
  } catch (const host::Exception& e) {
    EXPECT_EQ(e.Message(), "Erro: Endere\xC3\xA7o: 00000000 nao \xC3\xA9 de relat\xC3\xB3rio.");
    EXPECT_STREQ(e.what(), e.Message().c_str());
  }
}

// A framework object that is a query with report parameters, but no
// running report.
class QueryOnly : public host::TpqPowerQuery {
 public:
  void SetPageNo(int) override {}
};

class PlainObject : public host::TObject {
  int payload_ = 0;
};

TEST_F(ModuleExports, ImprimirOfAnotherClassNamesItsAddress) {
  host::TParams params;
  host::MemDataSet dataset;
  host::TpqPowerParam power_param;
  host::TpqParamItem item("pIdadeInicial");
  host::TFraControle control;
  host::Exception exception("not a report either");
  QueryOnly query;
  PlainObject plain;
  struct Case {
    const char* what;
    host::TObject* object;
  };
  const Case cases[] = {
      {"TParams", &params},      {"MemDataSet", &dataset},        {"TpqPowerParam", &power_param},
      {"TpqParamItem", &item},   {"TFraControle", &control},      {"Exception", &exception},
      {"TpqPowerQuery", &query}, {"a class of the host", &plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string address = AddressText(c.object);
    ASSERT_GE(address.size(), 8u);
    EXPECT_EQ(address.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(MessageOf<host::Exception>([&] { Imprimir(c.object); }),
              "Erro: Endere\xC3\xA7o: " + address + kNotAReport);
  }
}

TEST_F(ModuleExports, ImprimirAcceptsARunningReport) {
  host::MemDataSet empty;
  RecordingReport report(&empty);
  // Taken as a report, an empty one has nothing to print: the silent abort,
  // with the dataset's filter switched off again and nothing printed.
  EXPECT_THROW(Imprimir(&report), host::EAbort);
  EXPECT_FALSE(empty.Filtered());
  EXPECT_TRUE(report.Sections().empty());
}

TEST_F(ModuleExports, AFailureOfTheRunningReportReachesTheCallerByType) {
  RecordingReport without_data;  // no main dataset: the report class cannot start
  EXPECT_EQ(MessageOf<host::Exception>([&] { Imprimir(&without_data); }),
            "The running report has no main dataset");
}

TEST_F(ModuleExports, ClassDllIsOneClassReferenceThroughout) {
  const host::TrwBaseDllClass* first = ClassDll();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ClassDll(), first);
  host::MemDataSet empty;
  RecordingReport report(&empty);
  for (int k = 0; k < 3; ++k) {
    EXPECT_THROW(Imprimir(&report), host::EAbort);
    EXPECT_THROW(Imprimir(nullptr), host::Exception);
    EXPECT_EQ(ClassDll(), first) << "after " << k + 1 << " printings";
  }
}

TEST_F(ModuleExports, VersaoOfTheClassAndOfAnInstance) {
  const host::TrwBaseDllClass* report_class = ClassDll();
  ASSERT_NE(report_class, nullptr);
  EXPECT_EQ(report_class->Versao(), report::TMorvalde::kVersao);

  host::MemDataSet empty;
  RecordingReport report(&empty);
  std::unique_ptr<host::TrwBaseDll> instance = report_class->Create(report);
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(instance->ClassType(), report_class);
  EXPECT_EQ(instance->ClassType()->Versao(), report::TMorvalde::kVersao);
  EXPECT_NE(instance.get(), report_class->Create(report).get()) << "a new instance per Create";
}

TEST_F(ModuleExports, DoParamExitChecksTheAgeRangeOnLeavingTheFinalAge) {
  struct Case {
    // The ages typed in the controls.
    const char* initial;
    const char* final_age;
    bool raises;
    const char* item = "pIdadeFinal";  // the parameter being left
  };
  const Case cases[] = {
      {"10", "10", false},
      {"11", "10", true},
      {"-1", "0", false},
      {"0", "-1", true},
      {"9", "10", false},
      {"", "", false},
      {"abc", "5", false},  // a control that holds no integer reads 0
      {"5", "abc", true},
      {"2147483647", "-2147483648", true},
      {"11", "11", false},
      // The final age is found whatever its letter case; leaving any other
      // parameter checks nothing.
      {"11", "10", true, "PIDADEFINAL"},
      {"11", "10", true, "pidadefinal"},
      {"11", "10", false, "pIdadeInicial"},
      {"99", "0", false, "PIDADEINICIAL"},
      {"11", "10", false, "pDataEmissao"},
      {"11", "10", false, "pIdadeFinalX"},
      {"11", "10", false, "pIdade"},
  };
  const host::TrwBaseDllClass* report_class = ClassDll();
  ASSERT_NE(report_class, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " with " + c.initial + " / " + c.final_age);
    host::MemDataSet empty;
    RecordingReport report(&empty);
    host::TpqPowerParam& params = report.GetParams();
    host::TpqParamItem& initial = params.Add("pIdadeInicial");
    host::TpqParamItem& final_age = params.Add("pIdadeFinal");
    params.Add("pDataEmissao");
    initial.Control().SetText(c.initial);
    final_age.Control().SetText(c.final_age);
    // The stored values say the opposite: the check must read the controls.
    params.SetValues("pIdadeInicial", c.raises ? "0" : "100");
    params.SetValues("pIdadeFinal", c.raises ? "100" : "0");
    // The item left, under the exact name of the case.
    host::TpqParamItem left(c.item);

    std::unique_ptr<host::TrwBaseDll> instance = report_class->Create(report);
    try {
      instance->DoParamExit(&report, &left);
      EXPECT_FALSE(c.raises) << "no EParam";
    } catch (const host::EParam& e) {
      EXPECT_TRUE(c.raises) << "unexpected EParam: " << e.Message();
      EXPECT_EQ(e.Item(), &initial);
      EXPECT_EQ(e.ItemName(), "pIdadeInicial");
      EXPECT_EQ(e.Message(), kAgeMessage);
    }
  }
}

TEST_F(ModuleExports, OnlyLeavingTheFinalAgeChecksTheAgeRange) {
  host::MemDataSet empty;
  RecordingReport report(&empty);
  host::TpqParamItem& initial = report.GetParams().Add("pIdadeInicial");
  host::TpqParamItem& final_age = report.GetParams().Add("pIdadeFinal");
  initial.Control().SetText("11");
  final_age.Control().SetText("10");
  std::unique_ptr<host::TrwBaseDll> instance = ClassDll()->Create(report);
  // Entering and changing the final age, and leaving no item, check nothing
  // and touch no value, though the range typed is inverted.
  instance->DoParamEnter(nullptr, &final_age);
  instance->DoParamChange(nullptr, &final_age);
  instance->DoParamExit(nullptr, nullptr);
  EXPECT_EQ(initial.Control().Text(), "11");
  EXPECT_EQ(final_age.Control().Text(), "10");
  EXPECT_TRUE(report.Log().Lines().empty());
  // Leaving it checks.
  EXPECT_EQ(MessageOf<host::EParam>([&] { instance->DoParamExit(nullptr, &final_age); }),
            kAgeMessage);
}

}  // namespace
