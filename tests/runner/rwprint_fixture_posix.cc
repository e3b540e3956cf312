// The fixture's programs in the background on POSIX: fork, signals, waitpid.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/runner/rwprint_fixture.h"

namespace runner_testing {

namespace fs = std::filesystem;

// Member order matters here: capture_ is declared before out_ and err_, so the temporary folder
// exists when both paths are formed. The work is left to Start, because gtest's ASSERT macros
// return from the function and do not compile in a constructor.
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
  // Every descriptor is opened close-on-exec. The copies that dup2 makes in the child lose that
  // flag, so the program starts with descriptors 0, 1 and 2 and none of these originals.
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
    // execve keeps ignored signals ignored and blocked signals blocked, so whatever the test
    // runner set up would otherwise reach the program.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(signal, SIG_DFL);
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
  // A descriptor passed in through Setup stays the caller's to close.
  if (!setup.stdout_fd) ::close(out);
  ASSERT_GT(pid_, 0) << "cannot run " << program;
}

Child::~Child() {
  // Without a status the child has not been reaped, so its pid cannot yet belong to another
  // process.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
}

void Child::Interrupt() const { Signal(SIGINT); }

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
  // A death by signal is reported as a shell does: SIGKILL, number 9, gives 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return true;
}

void Child::Kill() const { ::kill(pid_, SIGKILL); }

bool HasOpen(pid_t pid, const fs::path& file) {
  std::error_code error;
  fs::path wanted = fs::canonical(file, error);
  if (error) return false;
  // An unreadable or vanished process sets `error` and yields an empty range, so the answer is
  // false.
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code ignored;
    if (fs::read_symlink(entry.path(), ignored) == wanted) return true;
  }
  return false;
}

ProgramRun RunIntoAPipeClosedAfterOneLine(const std::string& program,
                                          const std::vector<std::string>& arguments) {
  int pipe_ends[2];
  EXPECT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  // The parent must close its own write end after this, or the read loop would never see the end
  // of the pipe if the child stopped early.
  Child child(program, arguments, Child::Setup{.stdout_fd = pipe_ends[1]});
  ::close(pipe_ends[1]);
  std::string first;
  char c = 0;
  while (::read(pipe_ends[0], &c, 1) == 1 && c != '\n') first += c;
  EXPECT_FALSE(first.empty()) << "the report's first line";
  ::close(pipe_ends[0]);
  return child.Wait();
}

}  // namespace runner_testing
