// Fuzz target: the whole report module through its export boundary.
//
// The built libMorvalde.so is loaded with dlopen, as a host loads it, and
// Imprimir runs over a running report whose main dataset and parameters come
// from the input:
//
//   the main dataset  the 18 fields of the main query, each sometimes
//                     missing, of the wrong kind or spelt in another letter
//                     case; up to 63 records of nulls, small codes that make
//                     groups, negative and huge codes (past 32 bits too),
//                     empty, very long and invalid UTF-8 texts, dates far in
//                     the past and future and values that are no date at all
//   the parameters    the report's options as texts: integers of any size,
//                     dates, arbitrary text, or missing
//   CalculoEvento19   an in-memory stored query (MemQueryService) whose rows,
//                     field kind and failures (an exception at its n-th run,
//                     an unknown query, no service at all) come from the input
//
// Some inputs first run the parameter dialog's age check through the class
// that ClassDll exports, on ages typed as any text.
//
// With MORVALDE_FUZZ_STOP the report also asks to stop at a fuzzed progress
// step. The module may raise the framework's exceptions (host::Exception);
// anything else leaving Imprimir, a crash, a sanitizer report or a leak is a
// finding. After every run, however it ended, the module must have released
// its stored query and removed its record filter; the listing must keep the
// order the report class promises (see FuzzReport); and, for some inputs,
// printing the same report a second time must give the same listing.
#include <dlfcn.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/base_dll.h"
#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/module_exports.h"
#include "host/params.h"
#include "host/power_param.h"
#include "host/qsort.h"
#include "host/report.h"
#include "host/stored_query.h"
#include "host/text.h"
#include "report/settings.h"
#include "tests/support/fuzz_check.h"
#include "tests/support/main_query.h"
#include "tests/support/recording_report.h"

#ifndef MORVALDE_MODULE_PATH
#error "MORVALDE_MODULE_PATH must name the built module library"
#endif

#ifndef MORVALDE_FUZZ_STOP
#define MORVALDE_FUZZ_STOP 0
#endif

namespace {

using host::FieldKind;

using testing_support::Fail;

struct ModuleExports {
  host::ImprimirFunction imprimir;
  host::ClassDllFunction class_dll;
};

ModuleExports LoadModule() {
  // Loaded once and never unloaded, as a host keeps its module.
  const char* path = std::getenv("MORVALDE_MODULE");
  void* handle = dlopen(path != nullptr ? path : MORVALDE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) Fail(dlerror());
  ModuleExports exports{
      reinterpret_cast<host::ImprimirFunction>(dlsym(handle, host::kImprimirExport)),
      reinterpret_cast<host::ClassDllFunction>(dlsym(handle, host::kClassDllExport))};
  if (exports.imprimir == nullptr) Fail("the module has no Imprimir export");
  if (exports.class_dll == nullptr || exports.class_dll() == nullptr) {
    Fail("the module has no report class");
  }
  return exports;
}

// The parameter dialog leaving "pIdadeFinal" with the ages typed in its
// controls: EParam at "pIdadeInicial" exactly when the initial age (an
// integer, 0 otherwise) is above the final one.
void CheckAgeDialog(FuzzedDataProvider& in, const host::TrwBaseDllClass& report_class,
                    host::TrwReport& report) {
  host::TpqPowerParam& params = report.GetParams();
  host::TpqParamItem& initial = params.Add("pIdadeInicial");
  host::TpqParamItem& final_age = params.Add("pIdadeFinal");
  initial.Control().SetText(in.ConsumeRandomLengthString(12));
  final_age.Control().SetText(in.ConsumeRandomLengthString(12));
  const bool expect = host::StrToIntDef(initial.Control().Text(), 0) >
                      host::StrToIntDef(final_age.Control().Text(), 0);
  std::unique_ptr<host::TrwBaseDll> instance = report_class.Create(report);
  instance->DoParamExit(nullptr, &initial);  // leaving another item checks nothing
  bool raised = false;
  try {
    instance->DoParamExit(nullptr, &final_age);
  } catch (const host::EParam& e) {
    if (e.Item() != &initial) Fail("the age check blames another parameter");
    raised = true;
  }
  if (raised != expect) Fail("the age check disagrees with the ages typed");
}

using testing_support::kMainQueryColumns;
using testing_support::MainQueryColumn;

constexpr FieldKind kKinds[] = {FieldKind::kInteger, FieldKind::kFloat, FieldKind::kDateTime,
                                FieldKind::kText};

std::string OtherCase(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
  }
  return name;
}

std::int64_t ConsumeCode(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
    case 1:
    case 2:
      return in.ConsumeIntegralInRange<std::int64_t>(0, 4);  // codes that group
    case 3:
      return in.ConsumeIntegralInRange<std::int64_t>(-1000, 100000);
    case 4:
      return in.PickValueInArray<std::int64_t>(
          {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
           std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1,
           std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1,
           std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()});
    default:
      return in.ConsumeIntegral<std::int64_t>();
  }
}

double ConsumeNumber(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
    case 1: {
      // An ordinary birth or period date, with or without a time of day.
      host::TDateTime date =
          host::EncodeDate(in.ConsumeIntegralInRange(1900, 2030), in.ConsumeIntegralInRange(1, 12),
                           in.ConsumeIntegralInRange(1, 28));
      return in.ConsumeBool() ? date : date + in.ConsumeProbability<double>();
    }
    case 2:  // the first and last valid days and just beyond them
      return in.PickValueInArray<double>(
          {-693593.0, -693594.0, -693593.5, 2958465.0, 2958465.9999, 2958466.0, 0.0, -0.5, -1.25});
    case 3:
      return in.ConsumeFloatingPointInRange<double>(-1e7, 1e7);
    case 4:
      return in.ConsumeFloatingPoint<double>();
    default: {
      const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
      double value;
      __builtin_memcpy(&value, &bits, sizeof value);
      return value;  // NaN and infinities too
    }
  }
}

std::string ConsumeText(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return std::string();
    case 1:
    case 2:  // classifications and names that share prefixes and groups
      return in.PickValueInArray<std::string>({"1", "1.01", "1.01.001", "1.02", "2", "1..", ".",
                                               "a", "A", "Jos\xC3\xA9", "JOSE", "1.01.001.1"});
    case 3: {
      // A long text: one byte repeated, up to past what a line shows.
      const auto length = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(15, 300)
                                           : in.ConsumeIntegralInRange<std::size_t>(15, 70000);
      return std::string(length, static_cast<char>(in.ConsumeIntegral<std::uint8_t>()));
    }
    case 4:
      return host::IntToStr(ConsumeCode(in));  // a code written as text
    case 5: {
      host::TDateTime date = 0;
      host::TryEncodeDate(in.ConsumeIntegralInRange(0, 10000), in.ConsumeIntegralInRange(0, 13),
                          in.ConsumeIntegralInRange(0, 32), date);
      return date != 0 ? host::DateToStr(date) : std::string("31/02/2020");
    }
    default:
      return in.ConsumeRandomLengthString(40);  // any bytes, invalid UTF-8 too
  }
}

// Sets field `f` of the last record to a value of the field's own kind.
void SetCell(FuzzedDataProvider& in, host::MemDataSet& data, int f, FieldKind kind) {
  if (in.ConsumeIntegralInRange(0, 9) == 0) return data.SetNull(f);
  switch (kind) {
    case FieldKind::kInteger:
      return data.SetInteger(f, ConsumeCode(in));
    case FieldKind::kFloat:
    case FieldKind::kDateTime:
      return data.SetNumber(f, ConsumeNumber(in));
    case FieldKind::kText:
      return data.SetText(f, ConsumeText(in));
  }
}

// The main dataset, with a last field "FuzzRowId" (the record's number,
// which the module ignores) so that the trace can tell records apart.
std::unique_ptr<host::MemDataSet> ConsumeMainData(FuzzedDataProvider& in, int& row_id_field) {
  auto data = std::make_unique<host::MemDataSet>();
  std::vector<FieldKind> kinds;
  for (const MainQueryColumn& field : kMainQueryColumns) {
    switch (in.ConsumeIntegralInRange(0, 31)) {
      case 0:
        continue;  // the field is missing
      case 1:
        kinds.push_back(in.PickValueInArray(kKinds));
        break;  // of another kind
      default:
        kinds.push_back(field.kind);
        break;
    }
    data->DefineField(in.ConsumeIntegralInRange(0, 15) == 0 ? OtherCase(field.name) : field.name,
                      kinds.back());
  }
  row_id_field = data->DefineField("FuzzRowId", FieldKind::kInteger);
  const int records = in.ConsumeIntegralInRange(0, 63);
  for (int r = 0; r < records && in.remaining_bytes() > 0; ++r) {
    data->Append();
    data->SetInteger(row_id_field, r + 1);
    for (int f = 0; f < static_cast<int>(kinds.size()); ++f) {
      SetCell(in, *data, f, kinds[static_cast<std::size_t>(f)]);
    }
  }
  data->First();
  return data;
}

// The group depth is "pQuebra" + 2, deepened by "pNivelOrg" - 1 from the
// org chart on; the report builds tables over every level, so a depth of
// millions of levels allocates gigabytes by design. Values are kept to
// -5..20 unless the depth they give wraps below the company level (a cheap
// failure of the level tables, worth reaching).
std::int64_t GroupDepth(std::int32_t quebra, std::int32_t nivel) {
  auto wrap = [](std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  };
  std::int32_t depth = wrap(std::int64_t{quebra} + 2);
  if (depth >= 5 && nivel > 0) depth = wrap(std::int64_t{depth} + nivel - 1);
  return depth;
}

void ClampDepth(host::TpqPowerParam& params) {
  // The value the report reads: the integer, or its default for any other text.
  auto value_of = [&](const char* name, std::int32_t fallback) {
    const std::string text = params.GetValues(name);
    const std::int32_t v = host::StrToIntDef(text, 0);
    return v == host::StrToIntDef(text, 1) ? v : fallback;
  };
  const std::int32_t quebra = value_of("pQuebra", 1);
  const std::int32_t nivel = value_of("pNivelOrg", 0);
  const std::int64_t depth = GroupDepth(quebra, nivel);
  if (depth < 3 || depth <= 60) return;
  auto clamp = [](std::int32_t v) { return v < -5 ? -5 : v > 20 ? 20 : v; };
  params.SetValues("pQuebra", host::IntToStr(clamp(quebra)));
  params.SetValues("pNivelOrg", host::IntToStr(clamp(nivel)));
}

std::string ConsumeParamText(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0:
    case 1:
    case 2:
      return host::IntToStr(in.ConsumeIntegralInRange(-3, 4));
    case 3:
      return host::IntToStr(in.ConsumeIntegral<std::int32_t>());
    case 4:
      return host::IntToStr(in.ConsumeIntegral<std::int64_t>());  // past 32 bits
    default:
      return ConsumeText(in);
  }
}

void ConsumeParams(FuzzedDataProvider& in, host::TpqPowerParam& params) {
  for (const char* name : {"pIdadeInicial", "pIdadeFinal", "pQuebra", "pNivelOrg", "pQuebraPagina",
                           "poStep_1", "pTipo", "pSomenteSF", "pSomenteIR"}) {
    if (in.ConsumeIntegralInRange(0, 15) == 0) continue;  // not declared
    params.SetValues(name, ConsumeParamText(in));
  }
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      break;  // no issue date
    case 1:
      params.SetValues("pDataEmissao", ConsumeText(in));
      break;
    default: {
      host::TDateTime issue =
          host::EncodeDate(in.ConsumeIntegralInRange(1, 9999), in.ConsumeIntegralInRange(1, 12),
                           in.ConsumeIntegralInRange(1, 28));
      if (in.ConsumeBool()) issue = host::EncodeDate(2024, 2, 29);
      params.SetValues("pDataEmissao", host::DateToStr(issue));
    }
  }
  ClampDepth(params);
}

// How the org-chart query behaves.
struct LookupPlan {
  enum class Service { kInstalled, kNone, kUnknownQuery } service = Service::kInstalled;
  FieldKind kind = FieldKind::kText;
  bool misnamed = false;  // the query has no "DescrOrgan"
  int fail_at = 0;        // raise at this run (1-based); 0 never
  int rows = 1;           // rows per run, 0..2
  std::vector<host::Variant> values;
};

LookupPlan ConsumeLookupPlan(FuzzedDataProvider& in) {
  LookupPlan plan;
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0:
      plan.service = LookupPlan::Service::kNone;
      break;
    case 1:
      plan.service = LookupPlan::Service::kUnknownQuery;
      break;
    default:
      break;
  }
  if (in.ConsumeIntegralInRange(0, 7) == 0) plan.kind = in.PickValueInArray(kKinds);
  plan.misnamed = in.ConsumeIntegralInRange(0, 15) == 0;
  plan.fail_at = in.ConsumeIntegralInRange(0, 3) == 0 ? in.ConsumeIntegralInRange(1, 4) : 0;
  plan.rows = in.ConsumeIntegralInRange(0, 2);
  const int values = in.ConsumeIntegralInRange(1, 3);
  for (int i = 0; i < values; ++i) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        plan.values.emplace_back();
        break;
      case 1:
        plan.values.emplace_back(ConsumeCode(in));
        break;
      default:
        plan.values.emplace_back(ConsumeText(in));
        break;
    }
  }
  return plan;
}

// A running report that keeps a compact trace of what the module asked for
// and checks the order of the listing as it goes:
//   - only the listing's sections are printed;
//   - an employee line (9) comes before the first dependent line (8 or 10),
//     but for an employee whose company and contract codes are both 0 (the
//     codes the listing starts from);
//   - progress counts the rows from 2 (after the first row) one by one, out
//     of the dataset's record count.
// After a run that raised nothing, every row was printed once unless the
// report asked to stop, in which case exactly the rows before the stop were.
class FuzzReport : public host::TrwReport {
 public:
  // The sort values of the current record, as the listing orders it.
  using SortKey = std::function<std::vector<host::Variant>()>;

  FuzzReport(host::DataSet* dataset, int row_id_field, int stop_at)
      : row_id_field_(row_id_field), stop_at_(stop_at) {
    SetMainDataSet(dataset);
    GetParams().SetOnSetValues([this](std::string_view name, std::string_view text) {
      trace_ += "P" + std::string(name) + "=" + std::to_string(Hash(text)) + ";";
    });
  }

  // Checks, from now on, that dependent lines come in the order of `key`.
  void CheckOrder(SortKey key) { sort_key_ = std::move(key); }

  void Reset() {
    previous_key_.clear();
    trace_.clear();
    dependent_lines_ = 0;
    employee_line_ = false;
    last_progress_ = 1;
    total_ = -1;
    stopped_ = false;
  }

  void RepPrintSection(int section) override {
    if (section != 8 && section != 9 && section != 10 && section != 12 && section != 13) {
      Fail("the module printed a section the listing does not have");
    }
    trace_ += "S" + std::to_string(section) + "@" + CurrentRow();
    if (section == 13) trace_ += "=" + std::to_string(Hash(GetParams().GetValues("pCabecalho")));
    trace_ += ";";
    if (section == 9) employee_line_ = true;
    if (section == 8 || section == 10) {
      if (!employee_line_ && !FirstEmployeeIsZero()) {
        Fail("a dependent line came before any employee line");
      }
      ++dependent_lines_;
      if (sort_key_) CheckSorted();
    }
  }
  bool CSLShowProgress(int current, int total) override {
    trace_ += "G" + std::to_string(current) + "/" + std::to_string(total) + ";";
    if (current != last_progress_ + 1) Fail("progress skipped or repeated a row");
    if (total_ >= 0 && total != total_) Fail("the progress total changed");
    if (total != MainDataSet().RecordCount()) Fail("the progress total is not the record count");
    last_progress_ = current;
    total_ = total;
    stopped_ = current == stop_at_;
    return stopped_;
  }
  void SetCSLIsPageEnd(bool page_end) override { trace_ += page_end ? "E1;" : "E0;"; }
  void SetPageNo(int page) override { trace_ += "N" + std::to_string(page) + ";"; }
  std::string SetObjectCaption(std::string_view object, std::string_view caption) override {
    trace_ += "O" + std::string(object) + "=" + std::to_string(Hash(caption)) + ";";
    return std::string(caption);
  }

  // Checks what a run that raised nothing printed.
  void CheckCompleted() {
    if (total_ < 0) {
      // Progress follows every row printed.
      if (dependent_lines_ > 0) Fail("rows printed without progress");
      return;
    }
    const long expected = stopped_ ? last_progress_ - 1 : total_;
    if (dependent_lines_ != expected) Fail("the listing lost or repeated a row");
  }

  const std::string& Trace() const { return trace_; }

 private:
  static std::uint64_t Hash(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return h;
  }

  void CheckSorted() {
    std::vector<host::Variant> key = sort_key_();
    for (std::size_t c = 0; c < key.size() && c < previous_key_.size(); ++c) {
      const int order = host::CompareCells(previous_key_[c], key[c]);
      if (order < 0) break;
      if (order > 0) Fail("the listing is out of order");
    }
    previous_key_ = std::move(key);
  }

  bool FirstEmployeeIsZero() const {
    const host::DataSet& data = MainDataSet();
    return data.FieldByName("CodigoFuncContr").AsLargeInt() == 0 &&
           data.FieldByName("CodigoEmpresa").AsLargeInt() == 0;
  }

  std::string CurrentRow() const {
    const host::Field& id = MainDataSet().Fields(row_id_field_);
    return id.IsNull() ? "-" : std::to_string(id.AsLargeInt());
  }

  int row_id_field_;
  int stop_at_;
  std::string trace_;
  long dependent_lines_ = 0;
  bool employee_line_ = false;
  int last_progress_ = 1;
  int total_ = -1;
  bool stopped_ = false;
  SortKey sort_key_;
  std::vector<host::Variant> previous_key_;
};

// Codes equal as the listing's locate takes them: numbers by value, a NaN
// equal to itself.
bool SameCodes(const std::vector<host::Variant>& a, const std::vector<host::Variant>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool nan_a = a[i].IsNumeric() && std::isnan(a[i].NumberValue());
    const bool nan_b = b[i].IsNumeric() && std::isnan(b[i].NumberValue());
    if (nan_a || nan_b ? !(nan_a && nan_b) : !(a[i] == b[i])) return false;
  }
  return true;
}

// The listing's sort values of the current record, built as its row table
// builds them (report/row_table.h), or an empty function when the order
// cannot be checked: a sort field is missing, or two records share the codes
// by which the listing finds a row's record again (it then prints the first
// of them for both rows).
FuzzReport::SortKey ListingOrder(host::MemDataSet& data, const host::TpqPowerParam& params) {
  const report::ReportSettings settings = report::ReadReportSettings(params);
  std::vector<const host::Field*> columns;
  for (const char* name : {"CodigoEmpresa", "CodigoEstab", "ClassifOrgan", "NomeFunc", "NomeDepend",
                           "CodigoFuncContr", "CodigoDepend"}) {
    columns.push_back(data.FindField(name));
    if (columns.back() == nullptr) return {};
  }
  const host::Field& company = *columns[0];
  const host::Field& contract = *columns[5];
  const host::Field& dependent = *columns[6];
  std::vector<std::vector<host::Variant>> codes;
  for (data.First(); !data.Eof(); data.Next()) {
    std::vector<host::Variant> key = {company.AsVariant(), contract.AsVariant(),
                                      dependent.AsVariant()};
    for (const auto& other : codes) {
      if (SameCodes(other, key)) return {};
    }
    codes.push_back(std::move(key));
  }
  data.First();
  return [=]() {
    std::vector<host::Variant> key{columns[0]->AsVariant()};
    if (settings.BreakDepth >= 4) key.push_back(columns[1]->AsVariant());
    if (settings.BreakDepth >= 5) {
      key.push_back(
          settings.OrgLevelCount != 0
              ? host::Variant(host::PontoIdenta(columns[2]->AsString(),
                                                static_cast<std::int8_t>(settings.OrgLevelCount)))
              : columns[2]->AsVariant());
    }
    if (settings.OrderByName) {
      key.push_back(host::UpperCase(host::LimparAcentuacao(columns[3]->AsString())));
      key.push_back(columns[4]->AsVariant());
    }
    key.push_back(columns[5]->AsVariant());
    key.push_back(columns[6]->AsVariant());
    return key;
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ModuleExports module = LoadModule();
  const host::ImprimirFunction imprimir = module.imprimir;
  host::SetShortDateFormat("dd/mm/yyyy");
  FuzzedDataProvider in(data, size);

  const LookupPlan plan = ConsumeLookupPlan(in);
  const int stop_at = MORVALDE_FUZZ_STOP ? in.ConsumeIntegralInRange(-1, 66) : -1000;
  const bool no_main_dataset = in.ConsumeIntegralInRange(0, 63) == 0;
  const bool twice = in.ConsumeIntegralInRange(0, 3) == 0;
  int row_id_field = 0;
  std::unique_ptr<host::MemDataSet> main_data = ConsumeMainData(in, row_id_field);
  FuzzReport report(no_main_dataset ? nullptr : main_data.get(), row_id_field, stop_at);
  ConsumeParams(in, report.GetParams());

  if (!no_main_dataset) {
    report.CheckOrder(ListingOrder(*main_data, report.GetParams()));
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      // The dialog runs before printing, on the same parameters.
      CheckAgeDialog(in, *module.class_dll(), report);
    }
  }

  testing_support::MemQueryService queries;
  int runs = 0;
  if (plan.service != LookupPlan::Service::kUnknownQuery) {
    queries.Define(
        "CalculoEvento19", {{plan.misnamed ? "Descricao" : "DescrOrgan", plan.kind}},
        [&](const host::TParams* params) -> std::vector<std::vector<host::Variant>> {
          if (params == nullptr || params->Count() != 3) Fail("the lookup lost its parameters");
          if (++runs == plan.fail_at) throw host::EDatabaseError("lookup failed");
          std::vector<std::vector<host::Variant>> rows;
          for (int r = 0; r < plan.rows; ++r) {
            rows.push_back({plan.values[static_cast<std::size_t>(runs + r) % plan.values.size()]});
          }
          return rows;
        });
  }

  // Runs the module once; the trace, and the message of what it raised.
  auto print = [&]() -> std::string {
    runs = 0;
    report.Reset();
    host::QueryService* previous =
        host::SetQueryService(plan.service == LookupPlan::Service::kNone ? nullptr : &queries);
    std::string raised;
    try {
      imprimir(&report);
      report.CheckCompleted();
    } catch (const host::Exception& e) {
      raised = "raised " + e.Message();
    }
    host::SetQueryService(previous);
    if (queries.OpenDataSets() != 0) Fail("the module kept its stored query open");
    if (main_data->Filtered() || main_data->OnFilterRecord()) {
      Fail("the module left its record filter on the main dataset");
    }
    return report.Trace() + raised;
  };

  const std::string first = print();
  // The same report printed again prints the same: the module keeps nothing
  // from one printing to the next, and its clean-up restores the dataset.
  if (twice && print() != first) {
    std::fprintf(stderr, "first printing:\n%.2000s\nsecond printing:\n%.2000s\n", first.c_str(),
                 report.Trace().c_str());
    Fail("printing the same report twice gave different listings");
  }
  return 0;
}
