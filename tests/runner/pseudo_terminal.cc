/*
 * Runs a program on the slave side of a pseudo-terminal while the test holds the master side.
 * Output flows through ReadSome into shown_; WaitFor searches it from consumed_ on, and Wait
 * drains it until the slave closes, then reaps the child and sets status_. Nothing reads in the
 * background, so output is taken in only while WaitFor or Wait runs.
 */
#include "tests/runner/pseudo_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/runner/runner_test_support.h"

namespace runner_testing {

TerminalProgram::TerminalProgram(const std::string& program,
                                 const std::vector<std::string>& arguments) {
  // The ASSERT macros return from the function without a value, which a constructor does not
  // allow, so the work sits in a void method.
  Start(program, arguments);
}

void TerminalProgram::Start(const std::string& program, const std::vector<std::string>& arguments) {
  // O_NOCTTY keeps this terminal from becoming the test's own controlling terminal; O_CLOEXEC
  // closes the child's copy of the master at execve.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master_, 0) << "no pseudo-terminal: " << std::strerror(errno);
  ASSERT_EQ(::grantpt(master_), 0);
  ASSERT_EQ(::unlockpt(master_), 0);
  char name[128];
  ASSERT_EQ(::ptsname_r(master_, name, sizeof name), 0);

  // Everything the child needs is built before fork: after it, the child
  // only makes system calls.
  std::vector<std::string> environment = ChildEnvironment();
  // The entries point into the strings of environment, which must stay alive and unchanged until
  // execve.
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ == 0) {
    // A session of its own, whose controlling terminal is the slave.
    ::setsid();
    int slave = ::open(name, O_RDWR);
    if (slave < 0) ::_exit(126);
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    // If open returned 0, 1 or 2, the slave already is one of the standard streams, and closing it
    // would take that stream away.
    if (slave > STDERR_FILENO) ::close(slave);
    ::signal(SIGINT, SIG_DFL);
    // A signal mask survives execve, so a signal blocked in the test would stay blocked in the
    // program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ASSERT_GT(pid_, 0) << "cannot run " << program;
}

TerminalProgram::~TerminalProgram() {
  // Once Wait has set status_, the child is reaped and its pid may belong to another process, so
  // it must not be signalled.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

bool TerminalProgram::ReadSome(std::chrono::milliseconds limit) {
  pollfd output{master_, POLLIN, 0};
  int ready = ::poll(&output, 1, static_cast<int>(limit.count()));
  // True means "go on", not "bytes came": a poll that times out or is interrupted leaves the
  // program counted as running.
  if (ready <= 0) return ready == 0 || errno == EINTR;
  char buffer[4096];
  ssize_t got = ::read(master_, buffer, sizeof buffer);
  if (got < 0 && errno == EINTR) return true;
  // EIO: every descriptor of the slave is closed, the program has ended.
  if (got <= 0) return false;
  for (ssize_t i = 0; i < got; ++i) {
    if (buffer[i] != '\r') shown_ += buffer[i];  // the terminal shows "\n" as "\r\n"
  }
  return true;
}

bool TerminalProgram::WaitFor(const std::string& text, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The search comes before the deadline check, so text already read is found even with a limit
    // of zero. After "Name: " is shown, waiting for "Name:" sets consumed_ to 5, and the next wait
    // needs a new "Name:".
    if (std::size_t at = shown_.find(text, consumed_); at != std::string::npos) {
      consumed_ = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!ReadSome(std::chrono::milliseconds(50))) return false;
  }
}

void TerminalProgram::Type(const std::string& keys) {
  ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

int TerminalProgram::Wait(std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (ReadSome(std::chrono::milliseconds(50))) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "the program did not end within " << limit.count() << " s: killed";
      ::kill(pid_, SIGKILL);
      break;
    }
  }
  int status = 0;
  pid_t done = 0;
  do {
    done = ::waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  // A program killed by SIGKILL (9) gives 137, one ended by SIGINT (2) gives 130.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return *status_;
}

std::string TerminalProgram::Transcript() const { return shown_; }

}  // namespace runner_testing
