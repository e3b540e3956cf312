// The demo generator as a library: what it hands its writer, without a
// database.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/text.h"
#include "runner/demo/demo_generator.h"

namespace demo {
namespace {

// Every call, as one line of text, and the checks that need the objects.
class RecordingWriter final : public DemoWriter {
 public:
  void AddCompany(const Company& company) override {
    calls.push_back("company " + std::to_string(company.code) + " " + company.name);
    companies.push_back(company.code);
  }
  void AddEmployee(const Company& company, const Employee& employee) override {
    calls.push_back("employee " + std::to_string(company.code) + "/" +
                    std::to_string(employee.contract) + " " + employee.name);
    EXPECT_GE(employee.establishment, 1);
    // Establishments are numbered from 1, so the list's size is itself a valid value.
    EXPECT_LE(employee.establishment, static_cast<std::int64_t>(company.establishments.size()));
    // On a null unit this returns from the method before the dereference below; the calling test
    // carries on. ASSERT macros need a function returning void, as this one does.
    ASSERT_NE(employee.unit, nullptr);
    // Two dots separate three levels, as in 1.02.003.
    EXPECT_EQ(
        std::count(employee.unit->classification.begin(), employee.unit->classification.end(), '.'),
        2)
        << "a level-3 unit";
    // Restarting the count here relies on an employee's dependents all arriving before the next
    // employee.
    last_dependent = 0;
  }
  void AddDependent(const Company& company, const Employee& employee,
                    const Dependent& dependent) override {
    calls.push_back("dependent " + std::to_string(company.code) + "/" +
                    std::to_string(employee.contract) + "/" + std::to_string(dependent.code) + " " +
                    dependent.name + " " + std::string(dependent.birth.View()));
    EXPECT_EQ(dependent.code, ++last_dependent) << "numbered from 1 within the employee";
    EXPECT_LE(dependent.code, 6);
    // Counted in code points, since an accented letter takes more than one byte in UTF-8 and a
    // byte count would overstate the length.
    std::size_t length = host::CodePointCount(dependent.name);
    EXPECT_GE(length, 15u) << dependent.name;
    EXPECT_LE(length, 40u) << dependent.name;
    // Both bounds are inclusive and compared as text, which follows date order only while dates
    // are written year first with fixed widths.
    EXPECT_GE(dependent.birth.View(), std::string_view(kFirstBirthDate));
    EXPECT_LE(dependent.birth.View(), std::string_view(kLastBirthDate));
    ++dependents;
  }

  std::vector<std::string> calls;
  std::vector<std::int64_t> companies;
  std::int64_t last_dependent = 0;
  std::uint64_t dependents = 0;
};

TEST(DemoGeneratorLibrary, HandsTheWriterCompaniesEmployeesAndTheirDependentsInOrder) {
  for (std::uint64_t size : {0ull, 1ull, 37ull, 600ull, 5000ull}) {
    SCOPED_TRACE(size);
    RecordingWriter writer;
    Totals totals = Generate({size, kDefaultSeed}, writer);
    EXPECT_EQ(totals.dependents, size);
    EXPECT_EQ(writer.dependents, size);
    EXPECT_EQ(totals.companies, CompanyCount(size));
    EXPECT_EQ(totals.employees, EmployeeCount(size));
    std::vector<std::int64_t> expected;
    // Company codes must run from 1 upwards without gaps, in the order they are handed over.
    for (std::uint64_t c = 1; c <= CompanyCount(size); ++c) {
      expected.push_back(static_cast<std::int64_t>(c));
    }
    EXPECT_EQ(writer.companies, expected);
    ASSERT_FALSE(writer.calls.empty());
    // This holds for size 0 too: a request for no dependents still produces the first company.
    EXPECT_EQ(writer.calls.front().rfind("company 1 ", 0), 0u);
  }
}

TEST(DemoGeneratorLibrary, TheSameOptionsGiveTheSameRowsAndTheSeedOthers) {
  RecordingWriter first, second, other;
  Generate({300, 7}, first);
  Generate({300, 7}, second);
  Generate({300, 8}, other);
  EXPECT_EQ(first.calls, second.calls);
  EXPECT_NE(first.calls, other.calls);
  // Equal call counts show that the seed changes the contents of the rows, not how many companies
  // and employees 300 dependents are spread over.
  EXPECT_EQ(first.calls.size(), other.calls.size()) << "the sizes follow the count alone";
}

TEST(DemoGeneratorLibrary, NamesComeInEveryCase) {
  RecordingWriter writer;
  Generate({2000, kDefaultSeed}, writer);
  std::set<std::string> styles;
  for (const std::string& call : writer.calls) {
    if (call.rfind("dependent ", 0) != 0) continue;
    // The prefix "dependent " fills indexes 0 to 9, so the search from 10 finds the space after
    // the numbers. In "dependent 1/2/1 ANA" that space is at 15 and the name starts at 16.
    std::string name = call.substr(call.find(' ', 10) + 1);
    // Cuts off the space and the ten-character birth date that AddDependent appends; a change to
    // that line's layout must be matched here.
    name = name.substr(0, name.size() - 11);
    if (name == host::LetterUpperCase(name)) {
      styles.insert("upper");
    } else if (name == host::LetterLowerCase(name)) {
      styles.insert("lower");
    } else {
      styles.insert("mixed");
    }
  }
  // The set keeps each style once, so equality requires all three to turn up among the 2000
  // dependents.
  EXPECT_EQ(styles, (std::set<std::string>{"lower", "mixed", "upper"}));
}

}  // namespace
}  // namespace demo
