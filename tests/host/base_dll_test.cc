// Tests of TrwReport, TrwBaseDll and class references (ClassOf).
#include "host/base_dll.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/report.h"
#include "tests/support/recording_report.h"

namespace {

using testing_support::RecordingReport;

// Makes the base class's dataset and report reachable from a test. The inherited constructor lets
// it be built from a report alone, as a module is.
class Probe : public host::TrwBaseDll {
 public:
  using host::TrwBaseDll::TrwBaseDll;
  // A static method can't be virtual, so this one hides the base's. The class reference has to
  // pick it through its template argument, which the ClassOf test checks.
  static std::string Versao() { return "[versao: probe]"; }
  host::DataSet& Data() const { return MainDataSet(); }
  host::TrwReport& Running() const { return Report(); }
};

// A report may exist without a dataset; the error comes when the dataset is asked for, or when a
// module is built on such a report.
TEST(HostBaseDll, ReportWithoutMainDataSet) {
  RecordingReport report;
  EXPECT_THROW(report.MainDataSet(), host::Exception);
  // The braces matter: with parentheses the statement would declare a variable named report
  // instead of building a module.
  EXPECT_THROW(Probe{report}, host::Exception) << "a module instance needs the main dataset";
}

// Compares addresses, not contents, to show that the module works on the caller's own report and
// dataset and not on copies.
TEST(HostBaseDll, InstanceBorrowsReportAndDataSet) {
  host::MemDataSet data;
  RecordingReport report(&data);
  EXPECT_EQ(&report.MainDataSet(), &data);
  Probe probe(report);
  EXPECT_EQ(&probe.Data(), &data);
  EXPECT_EQ(&probe.Running(), &report);
  EXPECT_EQ(probe.ClassType(), nullptr) << "constructed directly";
  // The caption comes back to the caller and the call also reaches the report, whose log gains one
  // line.
  EXPECT_EQ(probe.RepObjCaption("Etiqueta28", "Total"), "Total");
  EXPECT_EQ(report.Log().Lines(), (std::vector<std::string>{"RepObjCaption Etiqueta28=\"Total\""}));
}

// A module overrides the operations it needs; the host calls them through
// the base class, and those it does not override answer with nothing.
class Overrides : public host::TrwBaseDll {
 public:
  using host::TrwBaseDll::TrwBaseDll;
  std::vector<int> CriarListaSectionsParaZebrar() override { return Called("Zebrar", {8}); }
  std::vector<int> CriarListaSectionsTrocaCor() override { return Called("TrocaCor", {9}); }
  void RepInterno(host::TrwDataModule*) override { Called("RepInterno"); }
  void ImprimirInterno() override { Called("ImprimirInterno"); }
  void DoParamChange(host::TObject*, host::TpqParamItem*) override { Called("DoParamChange"); }
  void DoParamEnter(host::TObject*, host::TpqParamItem*) override { Called("DoParamEnter"); }
  void DoParamExit(host::TObject*, host::TpqParamItem*) override { Called("DoParamExit"); }
  void DoZebradoBeforeSection(host::TObject*, int section) override {
    Called("DoZebradoBeforeSection " + std::to_string(section));
  }
  void DepoisConfigurar(host::TWinControl*) override { Called("DepoisConfigurar"); }
  void AntesConfigurar(host::TWinControl*) override { Called("AntesConfigurar"); }

  std::vector<std::string> calls;

 private:
  // Records the call and hands back the given list. The void overrides drop the result, so one
  // helper serves both kinds of operation.
  std::vector<int> Called(std::string name, std::vector<int> result = {}) {
    calls.push_back(std::move(name));
    return result;
  }
};

// Every operation a host may call on a module, through the base class.
void CallEveryOperation(host::TrwBaseDll& module) {
  // The order here is the order the override test expects in its list of calls, so an operation
  // added here needs an entry there too. Object arguments are null, so an implementation run
  // through this helper must not dereference them.
  module.CriarListaSectionsParaZebrar();
  module.CriarListaSectionsTrocaCor();
  module.RepInterno(nullptr);
  module.ImprimirInterno();
  module.DoParamChange(nullptr, nullptr);
  module.DoParamEnter(nullptr, nullptr);
  module.DoParamExit(nullptr, nullptr);
  module.DoZebradoBeforeSection(nullptr, 1);
  module.DepoisConfigurar(nullptr);
  module.AntesConfigurar(nullptr);
}

TEST(HostBaseDll, TheHostReachesTheModulesOverridesThroughTheBase) {
  host::MemDataSet data;
  RecordingReport report(&data);
  Overrides module(report);
  host::TrwBaseDll& base = module;
  EXPECT_EQ(base.CriarListaSectionsParaZebrar(), std::vector<int>{8});
  EXPECT_EQ(base.CriarListaSectionsTrocaCor(), std::vector<int>{9});
  // The two list checks above have already recorded calls; clearing them leaves just the ten that
  // CallEveryOperation makes.
  module.calls.clear();
  CallEveryOperation(base);
  EXPECT_EQ(module.calls, (std::vector<std::string>{
                              "Zebrar", "TrocaCor", "RepInterno", "ImprimirInterno",
                              "DoParamChange", "DoParamEnter", "DoParamExit",
                              "DoZebradoBeforeSection 1", "DepoisConfigurar", "AntesConfigurar"}));
}

// Sets up state that a stray action would disturb: a parameter with a value and a dataset standing
// on its second record. Each is checked again after all the operations have run.
TEST(HostBaseDll, OperationsNotOverriddenAnswerNothingAndLeaveTheReportAlone) {
  auto data = testing_support::MakeDataSet({{"Codigo", host::FieldKind::kInteger}},
                                           {{host::Variant(1)}, {host::Variant(2)}});
  RecordingReport report(data.get());
  report.GetParams().SetValues("pQuebra", "2");
  // With the cursor on Codigo 2, a rewind to the first record would show up as 1 at the end.
  data->Next();
  // Drops whatever the setup logged, so that an empty log afterwards speaks for the operations
  // alone.
  report.Log().Clear();
  // The base class is built directly here, so each of its operations needs a body of its own;
  // making one pure virtual would stop this from compiling.
  host::TrwBaseDll base(report);
  EXPECT_EQ(host::TrwBaseDll::Versao(), "");
  EXPECT_TRUE(base.CriarListaSectionsParaZebrar().empty());
  EXPECT_TRUE(base.CriarListaSectionsTrocaCor().empty());
  CallEveryOperation(base);
  EXPECT_TRUE(report.Log().Lines().empty()) << "nothing printed, written or asked of the report";
  EXPECT_EQ(report.GetParams().Count(), 1);
  EXPECT_EQ(report.GetParams().GetValues("pQuebra"), "2");
  EXPECT_FALSE(data->Filtered());
  EXPECT_FALSE(data->OnFilterRecord());
  EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), 2) << "the dataset did not move";
}

TEST(HostBaseDll, ClassReferenceConstructsInstancesOfItsClass) {
  // Instances report the address of this object as their ClassType, so it must outlive them; being
  // static, it does.
  static const host::ClassOf<Probe> kProbeClass("TProbe");
  // Going through the non-template base shows that a caller can create a module without knowing
  // its C++ type.
  const host::TrwBaseDllClass& ref = kProbeClass;
  EXPECT_STREQ(ref.ClassName(), "TProbe");
  EXPECT_EQ(ref.Versao(), "[versao: probe]");

  host::MemDataSet data;
  RecordingReport report(&data);
  std::unique_ptr<host::TrwBaseDll> first = ref.Create(report);
  std::unique_ptr<host::TrwBaseDll> second = ref.Create(report);
  // Fatal on failure, because the checks below dereference the pointer.
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(dynamic_cast<Probe*>(first.get()), nullptr);
  EXPECT_EQ(first->ClassType(), &ref);
  EXPECT_EQ(first->ClassType()->Versao(), "[versao: probe]");

  RecordingReport without_data;
  // The constructor's exception must come out of Create, rather than a null pointer being
  // returned.
  EXPECT_THROW(ref.Create(without_data), host::Exception);
}

}  // namespace
