// The in-process phases of a printing, one benchmark each, so that the cost
// of every phase is visible apart from SQLite and rendering:
//
//   Load      filling the main dataset with N dependents
//   Filter    switching the eligibility filter on (one evaluation a record)
//   Collect   copying, normalising and sorting the row table
//   Sort      QSort of the collected row table alone
//   Print     the print loop over a report that prints nothing
//
// Run: build-bench/bin/phases_benchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/date_time.h"
#include "host/mem_dataset.h"
#include "host/params.h"
#include "host/qsort.h"
#include "host/report.h"
#include "host/stored_query.h"
#include "report/group_levels.h"
#include "report/morvalde.h"
#include "report/org_chart_lookup.h"
#include "report/print_loop.h"
#include "report/row_table.h"
#include "report/settings.h"
#include "tests/support/main_query.h"

namespace {

// The modulo in Name is written as a literal 12, so this list and that number must change
// together. A shorter list would be read past its end and a longer one would leave names unused.
const char* const kFirstNames[] = {"João",  "Maria", "Antônio",   "Francisca", "José",      "Ana",
                                   "Luíza", "Pedro", "Conceição", "Érica",     "Sebastião", "Inês"};
// Ten entries, matching the literal 10 used for both surname draws in Name.
const char* const kSurnames[] = {"da Silva", "Gonçalves", "Araújo", "de Souza", "Conceição",
                                 "Müller",   "Ribeiro",   "Simões", "Assunção", "Brandão"};

// SplitMix64: the state advances by a fixed odd step and the returned value is a scrambled copy of
// it. The caller owns the state, so equal seeds give equal sequences on repeated runs.
std::uint64_t Next(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Takes three draws from the state: one first name and two surnames, which may be equal.
std::string Name(std::uint64_t& state) {
  return std::string(kFirstNames[Next(state) % 12]) + " " + kSurnames[Next(state) % 10] + " " +
         kSurnames[Next(state) % 10];
}

// N dependents of N/2 employees in 3 companies, 3 establishments each and
// a three-level org chart, in random order.
std::unique_ptr<host::MemDataSet> MakeListing(int dependents) {
  auto data = std::make_unique<host::MemDataSet>();
  // The setters below address fields by position, 0 to 15, so they depend on the order of
  // kMainQueryColumns.
  for (const testing_support::MainQueryColumn& column : testing_support::kMainQueryColumns) {
    data->DefineField(column.name, column.kind);
  }
  // A fixed seed makes two listings of the same size identical, so timings compare the same data.
  std::uint64_t state = 42;
  const double base = host::EncodeDate(1996, 1, 1);
  for (int i = 0; i < dependents; ++i) {
    // Consecutive records share an employee. Records 6 and 7 both give employee 3, hence company
    // 1, establishment 2 and classification "2.01.004".
    int employee = i / 2;
    int company = 1 + employee % 3;
    int estab = 1 + (employee / 3) % 3;
    std::string classif = std::to_string(1 + employee % 2) + ".0" +
                          std::to_string(1 + employee % 3) + ".00" +
                          std::to_string(1 + employee % 5);
    data->Append();
    data->SetInteger(0, company);
    data->SetText(1, "Empresa Exemplo " + std::to_string(company));
    data->SetInteger(2, estab);
    data->SetText(3, "Filial " + std::to_string(estab));
    data->SetText(4, classif);
    data->SetText(5, "Departamento " + classif);
    data->SetInteger(6, employee);
    // Seeding from the employee number gives both records of an employee the same name, and leaves
    // the shared sequence untouched.
    std::uint64_t employee_state = static_cast<std::uint64_t>(employee);
    data->SetText(7, Name(employee_state));
    data->SetInteger(8, 1 + i % 2);
    data->SetText(9, Name(state));
    // Offsets run from 0 to 10949 days, so the dates end on 23 December 2025, before the
    // pDataEmissao that SetOptions gives.
    data->SetNumber(10, base + static_cast<double>(Next(state) % 10950));
    data->SetInteger(11, static_cast<std::int64_t>(Next(state) % 16));
    data->SetText(12, Next(state) % 2 ? "M" : "F");
    data->SetInteger(13, 14);
    data->SetInteger(14, 1 + static_cast<std::int64_t>(Next(state) % 2));
    data->SetInteger(15, 21);
  }
  data->First();
  return data;
}

// A running report that prints nothing and never stops.
class NullReport : public host::TrwReport {
 public:
  // The data set is passed as a raw pointer; the benchmarks declare it before the report so that
  // it is destroyed after it.
  explicit NullReport(host::DataSet* data) { SetMainDataSet(data); }
  void RepPrintSection(int) override {}
  bool CSLShowProgress(int, int) override { return false; }
  void SetCSLIsPageEnd(bool) override {}
  void SetPageNo(int) override {}
  std::string SetObjectCaption(std::string_view, std::string_view caption) override {
    return std::string(caption);
  }
};

// Stands in for the database: whatever the query text or parameters, Execute answers with a new
// one-record data set, so no server time enters the measurements.
class NullQueries : public host::QueryService {
 public:
  std::unique_ptr<host::DataSet> Execute(std::string_view, const host::TParams*,
                                         const host::QueryOptions&) override {
    auto data = std::make_unique<host::MemDataSet>();
    data->DefineField("DescrOrgan", host::FieldKind::kText);
    data->Append();
    data->SetText(0, "Unidade");
    data->First();
    return data;
  }
  void Refresh(host::DataSet&, const host::TParams*, bool) override {}
};

// Has to run before ReadReportSettings or a printing reads the parameters. by_name changes just
// poStep_1; the benchmarks with two arguments pass their second one here.
void SetOptions(NullReport& report, bool by_name) {
  auto& params = report.GetParams();
  params.SetValues("pDataEmissao", "31/12/2026");
  params.SetValues("pIdadeInicial", "0");
  params.SetValues("pIdadeFinal", "99");
  params.SetValues("pQuebra", "3");
  params.SetValues("pNivelOrg", "2");
  params.SetValues("poStep_1", by_name ? "1" : "0");
  params.SetValues("pTipo", "2");
  params.SetValues("pSomenteSF", "0");
  params.SetValues("pSomenteIR", "0");
}

// The listing is a temporary, so the time covers destroying it as well as building it.
void BM_Load(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MakeListing(static_cast<int>(state.range(0))));
  // Iterations times records makes the reported rate records per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Filter(benchmark::State& state) {
  auto data = MakeListing(static_cast<int>(state.range(0)));
  NullReport report(data.get());
  SetOptions(report, false);
  auto module = report::TMorvaldeClass().Create(report);
  // The cast is unchecked and relies on TMorvaldeClass creating a TMorvalde.
  auto* morvalde = static_cast<report::TMorvalde*>(module.get());
  // The module takes its options at the start of a printing: print once.
  NullQueries queries;
  host::ScopedQueryService installed(queries);
  module->ImprimirInterno();
  for (auto _ : state) {
    // As the module installs it: evaluated on worker threads.
    data->SetOnFilterRecord(
        [morvalde](host::DataSet& d, bool& accept) { morvalde->DoFilterRecord(d, accept); },
        host::FilterCalls::kConcurrent);
    // The event is installed while the filter is off, so the records are evaluated here.
    data->SetFiltered(true);
    benchmark::DoNotOptimize(data->RecordCount());
    // Switching off again is what lets the next round's SetFiltered(true) be a real change that
    // evaluates the records anew.
    data->SetFiltered(false);
    data->SetOnFilterRecord(nullptr);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Collect(benchmark::State& state) {
  auto data = MakeListing(static_cast<int>(state.range(0)));
  NullReport report(data.get());
  SetOptions(report, state.range(1) != 0);
  // Settings and field positions are worked out once, outside the timed loop.
  report::ReportSettings settings = report::ReadReportSettings(report.GetParams());
  report::FieldPositions positions = report::CacheFieldPositions(*data);
  for (auto _ : state) {
    data->First();
    report::RowTable rows(*data, positions, settings);
    benchmark::DoNotOptimize(rows.HaveRow);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Sort(benchmark::State& state) {
  auto data = MakeListing(static_cast<int>(state.range(0)));
  NullReport report(data.get());
  SetOptions(report, state.range(1) != 0);
  report::ReportSettings settings = report::ReadReportSettings(report.GetParams());
  report::FieldPositions positions = report::CacheFieldPositions(*data);
  data->First();
  report::RowTable rows(*data, positions, settings);
  // Sorting the sorted table would flatter the sort: each round sorts the
  // rows shuffled.
  for (auto _ : state) {
    state.PauseTiming();
    // Sorting happens in the copy, so the collected table stays intact for the next round.
    host::VariantArray table = rows.Rows.Clone();
    // Reseeding inside the loop gives each round the same shuffle, hence the same work to sort.
    std::uint64_t seed = 7;
    std::vector<int> order(static_cast<std::size_t>(rows.RecordCount));
    // Row numbers start at 1, as do the bounds given to PermuteRows and QSort.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i) + 1;
    // Fisher-Yates from the end: with three rows, the last slot swaps with one of three, then the
    // middle one with one of two.
    for (std::size_t i = order.size(); i > 1; --i) {
      std::swap(order[i - 1], order[Next(seed) % i]);
    }
    table.PermuteRows(1, order);
    state.ResumeTiming();
    host::QSort(table, host::Variant(rows.N), 1, rows.RecordCount, host::QSFuncCEAllCols);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Print(benchmark::State& state) {
  auto data = MakeListing(static_cast<int>(state.range(0)));
  NullReport report(data.get());
  SetOptions(report, state.range(1) != 0);
  NullQueries queries;
  host::ScopedQueryService installed(queries);
  report::ReportSettings settings = report::ReadReportSettings(report.GetParams());
  report::FieldPositions positions = report::CacheFieldPositions(*data);
  auto module = report::TMorvaldeClass().Create(report);
  for (auto _ : state) {
    state.PauseTiming();
    data->First();
    // Rows, lookup and levels are built anew with the clock stopped. They go out of scope after
    // timing resumes, so their destruction is counted. The lookup is declared before the levels
    // that receive it, and so outlives them.
    report::RowTable rows(*data, positions, settings);
    report::OrgChartLookup lookup;
    report::GroupLevels levels(*data, positions, settings, lookup);
    state.ResumeTiming();
    report::PrintListing(report, *module, *data, settings, positions, rows, levels);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {10000, 100000, 1000000}) b->Arg(n);
}
// The second argument reaches the benchmarks as range(1), the by_name flag, giving six runs: three
// sizes in two orders.
void SizesAndOrder(benchmark::internal::Benchmark* b) {
  for (int n : {10000, 100000, 1000000}) {
    b->Args({n, 0});
    b->Args({n, 1});
  }
}

BENCHMARK(BM_Load)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Collect)->Apply(SizesAndOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)->Apply(SizesAndOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Print)->Apply(SizesAndOrder)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which reads the --benchmark_ options and runs the benchmarks registered above.
BENCHMARK_MAIN();
