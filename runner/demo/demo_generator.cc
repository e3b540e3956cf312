// The demo data generator: see demo_generator.h.
#include "runner/demo/demo_generator.h"

#include <charconv>
#include <chrono>
#include <utility>

#include "host/text.h"

namespace demo {
namespace {

// ---------------------------------------------------------------------------
// Randomness

// splitmix64: tiny, fast and fully specified, so a seed means the same data
// on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, n), n > 0. The modulo bias, below n / 2^64, is far below
  // anything a demo could show.
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }

  std::int64_t Between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(Below(static_cast<std::uint64_t>(high - low + 1)));
  }

  bool Percent(unsigned p) { return Below(100) < p; }

  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[Below(N)];
  }

 private:
  std::uint64_t state_;
};

// Picks one of several values with integer weights.
template <std::size_t N>
int Weighted(Random& random, const std::array<std::pair<int, unsigned>, N>& table) {
  unsigned total = 0;
  for (const auto& entry : table) total += entry.second;
  std::uint64_t roll = random.Below(total);
  for (const auto& entry : table) {
    if (roll < entry.second) return entry.first;
    roll -= entry.second;
  }
  return table.back().first;
}

// k distinct indexes of [0, n), in the order drawn.
std::vector<std::size_t> Sample(Random& random, std::size_t n, std::size_t k) {
  std::vector<std::size_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = i;
  for (std::size_t i = 0; i < k; ++i) {
    std::size_t j = i + random.Below(n - i);
    std::swap(all[i], all[j]);
  }
  all.resize(k);
  return all;
}

// ---------------------------------------------------------------------------
// Names

using Names = std::array<std::string_view, 40>;

constexpr Names kMaleNames = {
    "João",      "José",    "Antônio",  "Francisco", "Carlos",  "Paulo",   "Pedro",    "Lucas",
    "Luiz",      "Marcos",  "Luís",     "Gabriel",   "Rafael",  "Daniel",  "Marcelo",  "Bruno",
    "Eduardo",   "Felipe",  "Raimundo", "Rodrigo",   "Sérgio",  "Fábio",   "Márcio",   "Otávio",
    "Vinícius",  "Caio",    "Átila",    "Ênio",      "Gonçalo", "Joaquim", "Henrique", "Estêvão",
    "Sebastião", "Anselmo", "Valdir",   "Jônatas",   "Cláudio", "Rogério", "Inácio",   "Túlio"};

constexpr Names kFemaleNames = {
    "Maria",     "Ana",       "Francisca", "Antônia", "Adriana", "Juliana", "Márcia",  "Fernanda",
    "Patrícia",  "Aline",     "Sandra",    "Camila",  "Amanda",  "Bruna",   "Jéssica", "Letícia",
    "Júlia",     "Luciana",   "Vanessa",   "Mariana", "Érica",   "Bárbara", "Cecília", "Lúcia",
    "Mônica",    "Conceição", "Inês",      "Iara",    "Tânia",   "Valéria", "Gisele",  "Débora",
    "Rosângela", "Célia",     "Sônia",     "Açucena", "Heloísa", "Lívia",   "Simone",  "Vitória"};

// Compound first names, taken now and then instead of a single one.
constexpr std::array<std::string_view, 8> kMaleCompounds = {
    "José Carlos", "João Pedro",  "Luiz Antônio",  "Carlos Eduardo",
    "João Vítor",  "Paulo César", "Marco Aurélio", "Antônio Márcio"};
constexpr std::array<std::string_view, 8> kFemaleCompounds = {
    "Maria de Fátima", "Maria da Conceição", "Ana Paula",    "Maria José",
    "Ana Lúcia",       "Maria Aparecida",    "Ana Carolina", "Maria das Graças"};

struct Surname {
  std::string_view name;
  std::string_view particle;  // the "da" of "da Silva", empty when none fits
};

constexpr std::array<Surname, 48> kSurnames = {{
    {"Silva", "da"},   {"Santos", "dos"},   {"Oliveira", "de"},   {"Souza", "de"},
    {"Rodrigues", ""}, {"Ferreira", ""},    {"Alves", ""},        {"Pereira", ""},
    {"Lima", "de"},    {"Gomes", ""},       {"Ribeiro", ""},      {"Carvalho", "de"},
    {"Araújo", "de"},  {"Gonçalves", ""},   {"Magalhães", ""},    {"Müller", ""},
    {"Schmitt", ""},   {"Conceição", "da"}, {"Simões", ""},       {"Assunção", "da"},
    {"Brandão", ""},   {"Falcão", ""},      {"Guimarães", ""},    {"Lourenço", ""},
    {"Romão", ""},     {"Damião", ""},      {"Antunes", ""},      {"Nóbrega", "da"},
    {"Cabral", ""},    {"Peçanha", ""},     {"Loureiro", ""},     {"Medeiros", ""},
    {"Câmara", "da"},  {"Mendonça", ""},    {"Vieira", ""},       {"Teixeira", ""},
    {"Barbosa", ""},   {"Tavares", ""},     {"Zanella", ""},      {"Bortolini", ""},
    {"Hoffmann", ""},  {"Koerich", ""},     {"Nascimento", "do"}, {"Rocha", "da"},
    {"Costa", "da"},   {"Anjos", "dos"},    {"Reis", "dos"},      {"Estevão", ""},
}};

constexpr std::size_t kMinNameLength = 15;
constexpr std::size_t kMaxNameLength = 40;

// A first name and one or two surnames, the last one `family` when given
// (children carry the employee's surname), all surnames different. Drawn
// again until the length fits.
std::string PersonName(Random& random, char sex, const Surname* family) {
  struct Part {
    const Surname* surname;
    bool particle;  // "da Silva" rather than "Silva"
  };
  auto part = [&](const Surname* surname) {
    return Part{surname, !surname->particle.empty() && random.Percent(40)};
  };
  auto render = [](std::string_view first, const std::vector<Part>& parts) {
    std::string name(first);
    for (const Part& p : parts) {
      name += ' ';
      if (p.particle) {
        name += p.surname->particle;
        name += ' ';
      }
      name += p.surname->name;
    }
    return name;
  };
  std::vector<Part> parts;
  for (;;) {
    bool compound = random.Percent(15);
    std::string_view first;
    if (sex == 'M') {
      first = compound ? random.Pick(kMaleCompounds) : random.Pick(kMaleNames);
    } else {
      first = compound ? random.Pick(kFemaleCompounds) : random.Pick(kFemaleNames);
    }
    const Surname* last = family != nullptr ? family : &random.Pick(kSurnames);
    parts.assign(1, part(last));
    // Another surname goes before the last one: usually, and always when
    // the name would be too short without it.
    bool two = random.Percent(60);
    std::string name = render(first, parts);
    if (two || host::CodePointCount(name) < kMinNameLength) {
      const Surname* other = &random.Pick(kSurnames);
      if (other == last) continue;
      parts.insert(parts.begin(), part(other));
      name = render(first, parts);
    }
    std::size_t length = host::CodePointCount(name);
    if (length < kMinNameLength || length > kMaxNameLength) continue;
    // Names typed in over the years: mostly title case, some in capitals,
    // a few all in lower case.
    unsigned style = static_cast<unsigned>(random.Below(100));
    if (style < 12) {
      name = host::LetterUpperCase(name);
    } else if (style < 18) {
      name = host::LetterLowerCase(name);
    }
    return name;
  }
}

// ---------------------------------------------------------------------------
// Dates

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Digit by digit: the years drawn all have four digits.
IsoDate Iso(sys_days day) {
  year_month_day ymd{day};
  auto put = [](char* at, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
  };
  IsoDate date{};
  put(date.text, static_cast<unsigned>(static_cast<int>(ymd.year())), 4);
  date.text[4] = '-';
  put(date.text + 5, static_cast<unsigned>(ymd.month()), 2);
  date.text[7] = '-';
  put(date.text + 8, static_cast<unsigned>(ymd.day()), 2);
  return date;
}

sys_days ParseIso(std::string_view text) {
  int y = 0;
  unsigned m = 0;
  unsigned d = 0;
  std::from_chars(text.data(), text.data() + 4, y);
  std::from_chars(text.data() + 5, text.data() + 7, m);
  std::from_chars(text.data() + 8, text.data() + 10, d);
  return sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
}

sys_days RandomDay(Random& random, sys_days first, sys_days last) {
  return first + days{random.Between(0, (last - first).count())};
}

// ---------------------------------------------------------------------------
// The group's structure

constexpr std::array<std::string_view, 9> kCompanyNames = {
    "Metalúrgica Araçá Ltda",
    "Transportadora Serra Dourada S.A.",
    "Cooperativa Agroindustrial Vale Verde",
    "Têxtil Ribeirão das Pedras Ltda",
    "Cerâmica Morro do Tucano Ltda",
    "Laticínios Campo Alegre S.A.",
    "Móveis Pinhal Novo Ltda",
    "Construtora Horizonte Azul S.A.",
    "Plásticos Guaíra Indústria e Comércio Ltda"};

constexpr std::array<std::string_view, 16> kBranchCities = {
    "Joinville",      "Blumenau", "Chapecó",    "Criciúma",      "Lages",    "Itajaí",
    "Jaraguá do Sul", "São José", "Maringá",    "Cascavel",      "Londrina", "Passo Fundo",
    "Caxias do Sul",  "Pelotas",  "Uberlândia", "Ribeirão Preto"};

constexpr std::array<std::string_view, 6> kDirectorates = {
    "Diretoria Administrativa", "Diretoria Industrial",   "Diretoria Comercial",
    "Diretoria Financeira",     "Diretoria de Operações", "Diretoria de Logística"};

constexpr std::array<std::string_view, 16> kManagements = {
    "Gerência de Recursos Humanos", "Gerência de Contabilidade",
    "Gerência de Produção",         "Gerência de Manutenção",
    "Gerência de Vendas",           "Gerência de Compras",
    "Gerência de Qualidade",        "Gerência de Tecnologia da Informação",
    "Gerência de Expedição",        "Gerência Jurídica",
    "Gerência de Engenharia",       "Gerência de Marketing",
    "Gerência de Logística",        "Gerência Financeira",
    "Gerência de Planejamento",     "Gerência de Atendimento"};

constexpr std::array<std::string_view, 20> kSections = {"Setor de Folha de Pagamento",
                                                        "Setor de Recrutamento",
                                                        "Setor de Usinagem",
                                                        "Setor de Montagem",
                                                        "Setor de Pintura",
                                                        "Setor de Almoxarifado",
                                                        "Setor de Faturamento",
                                                        "Setor de Cobrança",
                                                        "Setor de Tesouraria",
                                                        "Setor de Suporte Técnico",
                                                        "Setor de Segurança do Trabalho",
                                                        "Setor de Portaria",
                                                        "Setor de Conservação e Limpeza",
                                                        "Setor de Atendimento ao Cliente",
                                                        "Setor de Laboratório",
                                                        "Setor de Embalagem",
                                                        "Setor de Frota",
                                                        "Setor de Projetos",
                                                        "Setor de Inspeção",
                                                        "Setor de Televendas"};

// n zero-padded to `width` digits: "01", "001".
std::string Padded(std::size_t n, std::size_t width) {
  std::string digits = std::to_string(n);
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

template <std::size_t N>
std::vector<std::string_view> Choose(Random& random, const std::array<std::string_view, N>& pool,
                                     std::size_t k) {
  std::vector<std::string_view> chosen;
  for (std::size_t i : Sample(random, N, k)) chosen.push_back(pool[i]);
  return chosen;
}

// Two to four directorates of two to four managements of two to four
// sections. A management appears once per company; a section kind (say,
// the stockroom) may recur under several managements.
void BuildOrgChart(Random& random, Company& company) {
  std::size_t directorates = static_cast<std::size_t>(random.Between(2, 4));
  std::vector<std::size_t> per_directorate(directorates);
  std::size_t managements = 0;
  for (std::size_t& n : per_directorate) {
    n = static_cast<std::size_t>(random.Between(2, 4));
    managements += n;
  }
  std::vector<std::string_view> management_names = Choose(random, kManagements, managements);
  std::size_t next_management = 0;
  std::size_t d = 0;
  for (std::string_view directorate : Choose(random, kDirectorates, directorates)) {
    std::string level1 = std::to_string(d + 1);
    company.org_chart.push_back({level1, std::string(directorate)});
    for (std::size_t m = 0; m < per_directorate[d]; ++m) {
      std::string level2 = level1 + "." + Padded(m + 1, 2);
      company.org_chart.push_back({level2, std::string(management_names[next_management++])});
      std::size_t sections = static_cast<std::size_t>(random.Between(2, 4));
      std::size_t s = 0;
      for (std::string_view section : Choose(random, kSections, sections)) {
        company.leaves.push_back(company.org_chart.size());
        company.org_chart.push_back({level2 + "." + Padded(++s, 3), std::string(section)});
      }
    }
    ++d;
  }
}

std::vector<Company> BuildCompanies(Random& random, std::uint64_t dependents) {
  std::uint64_t count = CompanyCount(dependents);
  std::vector<Company> companies(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    Company& company = companies[i];
    company.code = static_cast<std::int64_t>(i + 1);
    company.name = kCompanyNames[i];
    company.establishments.emplace_back("Matriz");
    std::size_t branches = static_cast<std::size_t>(random.Between(1, 3));
    for (std::string_view city : Choose(random, kBranchCities, branches)) {
      company.establishments.push_back("Filial " + std::string(city));
    }
    BuildOrgChart(random, company);
  }

  // Two employees each, then the rest by falling weights: the first company
  // is the largest, as in most groups.
  std::uint64_t total = EmployeeCount(dependents);
  std::uint64_t rest = total - 2 * count;
  std::uint64_t weights = 0;
  for (std::uint64_t i = 0; i < count; ++i) weights += count + 1 - i;
  std::uint64_t given = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t share =
        rest / weights * (count + 1 - i) + rest % weights * (count + 1 - i) / weights;
    companies[i].employees = 2 + share;
    given += share;
  }
  companies[0].employees += rest - given;
  return companies;
}

// keeps the total exact without piling the correction on the last employees.
constexpr std::uint64_t kMaxPerEmployee = 6;

std::uint64_t DependentsOf(Random& random, std::uint64_t remaining, std::uint64_t employees_left) {
  if (employees_left <= 1) return remaining;
  std::uint64_t at_least = remaining > kMaxPerEmployee * (employees_left - 1)
                               ? remaining - kMaxPerEmployee * (employees_left - 1)
                               : 0;
  std::uint64_t at_most = std::min(remaining, kMaxPerEmployee);
  // Fixed point with 16 fraction bits: floor(average + u), u uniform in
  // [-1.5, 2.5), has the average as its mean.
  constexpr std::int64_t kOne = 1 << 16;
  auto average = static_cast<std::int64_t>((remaining << 16) / employees_left);
  auto u = static_cast<std::int64_t>(random.Below(4 * kOne)) - 3 * kOne / 2;
  std::int64_t k = (average + u) >> 16;  // arithmetic shift: floor
  return std::clamp<std::uint64_t>(k < 0 ? 0 : static_cast<std::uint64_t>(k), at_least, at_most);
}

class PeopleSource {
 public:
  explicit PeopleSource(std::uint64_t seed) : random_(seed) {}

  Employee NextEmployee(const Company& company, std::int64_t contract) {
    Employee employee;
    employee.contract = contract;
    family_ = &random_.Pick(kSurnames);
    employee.name = PersonName(random_, random_.Percent(50) ? 'M' : 'F', family_);
    employee.establishment =
        random_.Between(1, static_cast<std::int64_t>(company.establishments.size()));
    employee.unit = &company.org_chart[company.leaves[random_.Below(company.leaves.size())]];
    return employee;
  }

  // Contract codes start at 1 in every company and climb with an
  // occasional gap (people who left).
  std::int64_t NextContract(std::int64_t previous) {
    if (previous == 0) return 1;
    return previous + (random_.Percent(10) ? random_.Between(2, 6) : 1);
  }

  std::uint64_t DependentCount(std::uint64_t remaining, std::uint64_t employees_left) {
    return DependentsOf(random_, remaining, employees_left);
  }

  void NextDependent(std::int64_t code, Dependent& dependent) {
    static const sys_days kFirstBirth = ParseIso(kFirstBirthDate);
    static const sys_days kLastBirth = ParseIso(kLastBirthDate);
    static const sys_days kFirstTaxStart = ParseIso("2016-01-01");
    static const sys_days kLastTaxStart = ParseIso("2026-06-30");

    dependent.code = code;
    // The first dependent is often the spouse (2); the others mostly
    // children (1), then the rarer relations.
    if (code == 1 && random_.Percent(40)) {
      dependent.relationship = 2;
    } else {
      static constexpr std::array<std::pair<int, unsigned>, 7> kOthers = {
          {{1, 52}, {11, 9}, {13, 7}, {15, 7}, {3, 11}, {4, 6}, {12, 8}}};
      dependent.relationship = Weighted(random_, kOthers);
    }
    dependent.sex = random_.Percent(50) ? 'M' : 'F';
    bool child = dependent.relationship == 1 || dependent.relationship == 11;
    dependent.name = PersonName(random_, dependent.sex, child ? family_ : nullptr);
    dependent.birth = Iso(RandomDay(random_, kFirstBirth, kLastBirth));
    dependent.family_allowance_age = 14;
    dependent.tax_control = random_.Percent(70) ? 1 : 2;
    dependent.tax_age = random_.Percent(75) ? 21 : 24;
    // Most dependents have no income-tax period; some have a closed one,
    // a few an open-ended one. Periods start from 2016 on and last one to
    // six years, so many of them cover the last two years.
    dependent.tax_from.reset();
    dependent.tax_to.reset();
    if (random_.Percent(15)) {
      sys_days from = RandomDay(random_, kFirstTaxStart, kLastTaxStart);
      dependent.tax_from = Iso(from);
      if (random_.Percent(85)) dependent.tax_to = Iso(from + days{random_.Between(365, 6 * 365)});
    }
  }

 private:
  Random random_;
  const Surname* family_ = nullptr;
};

}  // namespace

// Both storage forms draw the same values in the same order, so a
// denormalized file holds exactly the main query's result over the
// normalized one.
Totals Generate(const GeneratorOptions& options, DemoWriter& writer) {
  // Separate streams for the structure and for the people: the companies'
  // establishments and org charts stay the same whatever the size.
  Random structure(options.seed);
  std::vector<Company> companies = BuildCompanies(structure, options.dependents);
  PeopleSource people(options.seed ^ 0x5DEECE66Dull);

  Totals totals;
  std::uint64_t employees_left = EmployeeCount(options.dependents);
  std::uint64_t remaining = options.dependents;
  Dependent dependent;
  for (const Company& company : companies) {
    writer.AddCompany(company);
    std::int64_t contract = 0;
    for (std::uint64_t e = 0; e < company.employees; ++e) {
      contract = people.NextContract(contract);
      Employee employee = people.NextEmployee(company, contract);
      writer.AddEmployee(company, employee);
      std::uint64_t count = people.DependentCount(remaining, employees_left);
      for (std::uint64_t d = 1; d <= count; ++d) {
        people.NextDependent(static_cast<std::int64_t>(d), dependent);
        writer.AddDependent(company, employee, dependent);
      }
      remaining -= count;
      --employees_left;
      ++totals.employees;
      totals.dependents += count;
    }
  }
  totals.companies = companies.size();
  return totals;
}

}  // namespace demo
