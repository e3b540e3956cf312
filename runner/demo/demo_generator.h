// The demo data the dependents report runs over: companies with their
// establishments and org charts, employees and their dependents, generated
// from a seed and handed row by row to a DemoWriter (sqlite_demo_writer.h,
// postgres_demo_writer.h; rwdemo, main.cc, picks one).
//
// The same options give the same rows in the same order: every value comes
// from the generator's own splitmix64 stream, never from the standard
// library's distributions, whose results differ from one implementation to
// the next.
//
// The writers store the rows in a normalized form (the default) (the default), every table keyed by
// its primary key:
//
//   Empresa(CodigoEmpresa INTEGER, NomeEmpresa TEXT)
//   Estabelecimento(CodigoEmpresa INTEGER, CodigoEstab INTEGER, NomeEstab TEXT)
//   Organograma(CodigoEmpresa INTEGER, ClassifOrgan TEXT, DescrOrgan TEXT)
//   Funcionario(CodigoEmpresa INTEGER, CodigoFuncContr INTEGER, NomeFunc TEXT,
//               CodigoEstab INTEGER, ClassifOrgan TEXT)
//   Dependente(CodigoEmpresa INTEGER, CodigoFuncContr INTEGER,
//              CodigoDepend INTEGER, NomeDepend TEXT, DataNasc DATE,
//              Parentesco INTEGER, Sexo TEXT, IdadeLimSalFam INTEGER,
//              FormaControleIR INTEGER, IdadeLimIR INTEGER,
//              DataInicialDependPerIR DATE, DataFinalDependPerIR DATE)
//
// The org chart belongs to the company: every establishment of a company
// shares it. Its classifications have three levels, "1", "1.01", "1.01.001",
// and every level has its own row with a description. An employee works in
// one establishment of its company and one level-3 unit of its org chart.
// Dates are ISO 8601 texts 'YYYY-MM-DD'; the income-tax range dates are NULL
// for most dependents.
//
// or, in SQLite with --denormalized, the single table
// kDenormalizedTable: one row per dependent with the eighteen columns of the
// report's main query (runner/bundled_report/queries/Dependentes.sql), in its order
// and with its declared types, and no index. It serves as the yardstick of
// the data's own size.
//
// Content, for N dependents:
//   - CompanyCount(N) companies, each with two to four establishments
//     (establishment 1 is the head office);
//   - EmployeeCount(N) employees spread over the companies, every company
//     having some; contract codes restart at 1 in every company, so the same
//     code occurs in several companies;
//   - exactly N dependents, zero to a handful per employee, numbered 1, 2,
//     3... within the employee;
//   - names in Portuguese, with accents, mostly in title case and some in
//     upper or lower case, 15 to 40 characters;
//   - birth dates from kFirstBirthDate to kLastBirthDate, relationship codes
//     among kRelationshipCodes, sex "M" or "F".
#ifndef RUNNER_DEMO_DEMO_GENERATOR_H_
#define RUNNER_DEMO_DEMO_GENERATOR_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

inline constexpr std::uint64_t kDefaultDependents = 600;
inline constexpr std::uint64_t kDefaultSeed = 20261231;
// Far beyond any benchmark; keeps the arithmetic of the sizes in range.
inline constexpr std::uint64_t kMaxDependents = 100'000'000;

inline constexpr const char* kDenormalizedTable = "Dependentes";

inline constexpr const char* kFirstBirthDate = "1997-01-01";
inline constexpr const char* kLastBirthDate = "2026-12-31";

// Relatives whose age counts for the family allowance.
inline constexpr std::array<int, 4> kFamilyAllowanceCodes = {1, 11, 13, 15};
// Every relationship code the generator writes.
inline constexpr std::array<int, 8> kRelationshipCodes = {1, 2, 3, 4, 11, 12, 13, 15};

// Three companies up to a quarter of a million dependents, then one more per
// quarter million, nine at most.
constexpr std::uint64_t CompanyCount(std::uint64_t dependents) {
  return std::min<std::uint64_t>(3 + dependents / 250'000, 9);
}

// Half as many employees as dependents, rounded up, but never fewer than two
// per company, so that even a tiny file has a contract code in two companies.
constexpr std::uint64_t EmployeeCount(std::uint64_t dependents) {
  return std::max<std::uint64_t>((dependents + 1) / 2, 2 * CompanyCount(dependents));
}

// A date as an ISO 8601 text, "YYYY-MM-DD".
struct IsoDate {
  char text[11];
  std::string_view View() const { return {text, 10}; }
};

struct OrgUnit {
  std::string classification;
  std::string description;
};

struct Company {
  std::int64_t code = 0;
  std::string name;
  std::vector<std::string> establishments;  // establishment i + 1
  std::vector<OrgUnit> org_chart;           // every level, in classification order
  std::vector<std::size_t> leaves;          // the level-3 units, indexes into org_chart
  std::uint64_t employees = 0;
};

struct Employee {
  std::int64_t contract = 0;
  std::string name;
  std::int64_t establishment = 0;
  const OrgUnit* unit = nullptr;
};

struct Dependent {
  std::int64_t code = 0;
  std::string name;
  IsoDate birth{};
  std::int64_t relationship = 0;
  char sex = 'M';
  std::int64_t family_allowance_age = 14;
  std::int64_t tax_control = 1;
  std::int64_t tax_age = 21;
  std::optional<IsoDate> tax_from;
  std::optional<IsoDate> tax_to;
};

// How many dependents the next employee gets: about the average still owed
// (remaining / employees left), give or take two, never more than can still
// be placed and never so few that the rest cannot be. Tracking the average

// Where the generated rows go, in this order: each company (with its
// establishments and org chart), then each of its employees, each followed
// by the employee's dependents. What a writer is handed lives until its
// company's rows are done.
class DemoWriter {
 public:
  virtual ~DemoWriter() = default;
  virtual void AddCompany(const Company& company) = 0;
  virtual void AddEmployee(const Company& company, const Employee& employee) = 0;
  virtual void AddDependent(const Company& company, const Employee& employee,
                            const Dependent& dependent) = 0;
};

struct GeneratorOptions {
  std::uint64_t dependents = kDefaultDependents;  // at most kMaxDependents
  std::uint64_t seed = kDefaultSeed;
};

struct Totals {
  std::uint64_t companies = 0;
  std::uint64_t employees = 0;
  std::uint64_t dependents = 0;
};

// Generates the demo data of `options` into `writer`; raises what the writer
// raises.
Totals Generate(const GeneratorOptions& options, DemoWriter& writer);

}  // namespace demo

#endif  // RUNNER_DEMO_DEMO_GENERATOR_H_
