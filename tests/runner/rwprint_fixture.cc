/*
 * Sets up a folder for rwprint to work on, with a database, a catalog of two queries and an
 * earlier report, and builds the command line that points at them. StateOf and TreeState take
 * snapshots of files, so that a test can compare the disk before and after a run. Child's waiting
 * functions poll a running program and end in the same ProgramRun that ExpectFailure checks.
 */
#include "tests/runner/rwprint_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "tests/support/main_query.h"

namespace runner_testing {

namespace fs = std::filesystem;

// Needs the Dependente table to exist already. '1.01' occurs in two establishments of company 1
// with different descriptions, and number 100 occurs in both companies, so a lookup by only part
// of the key would show up as a wrong name.
const char* const kFixtureData = R"(
CREATE TABLE Organograma (
  CodigoEmpresa INTEGER, CodigoEstab INTEGER, ClassifOrgan TEXT, DescrOrgan TEXT);
INSERT INTO Organograma VALUES
  (1, 1, '1.01', 'Administração'), (1, 1, '1.02', 'Produção'),
  (1, 2, '1.01', 'Vendas Sul'), (2, 1, '2.01.001', 'Oficina Serra');
INSERT INTO Dependente VALUES
  (1, 'Morvalde Indústria Ltda', 1, 'Matriz', '1.01', 'Administração', 100,
   'Ana Souza', 1, 'Pedro Souza', '2010-03-01', 1, 'M', 14, 1, 21, NULL, NULL),
  (1, 'Morvalde Indústria Ltda', 1, 'Matriz', '1.02', 'Produção', 101,
   'Bruno Lima', 1, 'Clara Lima', '2020-07-10', 1, 'F', 14, 1, 21, NULL, NULL),
  (1, 'Morvalde Indústria Ltda', 2, 'Filial Sul', '1.01', 'Vendas Sul', 200,
   'Carlos Dias', 1, 'Davi Dias', '2015-12-24', 1, 'M', 14, 1, 21, NULL, NULL),
  (2, 'Serra Comércio S.A.', 1, 'Matriz Serra', '2.01.001', 'Oficina Serra', 100,
   'Elisa Ramos', 3, 'Fábio Ramos', '2005-05-05', 4, 'M', 14, 1, 21, NULL, NULL),
  (2, 'Serra Comércio S.A.', 1, 'Matriz Serra', '2.01.001', 'Oficina Serra', 100,
   'Elisa Ramos', 4, 'Gabriela Ramos', '2012-02-29', 11, 'F', 14, 1, 21, NULL, NULL);
)";

// Without ORDER BY, SQLite promises no row order, and the report's text depends on it.
const char* const kFixtureMainQuery = "SELECT * FROM Dependente ORDER BY rowid";

// All three parameters are needed to pick one row: 1, 1, '1.01' gives Administração, while 1, 2,
// '1.01' gives Vendas Sul.
const char* const kFixtureOrgChartQuery =
    "SELECT DescrOrgan FROM Organograma WHERE CodigoEmpresa = :pCodigoEmpresa\n"
    "  AND CodigoEstab = :pCodigoEstab AND ClassifOrgan = :pClassifOrgan\n";

std::string FixtureSql() {
  return testing_support::MainQueryTableSql("Dependente") + ";\n" + kFixtureData;
}

// The other paths are built from dir_, so it must be declared before them in the class.
ReportFolder::ReportFolder(const std::string& data)
    : database_(dir_ / "fixture.db"),
      catalog_(dir_ / "queries"),
      earlier_output_(dir_ / "out" / "report.txt") {
  // The table comes first, so `data` can insert into Dependente without creating it.
  ExecuteSql(database_, testing_support::MainQueryTableSql("Dependente") + ";\n" + data);
  fs::create_directories(catalog_);
  WriteFile(catalog_ / "Dependentes.sql", kFixtureMainQuery);
  WriteFile(catalog_ / "CalculoEvento19.sql", kFixtureOrgChartQuery);
  fs::create_directories(earlier_output_.parent_path());
  // A known text at the output path lets a test tell an untouched report from a replaced one.
  WriteFile(earlier_output_, "the earlier report\n");
}

std::vector<std::string> ReportFolder::Arguments(const std::vector<std::string>& more) const {
  // Paths with forward slashes on every platform, so that messages that
  // name them read the same.
  std::vector<std::string> all = {"--module",
                                  MORVALDE_MODULE,
                                  "--db",
                                  database_.generic_string(),
                                  "--queries",
                                  catalog_.generic_string(),
                                  "--quiet",
                                  "--param",
                                  "pDataEmissao=15/06/2024",
                                  "--param",
                                  "pIdadeInicial=0",
                                  "--param",
                                  "pIdadeFinal=24",
                                  "--param",
                                  "pQuebra=3",
                                  "--param",
                                  "pNivelOrg=0",
                                  "--param",
                                  "pQuebraPagina=1",
                                  "--param",
                                  "poStep_1=0",
                                  "--param",
                                  "pTipo=2",
                                  "--param",
                                  "pSomenteSF=0",
                                  "--param",
                                  "pSomenteIR=0"};
  // Appended last, so that an extra "--param pTipo=1" comes after the pTipo=2 above;
  // ResolveParameterValues takes the last assignment of a name.
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

FileState StateOf(const fs::path& file) {
  FileState state;
  std::error_code error;
  // Does not follow links, so a link whose target is gone still counts as existing.
  fs::file_status status = fs::symlink_status(file, error);
  if (error || !fs::exists(status)) return state;
  state.exists = true;
  state.folder = fs::is_directory(status);
  // A folder's time changes with any file made and removed in it (a
  // temporary output): only its files' times count.
  if (state.folder) return state;
  // A link is compared by its target path alone; last_write_time would follow it and report the
  // target's time.
  if (fs::is_symlink(status)) {
    state.bytes = fs::read_symlink(file, error).string();
    return state;
  }
  state.mtime_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       fs::last_write_time(file, error).time_since_epoch())
                       .count();
  // Devices and pipes are not read, as that could block or never end.
  if (fs::is_regular_file(status)) state.bytes = ReadFile(file);
  return state;
}

// GoogleTest finds this by its name and argument type when a comparison fails. It prints the size
// in place of the content.
void PrintTo(const FileState& state, std::ostream* out) {
  if (!state.exists) {
    *out << "missing";
  } else if (state.folder) {
    *out << "folder";
  } else {
    *out << state.bytes.size() << " bytes, mtime " << state.mtime_ns << " ns";
  }
}

std::map<std::string, FileState> TreeState(const fs::path& folder) {
  std::map<std::string, FileState> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Keys are relative to `folder`, so snapshots of two different folders can be compared too.
    tree[fs::relative(entry.path(), folder).string()] = StateOf(entry.path());
  }
  return tree;
}

void ExpectFailure(const ProgramRun& run, int status, const std::string& message) {
  EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal << "; stderr: " << run.err;
  EXPECT_EQ(run.status, status) << run.err;
  // The whole of stderr must be this one line; a further warning fails the test.
  EXPECT_EQ(run.err, "rwprint: " + message + "\n");
}

bool Child::WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Tried before Reap, so a condition that already holds counts even if the child has ended.
    if (condition()) return true;
    if (Reap(false)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

ProgramRun Child::Wait(std::chrono::seconds limit) {
  ProgramRun run;
  // The condition never holds, so WaitFor comes back at the child's end or at the limit, and the
  // second Reap tells which.
  if (!WaitFor([] { return false; }, limit) && !Reap(false)) {
    ADD_FAILURE() << "the child did not end within " << limit.count() << " s: killed";
    Kill();
  }
  // Collects the child, killed or not, before status_ is dereferenced and the output files are
  // read.
  Reap(true);
  run.status = *status_;
  run.signal = signal_;
  run.out = ReadFile(out_);
  run.err = ReadFile(err_);
  return run;
}

}  // namespace runner_testing
