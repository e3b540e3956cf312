// Which dependents the listing keeps.
//
// A dependent is listed when its age in completed years on the issue date
// lies between FIdadeIni and FIdadeFin (both included; with FIdadeIni above
// FIdadeFin only those aged exactly FIdadeFin), unless the family-allowance
// (SF) or the income-tax (IR) rule selected by "pSomenteSF" and "pSomenteIR"
// drops it:
//
//   "pSomenteSF" 1  drop family-allowance relatives (1, 11, 13, 15) younger
//                   than "IdadeLimSalFam"
//   "pSomenteSF" 2  drop other relatives older than "IdadeLimSalFam"
//   "pSomenteIR" 1  drop those who are not IR dependents
//   "pSomenteIR" 2  drop IR dependents
//   any other integer: no rule
//
// A record is an IR dependent when its IR age (on the issue date, or on the
// first day of the issue year when "FormaControleIR" is 2) is at most
// "IdadeLimIR" and the issue date does not lie strictly inside the range
// "DataInicialDependPerIR".."DataFinalDependPerIR".
#ifndef REPORT_ELIGIBILITY_FILTER_H_
#define REPORT_ELIGIBILITY_FILTER_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "host/date_time.h"

namespace host {
class DataSet;
class Field;
class TpqPowerParam;
}  // namespace host

namespace report {

// The age window selects the dependents aged FIdadeIni to FIdadeFin
// completed years on the issue date (only those aged FIdadeFin when
// FIdadeIni is above it); it is worked out with year arithmetic on the
// issue date rather than by comparing ages, because that arithmetic fails
// with a conversion error when a limit falls outside the valid dates, and
// the report must fail that way, at the record that first needs the limit.
//
// The limits depend on the issue date and the two ages alone: a window is
// built once per printing, and each limit is worked out on its first need
// and kept, so a million dependents cost one set of date computations, with
// the same results and the same failures as working them out each time.
//
// The dataset may run the filter for several records at once on worker
// threads: Contains may be called from several threads together, each
// limit being worked out once under a lock and read freely afterwards.
class AgeWindow {
 public:
  AgeWindow(host::TDateTime issue, std::int32_t initial, std::int32_t final_age)
      : FDataEmissao(issue), FIdadeIni(initial), FIdadeFin(final_age) {}
  AgeWindow(const AgeWindow&) = delete;
  AgeWindow& operator=(const AgeWindow&) = delete;

  host::TDateTime IssueDate() const { return FDataEmissao; }

  // True when `birth` lies in the window. EConvertError when a limit the
  // test needs falls outside the valid dates.
  bool Contains(host::TDateTime birth);

 private:
  // A value worked out on its first need and kept. A computation that
  // raises keeps nothing: the next need works it out again, and fails the
  // same way.
  template <typename T>
  class Limit {
   public:
    template <typename Compute>
    T Get(Compute compute) {
      if (ready_.load(std::memory_order_acquire)) return value_;
      std::lock_guard<std::mutex> lock(mutex_);
      if (!ready_.load(std::memory_order_relaxed)) {
        value_ = compute();
        ready_.store(true, std::memory_order_release);
      }
      return value_;
    }

   private:
    std::atomic<bool> ready_{false};
    std::mutex mutex_;
    T value_{};
  };

  host::TDateTime FDataEmissao;
  std::int32_t FIdadeIni;
  std::int32_t FIdadeFin;
  Limit<host::TDateTime> LimiteFin;
  Limit<host::TDateTime> InicioAno;
  Limit<host::TDateTime> P;
  Limit<int> YearOfP;
  Limit<host::TDateTime> LimiteIni;
};

// The filter's fields of one dataset, each looked up by name the first
// time a rule reads it (so a missing field fails at the same step as a
// lookup on every record would) and kept for the records that follow. As
// the window, it may be used from several threads at once: a field looked
// up twice at the same time is the same field.
class FilterFields {
 public:
  enum class Name {
    kDataInicialDependPerIR,
    kDataFinalDependPerIR,
    kDataNasc,
    kParentesco,
    kIdadeLimSalFam,
    kFormaControleIR,
    kIdadeLimIR,
  };
  // The field `name` of `dataset`; another dataset than the last one
  // starts afresh. EDatabaseError when the dataset has no such field.
  const host::Field& Get(host::DataSet& dataset, Name name);

 private:
  std::atomic<const host::DataSet*> dataset_{nullptr};
  std::array<std::atomic<const host::Field*>, 7> fields_{};
};

// The age window alone: true when `birth` lies in the window of the issue
// date `issue` for ages `initial`..`final_age`. EConvertError when the
// window's dates fall outside the valid dates.
bool InAgeWindow(host::TDateTime birth, host::TDateTime issue, std::int32_t initial,
                 std::int32_t final_age);

// The record filter for the current record of `dataset`: sets `accept` to
// false for a record the listing drops and otherwise leaves it alone.
// Fields are read by name where a rule needs them, so a dataset lacking
// "Parentesco" or "IdadeLimSalFam" works without an SF rule and one lacking
// "IdadeLimIR" without an IR rule. The two mode parameters are converted
// strictly at every call: EConvertError when one is not an integer
// ("pSomenteIR" only when the SF rule got past); EDatabaseError for a
// missing field.
void FilterDependent(host::DataSet& dataset, const host::TpqPowerParam& params,
                     host::TDateTime FDataEmissao, std::int32_t FIdadeIni, std::int32_t FIdadeFin,
                     bool& Accept);
// The same, with the window of FDataEmissao, FIdadeIni and FIdadeFin and
// the dataset's fields kept from one record to the next.
void FilterDependent(host::DataSet& dataset, const host::TpqPowerParam& params, AgeWindow& window,
                     FilterFields& fields, bool& Accept);

}  // namespace report

#endif  // REPORT_ELIGIBILITY_FILTER_H_
