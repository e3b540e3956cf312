// Tests of rwdemo and of the query catalog over the databases it writes:
// determinism, the shape and content of the data, the two stored queries,
// the command line and what a failed run leaves behind.
//
// rwdemo runs as a child process, as the build runs it; the queries are read
// from the source tree, so the catalog under test is the one committed.
#include "runner/demo/demo_generator.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runner/system/paths.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Running rwdemo

struct RunResult {
  // Starts at -1 so that a crashed run cannot match any exit status the tests expect, which are 0,
  // 1 and 2.
  int status = -1;  // the exit status, -1 when killed by a signal
  std::string out;
  std::string err;
};

// Binary mode keeps the bytes as stored, which the byte-for-byte comparisons of databases need. A
// file that cannot be opened gives an empty string rather than an error, so callers that must tell
// the difference check for emptiness.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs rwdemo with `args`.
RunResult RunDemo(const std::vector<std::string>& args, const fs::path&) {
  runner_testing::ProgramRun run = runner_testing::RunProgram(RWDEMO_PATH, args);
  RunResult result;
  // After a signal there is no exit status to copy, so the default of -1 stays.
  if (run.signal == 0) result.status = run.status;
  result.out = run.out;
  result.err = run.err;
  return result;
}

// A folder of its own for every test, removed afterwards.
class ScratchDir {
 public:
  // path_ is copied from dir_, which works because dir_ is declared first: members are initialised
  // in the order of their declaration, not of this list.
  ScratchDir() : path_(dir_.Path()) {}
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& Path() const { return path_; }

  // Writes a database named `name` with `args` and returns its path.
  fs::path Generate(const std::string& name, std::vector<std::string> args = {}) const {
    fs::path output = path_ / name;
    // The output path goes in front, so callers pass options only. The vector is taken by value,
    // which leaves the caller's list unchanged for a second call with the same arguments.
    args.insert(args.begin(), output.string());
    RunResult run = RunDemo(args, path_);
    // EXPECT, not ASSERT: gtest's fatal assertions need a function returning void. After a failed
    // run the path is returned all the same, and the caller's next step fails on its own.
    EXPECT_EQ(run.status, 0) << run.err;
    return output;
  }

  // Bare names of what lies directly in the folder, without descending into subfolders. Comparing
  // the whole set shows a stray temporary file as well as a missing output.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  // Must stay above path_, whose initialiser reads it. The folder lives as long as this member, so
  // paths handed out by Generate are of no use once the ScratchDir is gone.
  testing_support::TempDir dir_;
  fs::path path_;
};

// ---------------------------------------------------------------------------
// Reading the databases

using Value = std::optional<std::string>;  // nullopt: NULL
using Row = std::vector<Value>;

// A read-only connection whose results come back as text, so that rows from differently written
// queries compare with ==. Problems are recorded as test failures at the place they occur instead
// of being thrown.
class Db {
 public:
  explicit Db(const fs::path& path) {
    // Without the create flag a missing file is an error here, not a new empty database. SQLite
    // normally hands back a handle even when opening fails, which is why the message can be read
    // from it and the destructor closes it either way.
    if (sqlite3_open_v2(runner::system::PathText(path).c_str(), &db_, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
    }
  }
  // sqlite3_close refuses with SQLITE_BUSY while a statement is still open, so statements from
  // Prepare have to be finalized before the Db goes out of scope.
  ~Db() { sqlite3_close(db_); }
  // A copy would close the same handle twice.
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // The caller owns the statement and must finalize it. On a syntax error or an unknown table the
  // result is nullptr, with the failure already recorded. Only the first statement in the text is
  // compiled.
  sqlite3_stmt* Prepare(const std::string& sql) const {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_) << " in\n" << sql;
    }
    return stmt;
  }

  std::vector<Row> Rows(const std::string& sql) const {
    sqlite3_stmt* stmt = Prepare(sql);
    std::vector<Row> rows = Collect(stmt);
    // Finalizing a null statement does nothing, so a failed Prepare passes through here and gives
    // an empty result.
    sqlite3_finalize(stmt);
    return rows;
  }

  // Takes a statement instead of SQL so that Lookup can bind its parameters first. The statement
  // stays the caller's to finalize.
  static std::vector<Row> Collect(sqlite3_stmt* stmt) {
    std::vector<Row> rows;
    if (stmt == nullptr) return rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      Row row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        // SQLite converts an integer to its decimal text here, so 14 and '14' look alike in a Row;
        // tests that care about the difference ask typeof() in SQL. A NULL gives a null pointer.
        // The text is copied because the pointer lasts only until the next step.
        const unsigned char* text = sqlite3_column_text(stmt, i);
        row.push_back(text == nullptr ? Value() : Value(reinterpret_cast<const char*>(text)));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // The one value of a one-row, one-column query.
  std::string Scalar(const std::string& sql) const {
    std::vector<Row> rows = Rows(sql);
    // Three things count as failure: not exactly one row, not exactly one column, or a NULL value.
    // The caller then gets an empty string.
    if (rows.size() != 1 || rows[0].size() != 1 || !rows[0][0]) {
      ADD_FAILURE() << "no single value from " << sql;
      return {};
    }
    return *rows[0][0];
  }

  // If Scalar failed, stoll throws on the empty string, so the test stops there and does not go on
  // with an invented count.
  std::int64_t Count(const std::string& sql) const { return std::stoll(Scalar(sql)); }

 private:
  sqlite3* db_ = nullptr;
};

// The catalog's SQLite query `name`: its own, else the one for every dialect.
std::string Query(const std::string& name) {
  fs::path own = fs::path(QUERY_DIR) / (name + ".sqlite.sql");
  // When neither file exists ReadFile returns an empty text, and the check below reports the query
  // as missing.
  std::string text = ReadFile(fs::exists(own) ? own : fs::path(QUERY_DIR) / (name + ".sql"));
  EXPECT_FALSE(text.empty()) << "no query " << name;
  return text;
}

// SQL promises no row order without ORDER BY, so results are sorted before being compared.
// Duplicates are kept, so a repeated row still makes two results differ. NULL sorts before any
// text.
std::vector<Row> Sorted(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The host's rule for a field's kind from its column's declared type.
std::string KindOf(const char* declared) {
  // SQLite gives no declared type for a computed column. The null pointer becomes an empty type,
  // which ends up as "text".
  std::string type = declared == nullptr ? "" : declared;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold.
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // INT counts anywhere in the type, so BIGINT and INTEGER both match, while the date types must
  // match as a whole. VARCHAR(60) matches neither and is text.
  if (type.find("INT") != std::string::npos) return "integer";
  if (type == "DATE" || type == "DATETIME" || type == "TIMESTAMP") return "date";
  return "text";
}

// The main query's columns, in order, with the kind the report reads them as.
const std::vector<std::pair<std::string, std::string>> kMainColumns = {
    {"CodigoEmpresa", "integer"},
    {"NomeEmpresa", "text"},
    {"CodigoEstab", "integer"},
    {"NomeEstab", "text"},
    {"ClassifOrgan", "text"},
    {"DescrOrgan", "text"},
    {"CodigoFuncContr", "integer"},
    {"NomeFunc", "text"},
    {"CodigoDepend", "integer"},
    {"NomeDepend", "text"},
    {"DataNasc", "date"},
    {"Parentesco", "integer"},
    {"Sexo", "text"},
    {"IdadeLimSalFam", "integer"},
    {"FormaControleIR", "integer"},
    {"IdadeLimIR", "integer"},
    {"DataInicialDependPerIR", "date"},
    {"DataFinalDependPerIR", "date"},
};

// Runs the org-chart lookup, its values bound by name as the host binds them.
std::vector<Row> Lookup(const Db& db, std::int64_t company, std::int64_t establishment,
                        const std::string& classification) {
  sqlite3_stmt* stmt = db.Prepare(Query("CalculoEvento19"));
  if (stmt == nullptr) return {};
  // SQLite numbers parameters from 1 and returns 0 for a name the query does not contain, hence
  // the checks against 0 below.
  int company_index = sqlite3_bind_parameter_index(stmt, ":pCodigoEmpresa");
  int establishment_index = sqlite3_bind_parameter_index(stmt, ":pCodigoEstab");
  int classification_index = sqlite3_bind_parameter_index(stmt, ":pClassifOrgan");
  // Catches a parameter added to the query but not bound here: it would stay NULL and could
  // quietly make the lookup find nothing.
  EXPECT_EQ(sqlite3_bind_parameter_count(stmt), 3);
  EXPECT_NE(company_index, 0);
  EXPECT_NE(establishment_index, 0);
  EXPECT_NE(classification_index, 0);
  sqlite3_bind_int64(stmt, company_index, company);
  sqlite3_bind_int64(stmt, establishment_index, establishment);
  // SQLITE_TRANSIENT makes SQLite take its own copy of the text, and -1 means it reads up to the
  // terminating zero.
  sqlite3_bind_text(stmt, classification_index, classification.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<Row> rows = Db::Collect(stmt);
  sqlite3_finalize(stmt);
  return rows;
}

// The classification cut after `levels` levels: "1.01.001" -> "1.01".
std::string Cut(const std::string& classification, int levels) {
  // Holds the position of the last dot found. For "1.01.001" and two levels the first search finds
  // the dot at 1, the second starts at 2 and finds the one at 4, and the first four characters are
  // "1.01".
  std::size_t end = 0;
  for (int i = 0; i < levels; ++i) {
    end = classification.find('.', end == 0 ? 0 : end + 1);
    // With as many levels as the text has, or more, there is no further dot and the whole
    // classification is the answer: three levels of "1.01.001" give it back unchanged.
    if (end == std::string::npos) return classification;
  }
  return classification.substr(0, end);
}

// Case of a name over ASCII and the Latin-1 letters (C3 xx in UTF-8).
bool HasLower(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 'a' && c <= 'z') return true;
    if (c == 0xC3 && i + 1 < text.size()) {
      // Stepping over the second byte keeps the loop on character boundaries.
      auto d = static_cast<unsigned char>(text[++i]);
      // C3 A0 to C3 BE are the letters U+00E0 to U+00FE, for example C3 A3 for "ã". C3 B7 lies in
      // that range but is the division sign, not a letter.
      if (d >= 0xA0 && d <= 0xBE && d != 0xB7) return true;
    }
  }
  return false;
}
// The counterpart of HasLower. A name can satisfy both, and the test of names uses the pair to
// sort names into all capitals, all small and mixed.
bool HasUpper(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') return true;
    if (c == 0xC3 && i + 1 < text.size()) {
      auto d = static_cast<unsigned char>(text[++i]);
      // The capitals U+00C0 to U+00DE are C3 80 to C3 9E, 0x20 below their small forms: "Ã" is C3
      // 83. C3 97 is the multiplication sign.
      if (d >= 0x80 && d <= 0x9E && d != 0x97) return true;
    }
  }
  return false;
}

// Walks from lead byte to lead byte: for the bytes C3 A7 C3 A3 6F ("ção") the index goes 0, 2, 4
// and ends at 5.
bool IsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    // The number of continuation bytes the lead byte announces. A stray continuation byte such as
    // 0x80 falls through to 3 here, but the next line rejects it before the number is used.
    std::size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
    // 0x80 to 0xBF cannot start a character, C0 and C1 could only start overlong forms, and
    // anything above F4 would lie beyond U+10FFFF.
    if (c >= 0x80 && (c < 0xC2 || c > 0xF4)) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      // The bounds check comes first, so a character cut off at the end of the text is reported as
      // invalid and not read past the end.
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += 1 + extra;
  }
  return true;
}

// One default-size database shared by the tests that only read it.
class DemoDatabase : public testing::Test {
 protected:
  // gtest calls this once before the first test of the fixture, so rwdemo runs once for the whole
  // group. Tests must only read the file, since the others see the same one.
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir();
    path_ = new fs::path(scratch_->Generate("demo.db"));
  }
  static void TearDownTestSuite() {
    delete path_;
    delete scratch_;
    // Cleared so that a later set-up of the suite in the same process, as with gtest's repeat
    // option, starts from null and not from dangling pointers.
    path_ = nullptr;
    scratch_ = nullptr;
  }
  static const fs::path& Path() { return *path_; }

 private:
  // Static because gtest builds a new fixture object for each test, while the database has to
  // outlast them. Valid only between SetUpTestSuite and TearDownTestSuite.
  static ScratchDir* scratch_;
  static fs::path* path_;
};

ScratchDir* DemoDatabase::scratch_ = nullptr;
fs::path* DemoDatabase::path_ = nullptr;

// ---------------------------------------------------------------------------
// Determinism

TEST(DemoGenerator, SameArgumentsGiveTheSameBytes) {
  // These cover the defaults, both numeric options together, the single-table form and a database
  // without dependents.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--dependents", "37", "--seed", "5"},
      {"--denormalized"},
      {"--dependents", "0"},
  };
  for (const auto& args : cases) {
    ScratchDir dir;
    std::string first = ReadFile(dir.Generate("a.db", args));
    // The second file has another name and is written later, so neither the output name nor the
    // clock may influence the bytes.
    std::string second = ReadFile(dir.Generate("b.db", args));
    EXPECT_FALSE(first.empty());
    // EXPECT_TRUE over == because EXPECT_EQ would print both binary files on a mismatch.
    EXPECT_TRUE(first == second) << "two runs differ with " << args.size() << " arguments";
  }
}

TEST(DemoGenerator, TheSeedChangesTheDataButNotTheSizes) {
  ScratchDir dir;
  Db one(dir.Generate("one.db", {"--seed", "1"}));
  Db two(dir.Generate("two.db", {"--seed", "2"}));
  const std::string main_query = Query("Dependentes");
  // Sorted on both sides, so the same rows in another order would not pass as different data.
  EXPECT_NE(Sorted(one.Rows(main_query)), Sorted(two.Rows(main_query)));
  for (const char* table : {"Empresa", "Funcionario", "Dependente"}) {
    std::string count = std::string("SELECT count(*) FROM ") + table;
    EXPECT_EQ(one.Count(count), two.Count(count)) << table;
  }
}

// ---------------------------------------------------------------------------
// Sizes

TEST(DemoGenerator, CountsFollowTheSizeArgument) {
  // 0 and 1: fewer dependents than employees; 250000: the first size with
  // a fourth company.
  for (std::uint64_t dependents : {0u, 1u, 2u, 7u, 601u, 250000u}) {
    SCOPED_TRACE(dependents);
    ScratchDir dir;
    Db db(dir.Generate("demo.db", {"--dependents", std::to_string(dependents)}));
    // Brings the unsigned sizes to the signed type of Count, so that the comparisons do not mix
    // signedness.
    auto expected = [](std::uint64_t n) { return static_cast<std::int64_t>(n); };
    EXPECT_EQ(db.Count("SELECT count(*) FROM Dependente"), expected(dependents));
    // The stored query is pasted in as a subquery, so its file must hold a single SELECT without a
    // closing semicolon.
    EXPECT_EQ(db.Count("SELECT count(*) FROM (" + Query("Dependentes") + ")"), expected(dependents))
        << "the main query loses or repeats dependents";
    EXPECT_EQ(db.Count("SELECT count(*) FROM Funcionario"),
              expected(demo::EmployeeCount(dependents)));
    EXPECT_EQ(db.Count("SELECT count(*) FROM Empresa"), expected(demo::CompanyCount(dependents)));
    // Every company has establishments, an org chart and employees.
    EXPECT_EQ(db.Count("SELECT count(*) FROM Empresa e WHERE"
                       " (SELECT count(*) FROM Estabelecimento s"
                       "  WHERE s.CodigoEmpresa = e.CodigoEmpresa) < 2"
                       " OR NOT EXISTS (SELECT 1 FROM Organograma o"
                       "  WHERE o.CodigoEmpresa = e.CodigoEmpresa)"
                       " OR NOT EXISTS (SELECT 1 FROM Funcionario f"
                       "  WHERE f.CodigoEmpresa = e.CodigoEmpresa)"),
              0);
  }
}

TEST(DemoGenerator, DefaultSizeIsAboutTwoDependentsPerEmployee) {
  ScratchDir dir;
  Db db(dir.Generate("demo.db"));
  // Literal numbers instead of the sizing functions, so a change of the default size or of its
  // proportions has to be made here too.
  EXPECT_EQ(db.Count("SELECT count(*) FROM Dependente"), 600);
  EXPECT_EQ(db.Count("SELECT count(*) FROM Funcionario"), 300);
  EXPECT_EQ(db.Count("SELECT count(*) FROM Empresa"), 3);
  // Some employees have none, some several.
  EXPECT_GT(db.Count("SELECT count(*) FROM Funcionario f WHERE NOT EXISTS (SELECT 1 FROM"
                     " Dependente d WHERE d.CodigoEmpresa = f.CodigoEmpresa"
                     " AND d.CodigoFuncContr = f.CodigoFuncContr)"),
            0);
  EXPECT_GE(db.Count("SELECT max(n) FROM (SELECT count(*) n FROM Dependente GROUP BY"
                     " CodigoEmpresa, CodigoFuncContr)"),
            4);
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(DemoDatabase, DependentCodesNumberEachEmployeesDependentsFromOne) {
  Db db(Path());
  // Codes that do not repeat within an employee are exactly 1 to n when the smallest is 1 and the
  // largest equals the count. A gap shows: 1, 2, 4 has a largest of 4 but a count of 3.
  EXPECT_EQ(db.Count("SELECT count(*) FROM (SELECT min(CodigoDepend) lo, max(CodigoDepend) hi,"
                     " count(*) n FROM Dependente GROUP BY CodigoEmpresa, CodigoFuncContr)"
                     " WHERE lo <> 1 OR hi <> n"),
            0);
  // Every dependent belongs to an existing employee.
  EXPECT_EQ(db.Count("SELECT count(*) FROM Dependente d WHERE NOT EXISTS (SELECT 1 FROM"
                     " Funcionario f WHERE f.CodigoEmpresa = d.CodigoEmpresa"
                     " AND f.CodigoFuncContr = d.CodigoFuncContr)"),
            0);
}

// A contract code identifies an employee only together with the company. Data with such a shared
// code makes a join on the code alone produce extra rows, which the comparisons of the main query
// then notice.
TEST(DemoGenerator, SomeContractCodeOccursInTwoCompanies) {
  for (const char* dependents : {"0", "600"}) {
    ScratchDir dir;
    Db db(dir.Generate("demo.db", {"--dependents", dependents}));
    EXPECT_GT(db.Count("SELECT count(*) FROM (SELECT CodigoFuncContr FROM Funcionario"
                       " GROUP BY CodigoFuncContr HAVING count(DISTINCT CodigoEmpresa) > 1)"),
              0)
        << dependents << " dependents";
  }
}

TEST_F(DemoDatabase, EmployeesWorkInTheirCompanysEstablishmentsAndLevelThreeUnits) {
  Db db(Path());
  EXPECT_EQ(db.Count("SELECT count(*) FROM Funcionario f WHERE NOT EXISTS (SELECT 1 FROM"
                     " Estabelecimento s WHERE s.CodigoEmpresa = f.CodigoEmpresa"
                     " AND s.CodigoEstab = f.CodigoEstab)"),
            0);
  // GLOB must match the whole text, so this accepts one digit, two digits and three digits between
  // dots, as in "1.01.001", and refuses a unit of a higher level.
  EXPECT_EQ(db.Count("SELECT count(*) FROM Funcionario"
                     " WHERE ClassifOrgan NOT GLOB '[1-9].[0-9][0-9].[0-9][0-9][0-9]'"),
            0);
  // Employees spread over several establishments and units of each company.
  EXPECT_EQ(db.Count("SELECT count(*) FROM (SELECT CodigoEmpresa FROM Funcionario GROUP BY 1"
                     " HAVING count(DISTINCT CodigoEstab) < 2"
                     " OR count(DISTINCT ClassifOrgan) < 2)"),
            0);
}

// ---------------------------------------------------------------------------
// The org chart and its lookup

TEST_F(DemoDatabase, EveryOrgChartRowHasItsParentsAndADescription) {
  Db db(Path());
  std::vector<Row> rows =
      db.Rows("SELECT CodigoEmpresa, ClassifOrgan, DescrOrgan FROM Organograma");
  ASSERT_FALSE(rows.empty());
  std::set<std::pair<std::string, std::string>> units;
  // All units are gathered before any parent is looked up, so the order of the rows does not
  // matter. The company is part of the key: a parent in another company does not count.
  for (const Row& row : rows) units.insert({*row[0], *row[1]});
  std::map<int, int> per_level;
  for (const Row& row : rows) {
    const std::string& classification = *row[1];
    int levels =
        1 + static_cast<int>(std::count(classification.begin(), classification.end(), '.'));
    ++per_level[levels];
    EXPECT_FALSE(row[2]->empty()) << classification;
    // For "1.01.001", with two dots and so three levels, this looks for "1" and "1.01". A
    // top-level unit has no parent to look for.
    for (int cut = 1; cut < levels; ++cut) {
      EXPECT_TRUE(units.count({*row[0], Cut(classification, cut)}))
          << "company " << *row[0] << ": no parent of " << classification;
    }
  }
  // As parents have been checked to exist, three different depths can only be levels 1, 2 and 3.
  EXPECT_EQ(per_level.size(), 3u);
}

TEST_F(DemoDatabase, LookupDescribesEveryCutOfEveryEmployeesUnit) {
  Db db(Path());
  std::vector<Row> units =
      db.Rows("SELECT DISTINCT CodigoEmpresa, CodigoEstab, ClassifOrgan FROM Funcionario");
  // Guards against a loop over next to nothing, which would pass without testing the lookup.
  ASSERT_GT(units.size(), 10u);
  for (const Row& unit : units) {
    std::int64_t company = std::stoll(*unit[0]);
    std::int64_t establishment = std::stoll(*unit[1]);
    for (int levels = 1; levels <= 3; ++levels) {
      std::string cut = Cut(*unit[2], levels);
      std::vector<Row> found = Lookup(db, company, establishment, cut);
      // Fatal, because the lines after it index the first row.
      ASSERT_EQ(found.size(), 1u) << company << "/" << establishment << " " << cut;
      ASSERT_EQ(found[0].size(), 1u);
      // The expected text is read straight from the table. The classification can be put into the
      // SQL as it is, since it consists of digits and dots.
      EXPECT_EQ(found[0][0], db.Scalar("SELECT DescrOrgan FROM Organograma WHERE CodigoEmpresa = " +
                                       *unit[0] + " AND ClassifOrgan = '" + cut + "'"));
    }
  }
}

TEST_F(DemoDatabase, LookupFindsNothingForUnknownUnits) {
  Db db(Path());
  struct Case {
    std::int64_t company;
    std::int64_t establishment;
    const char* classification;
  };
  // The classification has to match as a whole text. A prefix match, or a comparison as numbers,
  // could let "1.0" or " 1" find unit "1".
  const Case cases[] = {
      {1, 1, "9.99.999"},  // no such unit
      {1, 1, "1.0"},       // a prefix of a classification is not one
      {1, 1, "1.01."},    {1, 1, ""},   {1, 1, " 1"}, {1, 99, "1"},  // no such establishment
      {1, 0, "1"},        {99, 1, "1"},                              // no such company
      {0, 1, "1"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Lookup(db, c.company, c.establishment, c.classification).empty())
        << c.company << "/" << c.establishment << " '" << c.classification << "'";
  }
  // The counterpart to the empty results: the same company and establishment with a real unit give
  // one row, so the cases above are not empty merely because the lookup finds nothing at all.
  EXPECT_EQ(Lookup(db, 1, 1, "1").size(), 1u);
}

// ---------------------------------------------------------------------------
// The main query

TEST_F(DemoDatabase, MainQueryReturnsTheReportColumnsWithTheirDeclaredTypes) {
  Db db(Path());
  // Column names and declared types are known once the statement is prepared, so it is never
  // stepped.
  sqlite3_stmt* stmt = db.Prepare(Query("Dependentes"));
  ASSERT_NE(stmt, nullptr);
  // Fatal, since the loop uses the query's column number as an index into kMainColumns.
  ASSERT_EQ(sqlite3_column_count(stmt), static_cast<int>(kMainColumns.size()));
  for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
    EXPECT_EQ(sqlite3_column_name(stmt, i), kMainColumns[i].first);
    // Null for an expression, so wrapping a column in a function or a cast in the stored query
    // fails here, and KindOf would no longer see the type.
    const char* declared = sqlite3_column_decltype(stmt, i);
    EXPECT_NE(declared, nullptr) << kMainColumns[i].first << " is not a plain column";
    EXPECT_EQ(KindOf(declared), kMainColumns[i].second) << kMainColumns[i].first;
  }
  // The other tests run this query through Rows, which binds nothing.
  EXPECT_EQ(sqlite3_bind_parameter_count(stmt), 0);
  sqlite3_finalize(stmt);
}

TEST_F(DemoDatabase, MainQueryRowsCarryTheirEmployeesNamesAndUnits) {
  Db db(Path());
  // The same result written another way: each looked-up value a subquery
  // of its own table.
  std::vector<Row> expected = db.Rows(
      "SELECT d.CodigoEmpresa,"
      " (SELECT NomeEmpresa FROM Empresa e WHERE e.CodigoEmpresa = d.CodigoEmpresa),"
      " f.CodigoEstab,"
      " (SELECT NomeEstab FROM Estabelecimento s WHERE s.CodigoEmpresa = d.CodigoEmpresa"
      "  AND s.CodigoEstab = f.CodigoEstab),"
      " f.ClassifOrgan,"
      " (SELECT DescrOrgan FROM Organograma o WHERE o.CodigoEmpresa = d.CodigoEmpresa"
      "  AND o.ClassifOrgan = f.ClassifOrgan),"
      " d.CodigoFuncContr, f.NomeFunc, d.CodigoDepend, d.NomeDepend, d.DataNasc, d.Parentesco,"
      " d.Sexo, d.IdadeLimSalFam, d.FormaControleIR, d.IdadeLimIR, d.DataInicialDependPerIR,"
      " d.DataFinalDependPerIR"
      " FROM Dependente d, Funcionario f WHERE f.CodigoEmpresa = d.CodigoEmpresa"
      " AND f.CodigoFuncContr = d.CodigoFuncContr");
  std::vector<Row> rows = db.Rows(Query("Dependentes"));
  ASSERT_EQ(rows.size(), 600u);
  // In the expected form a missing name turns into NULL and a second match cannot multiply the
  // row, so a dependent lost or repeated by the stored query makes the two results differ.
  EXPECT_EQ(Sorted(rows), Sorted(expected));
  // No column is NULL but the two of the income-tax range.
  for (const Row& row : rows) {
    // Of the 18 columns this checks indexes 0 to 15. Adding 2 on the left avoids subtracting from
    // an unsigned size, which would wrap around for a short row.
    for (std::size_t i = 0; i + 2 < row.size(); ++i) {
      ASSERT_TRUE(row[i].has_value()) << kMainColumns[i].first;
    }
  }
}

// ---------------------------------------------------------------------------
// The denormalized form

TEST(DemoGenerator, DenormalizedFileHoldsTheMainQueryResult) {
  for (const char* seed : {"1", "20261231"}) {
    SCOPED_TRACE(seed);
    ScratchDir dir;
    Db normalized(dir.Generate("n.db", {"--dependents", "450", "--seed", seed}));
    Db wide(dir.Generate("w.db", {"--dependents", "450", "--seed", seed, "--denormalized"}));
    // The schema lists indexes, views and triggers besides tables, so a single row means the file
    // holds this table and nothing else.
    EXPECT_EQ(wide.Rows("SELECT name FROM sqlite_schema"),
              std::vector<Row>{Row{Value(demo::kDenormalizedTable)}});
    std::vector<Row> columns = wide.Rows(std::string("SELECT name, type FROM pragma_table_info('") +
                                         demo::kDenormalizedTable + "') ORDER BY cid");
    ASSERT_EQ(columns.size(), kMainColumns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      EXPECT_EQ(*columns[i][0], kMainColumns[i].first);
      EXPECT_EQ(KindOf(columns[i][1]->c_str()), kMainColumns[i].second) << *columns[i][0];
    }
    // SELECT * takes the columns in table order, which the loop above has compared with the order
    // of the main query.
    EXPECT_EQ(Sorted(wide.Rows(std::string("SELECT * FROM ") + demo::kDenormalizedTable)),
              Sorted(normalized.Rows(Query("Dependentes"))));
  }
}

// ---------------------------------------------------------------------------
// Values

TEST_F(DemoDatabase, RelationshipCodesIncludeEveryFamilyAllowanceCode) {
  Db db(Path());
  std::map<int, std::int64_t> counts;
  for (const Row& row : db.Rows("SELECT Parentesco, count(*) FROM Dependente GROUP BY 1")) {
    counts[std::stoi(*row[0])] = std::stoll(*row[1]);
  }
  // Indexing the map adds a zero entry for a code that no row has, and the comparison then fails
  // with that code in the message.
  for (int code : demo::kFamilyAllowanceCodes) EXPECT_GT(counts[code], 0) << code;
  std::set<int> written;
  for (const auto& [code, count] : counts) written.insert(code);
  // Equality of the sets works in both directions: each known code is written, and no unknown one
  // is.
  EXPECT_EQ(written,
            std::set<int>(demo::kRelationshipCodes.begin(), demo::kRelationshipCodes.end()));
  // Relatives of both kinds, for the two family-allowance rules.
  EXPECT_GT(db.Count("SELECT count(*) FROM Dependente WHERE Parentesco NOT IN (1, 11, 13, 15)"), 0);
}

TEST_F(DemoDatabase, FixedValueColumnsHoldOnlyTheirValues) {
  Db db(Path());
  struct Case {
    const char* column;
    std::vector<std::string> values;  // every value, each occurring
  };
  const Case cases[] = {
      {"Sexo", {"F", "M"}},
      {"FormaControleIR", {"1", "2"}},
      {"IdadeLimIR", {"21", "24"}},
      {"IdadeLimSalFam", {"14"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    for (const Row& row :
         db.Rows(std::string("SELECT DISTINCT ") + c.column + " FROM Dependente ORDER BY 1")) {
      // A NULL appears under that word, so a column that should always be filled fails with a
      // readable message.
      seen.push_back(row[0].value_or("NULL"));
    }
    // An exact comparison in order, which is why the values above are listed ascending, as ORDER
    // BY returns them.
    EXPECT_EQ(seen, c.values) << c.column;
  }
  // Integers stored as integers, so that the host reads them as such.
  for (const char* column : {"Parentesco", "IdadeLimSalFam", "FormaControleIR", "IdadeLimIR"}) {
    // typeof() reports how each value is stored, whatever type the column declares.
    EXPECT_EQ(db.Count(std::string("SELECT count(*) FROM Dependente WHERE typeof(") + column +
                       ") <> 'integer'"),
              0)
        << column;
  }
}

TEST_F(DemoDatabase, DatesAreIsoTextsInTheirRanges) {
  Db db(Path());
  // date() gives back an ISO date unchanged and NULL for anything invalid,
  // such as '2023-02-30'; typeof() catches a date turned into a number.
  for (const char* column : {"DataNasc", "DataInicialDependPerIR", "DataFinalDependPerIR"}) {
    // IS NOT also works when date() gives NULL: with <> the comparison would itself be NULL and an
    // invalid date would drop out of the count unnoticed.
    EXPECT_EQ(db.Count(std::string("SELECT count(*) FROM Dependente WHERE ") + column +
                       " IS NOT NULL AND (typeof(" + column + ") <> 'text' OR date(" + column +
                       ") IS NOT " + column + " OR length(" + column + ") <> 10)"),
              0)
        << column;
  }
  // ISO dates are padded with zeros, so comparing them as text orders them by time.
  EXPECT_EQ(db.Count(std::string("SELECT count(*) FROM Dependente WHERE DataNasc < '") +
                     demo::kFirstBirthDate + "' OR DataNasc > '" + demo::kLastBirthDate + "'"),
            0);
  // Spread over the thirty years, not bunched.
  EXPECT_LE(db.Scalar("SELECT min(DataNasc) FROM Dependente"), "1998-01-01");
  EXPECT_GE(db.Scalar("SELECT max(DataNasc) FROM Dependente"), "2025-12-31");
  // The first four characters of an ISO date are its year, so this asks for at least 28 different
  // birth years.
  EXPECT_GE(db.Count("SELECT count(DISTINCT substr(DataNasc, 1, 4)) FROM Dependente"), 28);
}

TEST_F(DemoDatabase, IncomeTaxRangesAreMostlyEmptyAndSometimesCurrent) {
  Db db(Path());
  std::int64_t total = db.Count("SELECT count(*) FROM Dependente");
  std::int64_t with_start =
      db.Count("SELECT count(*) FROM Dependente WHERE DataInicialDependPerIR IS NOT NULL");
  EXPECT_GT(with_start, 0);
  // Strictly less than half: of 600 dependents at most 299 may have a start date.
  EXPECT_LT(with_start * 2, total) << "the range should be NULL for most dependents";
  // An end date needs a start date that is not later. A start without an end is allowed.
  EXPECT_EQ(db.Count("SELECT count(*) FROM Dependente WHERE DataFinalDependPerIR IS NOT NULL"
                     " AND (DataInicialDependPerIR IS NULL"
                     " OR DataFinalDependPerIR < DataInicialDependPerIR)"),
            0);
  // Ranges around the issue dates a demo is printed with.
  for (const char* day : {"2025-06-30", "2026-06-30"}) {
    // The day must lie strictly inside the range. A range without an end does not count, since a
    // comparison with NULL is not true.
    EXPECT_GT(db.Count(std::string("SELECT count(*) FROM Dependente WHERE DataInicialDependPerIR"
                                   " < '") +
                       day + "' AND DataFinalDependPerIR > '" + day + "'"),
              0)
        << day;
  }
}

TEST_F(DemoDatabase, NamesArePortugueseWithAccentsMixedCaseAndRealisticLengths) {
  Db db(Path());
  // UNION ALL keeps repeated names, so the shares below are shares of people and not of distinct
  // names.
  std::vector<Row> names = db.Rows(
      "SELECT NomeFunc, length(NomeFunc) FROM Funcionario"
      " UNION ALL SELECT NomeDepend, length(NomeDepend) FROM Dependente");
  int accented = 0;
  int upper = 0;
  int lower = 0;
  int mixed = 0;
  for (const Row& row : names) {
    const std::string& name = *row[0];
    int length = std::stoi(*row[1]);  // characters, not bytes
    EXPECT_GE(length, 15) << name;
    EXPECT_LE(length, 40) << name;
    EXPECT_EQ(name.find("  "), std::string::npos) << name;
    EXPECT_NE(name.front(), ' ');
    EXPECT_NE(name.back(), ' ');
    EXPECT_TRUE(IsUtf8(name)) << name;
    // In UTF-8 every byte of a character outside ASCII has the top bit set, so one such byte marks
    // the name. The bool adds 0 or 1.
    accented += std::any_of(name.begin(), name.end(), [](char c) { return c & 0x80; });
    bool has_upper = HasUpper(name);
    bool has_lower = HasLower(name);
    upper += has_upper && !has_lower;
    lower += has_lower && !has_upper;
    mixed += has_upper && has_lower;
  }
  // At the default size there are 300 employees and 600 dependents, so more than 225 of the 900
  // names need an accent and more than 450 must be in mixed case.
  EXPECT_GT(accented, static_cast<int>(names.size()) / 4);
  EXPECT_GT(upper, 0);
  EXPECT_GT(lower, 0);
  EXPECT_GT(mixed, static_cast<int>(names.size()) / 2);
}

// ---------------------------------------------------------------------------
// The command line

TEST(DemoGenerator, BadArgumentsPrintTheUsageAndExitWithTwo) {
  // OUT and OTHER stand for paths in the scratch folder and are replaced before the run.
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit seed can hold.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--dependents", "10"},  // no output
      {"OUT", "--dependents"},
      {"OUT", "--dependents", "ten"},
      {"OUT", "--dependents", "-1"},
      {"OUT", "--dependents", "+5"},
      {"OUT", "--dependents", "5x"},
      {"OUT", "--dependents", ""},
      {"OUT", "--dependents="},
      {"OUT", "--dependents", "100000001"},
      {"OUT", "--seed", "18446744073709551616"},
      {"OUT", "--seed"},
      {"OUT", "--denormalized=1"},
      {"OUT", "--bogus"},
      {"OUT", "-d", "5"},
      {"OUT", "OTHER"},
  };
  // A copy, because the loop below overwrites the placeholders.
  for (std::vector<std::string> args : cases) {
    ScratchDir dir;
    std::string shown;
    for (std::string& arg : args) {
      if (arg == "OUT" || arg == "OTHER") arg = (dir.Path() / arg).string();
      shown += " '" + arg + "'";
    }
    RunResult run = RunDemo(args, dir.Path());
    EXPECT_EQ(run.status, 2) << shown;
    // rfind with position 0 can only match at the very start, so this tests for a prefix.
    EXPECT_EQ(run.err.rfind("rwdemo: ", 0), 0u) << shown << "\n" << run.err;
    EXPECT_NE(run.err.find("usage: rwdemo OUTPUT.db"), std::string::npos) << shown;
    EXPECT_TRUE(dir.Entries().empty()) << shown << " left a file";
  }
}

TEST(DemoGenerator, AcceptsTheArgumentFormsItDocuments) {
  // The value may follow an equals sign, options may come before the output, and "--" ends the
  // options. The seed here is 2^64 - 1, the largest 64-bit value and the neighbour of the one
  // refused above.
  const std::vector<std::vector<std::string>> cases = {
      {"OUT", "--dependents=5"},
      {"--seed", "18446744073709551615", "OUT"},
      {"--denormalized", "--dependents", "0", "OUT"},
      {"--dependents", "3", "--", "OUT"},
  };
  for (std::vector<std::string> args : cases) {
    ScratchDir dir;
    for (std::string& arg : args) {
      if (arg == "OUT") arg = (dir.Path() / "out.db").string();
    }
    RunResult run = RunDemo(args, dir.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    // The output must be the only entry, so no temporary or journal file may remain beside it.
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"out.db"});
  }
  ScratchDir dir;
  RunResult help = RunDemo({"--help"}, dir.Path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: rwdemo"), std::string::npos);
}

TEST(DemoGenerator, TheOutputPathIsUtf8OnTheCommandLineAndInMessages) {
  // "Ação/relatório.db": outside ASCII and outside any Windows ANSI code
  // page's guarantee, the name reaches the file system as it was typed.
  ScratchDir dir;
  // A \x escape takes in every hex digit that follows. The "o" here and the "r" in the file name
  // below are not hex digits, so the literals need not be split.
  const std::string folder = dir.Path().generic_string() + "/A\xC3\xA7\xC3\xA3o";
  fs::create_directories(runner::system::PathFromUtf8(folder));
  const std::string output = folder + "/relat\xC3\xB3rio.db";
  RunResult run = RunDemo({output, "--dependents", "3"}, dir.Path());
  EXPECT_EQ(run.status, 0) << run.err;
  // Only the beginning is fixed: the path must come back byte for byte as it was given, while the
  // rest of the line is left open.
  EXPECT_EQ(run.out.rfind("rwdemo: wrote " + output + ": ", 0), 0u) << run.out;
  EXPECT_TRUE(fs::is_regular_file(runner::system::PathFromUtf8(output)));
  // The same command again now meets the file from the first run, which brings out the refusal and
  // its message.
  run = RunDemo({output, "--dependents", "3"}, dir.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "rwdemo: " + output + " already exists; give --force to replace it\n");
}

TEST(DemoGenerator, AFailedRunSaysWhyOnOneLineAndLeavesNothing) {
  ScratchDir dir;
  struct Case {
    const char* what;
    fs::path output;
  };
  fs::create_directory(dir.Path() / "occupied");
  const Case cases[] = {
      {"missing folder", dir.Path() / "missing" / "demo.db"},
      // Written completely, then the rename over a folder fails.
      {"output is a folder", dir.Path() / "occupied"},
  };
  for (const Case& c : cases) {
    RunResult run = RunDemo({c.output.string()}, dir.Path());
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.err.rfind("rwdemo: ", 0), 0u) << c.what << ": " << run.err;
    // One newline in all, and the check below finds it at the end, so the message is exactly one
    // line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    // Covers both cases: the missing folder was not created, and no partly written file stays next
    // to the occupied one.
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"occupied"}) << c.what;
  }
}

TEST(DemoGenerator, ReplacesAnExistingFileOnlyWhenForced) {
  ScratchDir dir;
  fs::path output = dir.Path() / "demo.db";
  dir.Generate("demo.db", {"--dependents", "10"});
  // Kept to show that the refused run leaves the file's bytes alone, not just its row count.
  const std::string before = ReadFile(output);
  // A database of 10 dependents is not silently replaced by one of 4.
  RunResult refused = RunDemo({output.string(), "--dependents", "4"}, dir.Path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "rwdemo: " + output.string() +
                             " already exists; give --force to "
                             "replace it\n");
  EXPECT_TRUE(ReadFile(output) == before);
  // Generate itself expects exit status 0, so this also checks that --force is accepted.
  dir.Generate("demo.db", {"--dependents", "4", "--force"});
  Db again(output);
  EXPECT_EQ(again.Count("SELECT count(*) FROM Dependente"), 4) << "replaced, not added to";
  // Replacing the file must leave neither a backup nor a temporary file behind.
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"demo.db"});
}

}  // namespace
