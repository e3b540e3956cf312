// rwdemo: writes the demo database the dependents report runs over.
//
//   rwdemo OUTPUT.db [--dependents N] [--seed S] [--denormalized]
//
// The same arguments give the same file, byte for byte, with the same SQLite
// library: every value comes from the generator's own splitmix64 stream,
// never from the standard library's distributions, whose results differ from
// one implementation to the next. The database is written to a temporary
// file beside OUTPUT and renamed over it at the end, so a run that fails
// leaves OUTPUT as it was and no temporary file behind.
//
// Normalized form (the default), every table keyed by its primary key:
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
// With --denormalized the file holds instead the single table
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
//
// Exit status: 0 written; 1 failure, one line on stderr; 2 bad arguments,
// the usage on stderr.
#ifndef RUNNER_DEMO_DEMO_GENERATOR_H_
#define RUNNER_DEMO_DEMO_GENERATOR_H_

#include <algorithm>
#include <array>
#include <cstdint>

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

}  // namespace demo

#endif  // RUNNER_DEMO_DEMO_GENERATOR_H_
