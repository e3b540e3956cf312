// Tests of TrwReport, TrwBaseDll and class references (ClassOf).
#include "host/base_dll.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/report.h"
#include "tests/support/recording_report.h"

namespace {

using testing_support::RecordingReport;

class Probe : public host::TrwBaseDll {
 public:
  using host::TrwBaseDll::TrwBaseDll;
  static std::string Versao() { return "[versao: probe]"; }
  host::DataSet& Data() const { return MainDataSet(); }
  host::TrwReport& Running() const { return Report(); }
};

TEST(HostBaseDll, ReportWithoutMainDataSet) {
  RecordingReport report;
  EXPECT_THROW(report.MainDataSet(), host::Exception);
  EXPECT_THROW(Probe{report}, host::Exception) << "a module instance needs the main dataset";
}

TEST(HostBaseDll, InstanceBorrowsReportAndDataSet) {
  host::MemDataSet data;
  RecordingReport report(&data);
  EXPECT_EQ(&report.MainDataSet(), &data);
  Probe probe(report);
  EXPECT_EQ(&probe.Data(), &data);
  EXPECT_EQ(&probe.Running(), &report);
  EXPECT_EQ(probe.ClassType(), nullptr) << "constructed directly";
  EXPECT_EQ(probe.RepObjCaption("Etiqueta28", "Total"), "Total");
  EXPECT_EQ(report.Log().Lines(), (std::vector<std::string>{"RepObjCaption Etiqueta28=\"Total\""}));
}

TEST(HostBaseDll, DefaultOperationsDoNothing) {
  host::MemDataSet data;
  RecordingReport report(&data);
  host::TrwBaseDll base(report);
  EXPECT_EQ(host::TrwBaseDll::Versao(), "");
  EXPECT_TRUE(base.CriarListaSectionsParaZebrar().empty());
  EXPECT_TRUE(base.CriarListaSectionsTrocaCor().empty());
  EXPECT_NO_THROW(base.ImprimirInterno());
  EXPECT_NO_THROW(base.RepInterno(nullptr));
  EXPECT_NO_THROW(base.DoParamChange(nullptr, nullptr));
  EXPECT_NO_THROW(base.DoParamEnter(nullptr, nullptr));
  EXPECT_NO_THROW(base.DoParamExit(nullptr, nullptr));
  EXPECT_NO_THROW(base.DoZebradoBeforeSection(nullptr, 1));
  EXPECT_NO_THROW(base.AntesConfigurar(nullptr));
  EXPECT_NO_THROW(base.DepoisConfigurar(nullptr));
  EXPECT_TRUE(report.Log().Lines().empty());
}

TEST(HostBaseDll, ClassReferenceConstructsInstancesOfItsClass) {
  static const host::ClassOf<Probe> kProbeClass("TProbe");
  const host::TrwBaseDllClass& ref = kProbeClass;
  EXPECT_STREQ(ref.ClassName(), "TProbe");
  EXPECT_EQ(ref.Versao(), "[versao: probe]");

  host::MemDataSet data;
  RecordingReport report(&data);
  std::unique_ptr<host::TrwBaseDll> first = ref.Create(report);
  std::unique_ptr<host::TrwBaseDll> second = ref.Create(report);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(dynamic_cast<Probe*>(first.get()), nullptr);
  EXPECT_EQ(first->ClassType(), &ref);
  EXPECT_EQ(first->ClassType()->Versao(), "[versao: probe]");

  RecordingReport without_data;
  EXPECT_THROW(ref.Create(without_data), host::Exception);
}

}  // namespace
