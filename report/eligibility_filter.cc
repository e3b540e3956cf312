/*
 * Decides whether a dependent's record stays in the listing, by combining two mode-driven
 * exclusion rules with a birth-date window. FilterDependent reads the record through FilterFields,
 * works out both rules, then asks AgeWindow::Contains about the birth date. Window limits and
 * field pointers are filled in on first need and reused while the caller passes the same objects.
 * A call can turn Accept to false but never back to true.
 */
#include "report/eligibility_filter.h"

#include <algorithm>
#include <limits>

#include "host/dataset.h"
#include "host/power_param.h"
#include "host/text.h"

namespace report {

namespace {

// -n years as an interval count; beyond the int range the date would be out
// of range anyway, which TimeStampAdd reports.
int YearsBack(std::int64_t years) {
  // Negating in 64 bits lets an age of -2147483648 become 2147483648 and clamp to 2147483647
  // instead of overflowing.
  return static_cast<int>(std::clamp<std::int64_t>(-years, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

bool IsFamilyAllowanceRelative(std::int32_t parentesco) {
  return parentesco == 1 || parentesco == 11 || parentesco == 13 || parentesco == 15;
}

}  // namespace

bool AgeWindow::Contains(host::TDateTime B) {
  using host::kIntervalYear;
  // What a kept limit computes must never depend on B, because the first record's result serves
  // the later ones.
  const host::TDateTime limite_fin = LimiteFin.Get(
      [&] { return host::TimeStampAdd(kIntervalYear, YearsBack(FIdadeFin), FDataEmissao); });
  const host::TDateTime inicio_ano =
      InicioAno.Get([&] { return host::DateOf(host::StartOfTheYear(limite_fin)); });
  // With an issue date of 15 June 2024 and a final age of 21, this range is 1 January to 15 June
  // 2003. Those born from 16 June to 31 December 2002 are also 21 and pass by the year test below.
  bool NaFaixa = host::InRange(B, inicio_ano, limite_fin);
  if (!NaFaixa) {
    // The day FIdadeFin + 1 years before the issue date. Taking it as one
    // year before LimiteFin would go wrong on an issue date of 29 February
    // whose LimiteFin was moved back to 28 February: a dependent born on
    // 29 February FIdadeFin + 1 years earlier would pass.
    const host::TDateTime p = P.Get([&] {
      return host::TimeStampAdd(kIntervalYear, YearsBack(std::int64_t{FIdadeFin} + 1),
                                FDataEmissao);
    });
    if (B <= p) {
      NaFaixa = false;
    } else {
      NaFaixa = host::YearOf(B) == YearOfP.Get([&] { return host::YearOf(p); });
    }
  }
  // Needed even when B has already passed, so a limit outside the valid dates still raises.
  const host::TDateTime limite_ini = LimiteIni.Get(
      [&] { return host::TimeStampAdd(kIntervalYear, YearsBack(FIdadeIni), FDataEmissao); });
  // Adds the younger ages. An initial age above the final one puts limite_ini in an earlier year
  // than inicio_ano, which leaves this range empty.
  if (!NaFaixa) NaFaixa = host::InRange(B, inicio_ano, limite_ini);
  return NaFaixa;
}

bool InAgeWindow(host::TDateTime B, host::TDateTime FDataEmissao, std::int32_t FIdadeIni,
                 std::int32_t FIdadeFin) {
  return AgeWindow(FDataEmissao, FIdadeIni, FIdadeFin).Contains(B);
}

void FilterDependent(host::DataSet& dataset, const host::TpqPowerParam& params,
                     host::TDateTime FDataEmissao, std::int32_t FIdadeIni, std::int32_t FIdadeFin,
                     bool& Accept) {
  AgeWindow window(FDataEmissao, FIdadeIni, FIdadeFin);
  FilterFields fields;
  FilterDependent(dataset, params, window, fields, Accept);
}

const host::Field& FilterFields::Get(host::DataSet& dataset, Name name) {
  // Another dataset starts afresh; the threads of one filtering all see
  // one dataset, so this happens between filterings only.
  if (&dataset != dataset_.load(std::memory_order_acquire)) {
    // Entries are cleared before the new dataset is published, so a thread that sees the new
    // pointer cannot pick up the previous dataset's fields.
    for (auto& field : fields_) field.store(nullptr, std::memory_order_relaxed);
    dataset_.store(&dataset, std::memory_order_release);
  }
  std::atomic<const host::Field*>& kept = fields_[static_cast<std::size_t>(name)];
  const host::Field* field = kept.load(std::memory_order_acquire);
  if (field == nullptr) {
    // Indexed by Name, so the order must match the enumerators.
    static constexpr const char* kNames[] = {
        "DataInicialDependPerIR", "DataFinalDependPerIR", "DataNasc",  "Parentesco",
        "IdadeLimSalFam",         "FormaControleIR",      "IdadeLimIR"};
    field = &dataset.FieldByName(kNames[static_cast<std::size_t>(name)]);
    kept.store(field, std::memory_order_release);
  }
  return *field;
}

void FilterDependent(host::DataSet& dataset, const host::TpqPowerParam& params, AgeWindow& window,
                     FilterFields& fields, bool& Accept) {
  using host::kIntervalYear;
  using Name = FilterFields::Name;
  auto Read = [&](Name name) -> const host::Field& { return fields.Get(dataset, name); };
  const host::TDateTime FDataEmissao = window.IssueDate();
  bool ParentescoSF = false;
  bool IdadeSF = false;
  bool ExcluiIR = false;

  host::TDateTime IniIR = Read(Name::kDataInicialDependPerIR).AsDateTime();
  host::TDateTime FimIR = Read(Name::kDataFinalDependPerIR).AsDateTime();
  host::TDateTime B = Read(Name::kDataNasc).AsDateTime();
  int Idade = host::TimeStampDiff(kIntervalYear, B, FDataEmissao);

  // Both age comparisons are strict: with a limit of 14, mode 1 can drop age 13 and mode 2 age 15,
  // while 14 survives either.
  switch (host::StrToInt(params.GetValues("pSomenteSF"))) {
    case 1:
      ParentescoSF = IsFamilyAllowanceRelative(Read(Name::kParentesco).AsInteger());
      IdadeSF = Idade < Read(Name::kIdadeLimSalFam).AsInteger();
      break;
    case 2:
      ParentescoSF = !IsFamilyAllowanceRelative(Read(Name::kParentesco).AsInteger());
      IdadeSF = Idade > Read(Name::kIdadeLimSalFam).AsInteger();
      break;
    default:
      break;
  }

  // Someone born on 10 March 2002 is 22 on 15 June 2024 but 21 on 1 January, so a limit of 21
  // admits them only under control form 2.
  if (Read(Name::kFormaControleIR).AsInteger() == 2) {
    Idade = host::TimeStampDiff(kIntervalYear, B, host::StartOfTheYear(FDataEmissao));
  } else {
    Idade = host::TimeStampDiff(kIntervalYear, B, FDataEmissao);
  }

  auto DependenteIR = [&]() -> bool {
    if (Idade > Read(Name::kIdadeLimIR).AsInteger()) return false;
    if (IniIR >= FDataEmissao) return true;
    if (FimIR <= FDataEmissao) return true;
    return false;
  };
  switch (host::StrToInt(params.GetValues("pSomenteIR"))) {
    case 1:
      ExcluiIR = !DependenteIR();
      break;
    case 2:
      ExcluiIR = DependenteIR();
      break;
    default:
      break;
  }

  bool Rejeita = (ParentescoSF && IdadeSF) || ExcluiIR;
  // Evaluated even for a record already rejected, so date conversion errors do not depend on the
  // rules' outcome.
  bool NaFaixa = window.Contains(B);
  if (!NaFaixa || Rejeita) Accept = false;
}

}  // namespace report
