#include "tests/runner/rwprint_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "tests/support/main_query.h"

namespace runner_testing {

namespace fs = std::filesystem;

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

const char* const kFixtureMainQuery = "SELECT * FROM Dependente ORDER BY rowid";

const char* const kFixtureOrgChartQuery =
    "SELECT DescrOrgan FROM Organograma WHERE CodigoEmpresa = :pCodigoEmpresa\n"
    "  AND CodigoEstab = :pCodigoEstab AND ClassifOrgan = :pClassifOrgan\n";

std::string FixtureSql() {
  return testing_support::MainQueryTableSql("Dependente") + ";\n" + kFixtureData;
}

ReportFolder::ReportFolder(const std::string& data)
    : database_(dir_ / "fixture.db"),
      catalog_(dir_ / "queries"),
      earlier_output_(dir_ / "out" / "report.txt") {
  ExecuteSql(database_, testing_support::MainQueryTableSql("Dependente") + ";\n" + data);
  fs::create_directories(catalog_);
  WriteFile(catalog_ / "Dependentes.sql", kFixtureMainQuery);
  WriteFile(catalog_ / "CalculoEvento19.sql", kFixtureOrgChartQuery);
  fs::create_directories(earlier_output_.parent_path());
  WriteFile(earlier_output_, "the earlier report\n");
}

std::vector<std::string> ReportFolder::Arguments(const std::vector<std::string>& more) const {
  std::vector<std::string> all = {"--module",         MORVALDE_MODULE,   "--db",
                                  database_.string(), "--queries",       catalog_.string(),
                                  "--quiet",          "--param",         "pDataEmissao=15/06/2024",
                                  "--param",          "pIdadeInicial=0", "--param",
                                  "pIdadeFinal=24",   "--param",         "pQuebra=3",
                                  "--param",          "pNivelOrg=0",     "--param",
                                  "pQuebraPagina=1",  "--param",         "poStep_1=0",
                                  "--param",          "pTipo=2",         "--param",
                                  "pSomenteSF=0",     "--param",         "pSomenteIR=0"};
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

FileState StateOf(const fs::path& file) {
  FileState state;
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) return state;
  state.exists = true;
  state.folder = S_ISDIR(status.st_mode);
  // A folder's time changes with any file made and removed in it (a
  // temporary output): only its files' times count.
  if (state.folder) return state;
  state.mtime_ns =
      static_cast<long long>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  if (S_ISREG(status.st_mode)) state.bytes = ReadFile(file);
  return state;
}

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
    tree[fs::relative(entry.path(), folder).string()] = StateOf(entry.path());
  }
  return tree;
}

void ExpectFailure(const ProgramRun& run, int status, const std::string& message) {
  EXPECT_LT(run.status, 128) << "ended by signal " << run.status - 128 << "; stderr: " << run.err;
  EXPECT_EQ(run.status, status) << run.err;
  EXPECT_EQ(run.err, "rwprint: " + message + "\n");
}

Child::Child(const std::string& program, const std::vector<std::string>& arguments,
             const Setup& setup)
    : out_(capture_ / "out"), err_(capture_ / "err") {
  Start(program, arguments, setup);
}

void Child::Start(const std::string& program, const std::vector<std::string>& arguments,
                  const Setup& setup) {
  // Everything the child needs is built before fork: after it, the child
  // only makes system calls.
  const ChildStart start(program, arguments);
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out =
      setup.stdout_fd ? -1 : ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(in, 0);
  ASSERT_GE(err, 0);
  if (setup.stdout_fd) {
    out = *setup.stdout_fd;
  } else {
    ASSERT_GE(out, 0);
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    for (int signal : {SIGINT, SIGPIPE, SIGXFSZ}) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (setup.file_size_limit) {
      struct rlimit limit {};
      limit.rlim_cur = static_cast<rlim_t>(*setup.file_size_limit);
      limit.rlim_max = static_cast<rlim_t>(*setup.file_size_limit);
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execve(program.c_str(), start.Argv(), start.Envp());
    ::_exit(127);
  }
  ::close(in);
  ::close(err);
  if (!setup.stdout_fd) ::close(out);
  ASSERT_GT(pid_, 0) << "cannot run " << program;
}

Child::~Child() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
}

void Child::Signal(int signal) const {
  ASSERT_FALSE(status_.has_value()) << "the child has ended";
  ASSERT_EQ(::kill(pid_, signal), 0);
}

bool Child::Reap(bool block) {
  if (status_) return true;
  int status = 0;
  pid_t done = 0;
  do {
    done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done != pid_) return false;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool Child::WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    if (Reap(false)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

ProgramRun Child::Wait(std::chrono::seconds limit) {
  ProgramRun run;
  if (!WaitFor([] { return false; }, limit) && !Reap(false)) {
    ADD_FAILURE() << "the child did not end within " << limit.count() << " s: killed";
    ::kill(pid_, SIGKILL);
  }
  Reap(true);
  run.status = *status_;
  run.out = ReadFile(out_);
  run.err = ReadFile(err_);
  return run;
}

bool HasOpen(pid_t pid, const fs::path& file) {
  std::error_code error;
  fs::path wanted = fs::canonical(file, error);
  if (error) return false;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code ignored;
    if (fs::read_symlink(entry.path(), ignored) == wanted) return true;
  }
  return false;
}

}  // namespace runner_testing
