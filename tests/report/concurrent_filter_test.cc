// The report's record filter evaluated by the dataset on worker threads, as
// ImprimirInterno installs it: the listing keeps exactly the dependents a
// filter called record by record keeps. Run under ThreadSanitizer (the tsan
// preset) this is also the check that the filter's shared state (the age
// window's limits, the fields' positions, the mode parameters) is safe to
// use from several threads at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/power_param.h"
#include "host/variant.h"
#include "report/eligibility_filter.h"
#include "report/morvalde.h"
#include "tests/support/environment.h"
#include "tests/support/recording_report.h"

namespace {

using host::FieldKind;
using host::Variant;
using testing_support::MakeDataSet;
using testing_support::RecordingReport;

// Worker threads even on a machine of one or two cores, for this process.
class ConcurrentFilterTest : public testing::Test {
 protected:
  testing_support::ScopedEnvironment threads_{"RWHOST_THREADS", "4"};
};

constexpr int kDependents = 40000;  // enough for several worker tasks

// Dependents of every kind the rules tell apart: birth dates on both sides
// of each limit, family-allowance relatives and others, IR ranges around
// the issue date or none, both ways of counting the IR age.
std::unique_ptr<host::MemDataSet> Dependents(std::uint32_t seed) {
  std::mt19937 random(seed);
  const double first_birth = host::EncodeDate(1995, 1, 1);
  const double issue = host::EncodeDate(2024, 6, 15);
  const std::int32_t relatives[] = {1, 3, 4, 11, 13, 15};
  std::vector<std::vector<Variant>> rows;
  for (int i = 0; i < kDependents; ++i) {
    auto near_issue = [&] { return Variant::DateTime(issue - 400 + random() % 800); };
    const bool ranged = random() % 2 == 0;
    rows.push_back(
        {1, "Matriz", 1, "Central", "1.01", "Pessoal", i / 2 + 1,
         "Funcionario " + std::to_string(i / 2 + 1), i % 2 + 1, "Dependente " + std::to_string(i),
         Variant::DateTime(first_birth + random() % 11500), ranged ? near_issue() : Variant(),
         ranged ? near_issue() : Variant(), relatives[random() % 6], 14,
         1 + static_cast<int>(random() % 2), static_cast<int>(18 + random() % 8)});
  }
  return MakeDataSet({{"CodigoEmpresa", FieldKind::kInteger},
                      {"NomeEmpresa", FieldKind::kText},
                      {"CodigoEstab", FieldKind::kInteger},
                      {"NomeEstab", FieldKind::kText},
                      {"ClassifOrgan", FieldKind::kText},
                      {"DescrOrgan", FieldKind::kText},
                      {"CodigoFuncContr", FieldKind::kInteger},
                      {"NomeFunc", FieldKind::kText},
                      {"CodigoDepend", FieldKind::kInteger},
                      {"NomeDepend", FieldKind::kText},
                      {"DataNasc", FieldKind::kDateTime},
                      {"DataInicialDependPerIR", FieldKind::kDateTime},
                      {"DataFinalDependPerIR", FieldKind::kDateTime},
                      {"Parentesco", FieldKind::kInteger},
                      {"IdadeLimSalFam", FieldKind::kInteger},
                      {"FormaControleIR", FieldKind::kInteger},
                      {"IdadeLimIR", FieldKind::kInteger}},
                     rows);
}

void SetParams(host::TpqPowerParam& params, const char* sf, const char* ir) {
  params.SetValues("pDataEmissao", "15/06/2024");
  params.SetValues("pIdadeInicial", "3");
  params.SetValues("pIdadeFinal", "21");
  params.SetValues("pQuebra", "1");
  params.SetValues("pSomenteSF", sf);
  params.SetValues("pSomenteIR", ir);
}

TEST_F(ConcurrentFilterTest, TheListingKeepsWhatTheFilterRecordByRecordKeeps) {
  const char* const modes[][2] = {{"0", "0"}, {"1", "1"}, {"2", "2"}, {"1", "2"}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(std::string("pSomenteSF ") + mode[0] + ", pSomenteIR " + mode[1]);
    auto data = Dependents(11);

    // The filter called for one record at a time, on this thread.
    std::set<std::string> expected;
    host::TpqPowerParam params;
    SetParams(params, mode[0], mode[1]);
    const host::TDateTime issue = host::EncodeDate(2024, 6, 15);
    for (data->First(); !data->Eof(); data->Next()) {
      bool accept = true;
      report::FilterDependent(*data, params, issue, 3, 21, accept);
      if (accept) {
        expected.insert("[1," + data->FieldByName("CodigoFuncContr").AsString() + "," +
                        data->FieldByName("CodigoDepend").AsString() + "]");
      }
    }
    ASSERT_GT(expected.size(), 100u);
    ASSERT_LT(expected.size(), static_cast<std::size_t>(kDependents));

    RecordingReport report(data.get());
    report.SetSectionsOnly(true);
    SetParams(report.GetParams(), mode[0], mode[1]);
    auto module = report::TMorvaldeClass().Create(report);
    module->ImprimirInterno();
    std::set<std::string> listed;
    std::size_t lines = 0;
    for (const RecordingReport::Printed& p : report.Sections()) {
      if (p.section == 10) {
        listed.insert(p.keys);
        ++lines;
      }
    }
    EXPECT_EQ(lines, expected.size()) << "each accepted dependent once";
    EXPECT_EQ(listed, expected);
  }
}

// A filter that fails on records here and there fails as it would record by
// record: with the error of the first failing record, the dataset left
// unfiltered.
TEST_F(ConcurrentFilterTest, TheFirstFailingRecordGivesTheError) {
  auto data = Dependents(5);
  RecordingReport report(data.get());
  SetParams(report.GetParams(), "0", "0");
  auto module = report::TMorvaldeClass().Create(report);
  auto* morvalde = static_cast<report::TMorvalde*>(module.get());
  module->ImprimirInterno();  // takes the options
  data->SetOnFilterRecord(
      [morvalde](host::DataSet& d, bool& accept) {
        const std::int32_t dependent = d.FieldByName("CodigoFuncContr").AsInteger();
        if (dependent == 17001 || dependent == 9001 || dependent == 19999) {
          throw host::EConvertError("contract " + std::to_string(dependent));
        }
        morvalde->DoFilterRecord(d, accept);
      },
      host::FilterCalls::kConcurrent);
  try {
    data->SetFiltered(true);
    ADD_FAILURE() << "no error";
  } catch (const host::EConvertError& e) {
    EXPECT_EQ(e.Message(), "contract 9001");
  }
  EXPECT_FALSE(data->Filtered());
  EXPECT_EQ(data->RecordCount(), kDependents);
  EXPECT_EQ(data->FieldByName("CodigoFuncContr").AsInteger(), 1) << "on the first record";
}

}  // namespace
