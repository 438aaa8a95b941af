#include "ptyrun.h"

#include "reader/fileowner.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

using namespace sigtable::reader;

extern char **environ;

namespace {

const double DEADLINE = 10.0; // seconds for any one wait

std::string variable_name(const std::string &entry) {
  return entry.substr(0, entry.find('='));
}

// Built before the fork: the test's environment, with TERM and INPUTRC fixed so that neither the
// runner's terminal nor a user's readline setup changes what the screen shows, and then OVERRIDES.
std::vector<std::string> child_environment(const std::vector<std::string> &overrides) {
  std::vector<std::string> set{"TERM=dumb", "INPUTRC=/dev/null"};
  set.insert(set.end(), overrides.begin(), overrides.end());
  auto overridden = [&set](const std::string &entry, std::size_t after) {
    for (std::size_t i = after; i < set.size(); ++i) {
      if (variable_name(set[i]) == variable_name(entry)) {
        return true;
      }
    }
    return false;
  };
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e) {
    if (!overridden(*e, 0)) {
      env.emplace_back(*e);
    }
  }
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (!overridden(set[i], i + 1)) {
      env.push_back(set[i]);
    }
  }
  return env;
}

std::vector<char *> pointers(std::vector<std::string> &texts) {
  std::vector<char *> p;
  p.reserve(texts.size() + 1);
  for (auto &t : texts) {
    p.push_back(t.data());
  }
  p.push_back(nullptr);
  return p;
}

void say(int fd, const std::string &text) {
  if (write(fd, text.data(), text.size()) < 0) {
    _exit(124);
  }
}

// Starts ARGV as the foreground job in a process group of its own, since a stop from the terminal is
// discarded for an orphaned group.
pid_t start_foreground_job(char *const argv[], char *const envp[]) {
  signal(SIGTTOU, SIG_IGN);
  pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  return job;
}

// A shell's job control in miniature, run as the terminal's session leader; what happens is told on
// REPORT. When the job stops, the shell takes the terminal and reads a command line from it as a shell
// does, which shows the terminal usable and writes on the screen, then continues the job in the
// foreground. The job's status becomes the shell's.
[[noreturn]] void run_job_shell(int report, char *const argv[], char *const envp[]) {
  pid_t job = start_foreground_job(argv, envp);
  for (;;) {
    int wait_status = 0;
    if (waitpid(job, &wait_status, WUNTRACED) < 0) {
      if (errno == EINTR) {
        continue;
      }
      say(report, "[lost]\n");
      _exit(125);
    }
    if (WIFSTOPPED(wait_status)) {
      tcsetpgrp(STDIN_FILENO, getpid());
      say(report, "[stopped " + std::to_string(WSTOPSIG(wait_status)) + "]\n");
      std::string line;
      char c = 0;
      while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
        line += c;
      }
      say(report, "[line " + line + "]\n");
      tcsetpgrp(STDIN_FILENO, job);
      kill(-job, SIGCONT);
      continue;
    }
    if (WIFSIGNALED(wait_status)) {
      say(report, "[signal " + std::to_string(WTERMSIG(wait_status)) + "]\n");
      _exit(128 + WTERMSIG(wait_status));
    }
    say(report, "[exit " + std::to_string(WEXITSTATUS(wait_status)) + "]\n");
    _exit(WEXITSTATUS(wait_status));
  }
}

void close_fd(int &fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// Collects whatever arrives within MS milliseconds; false when nothing did.
bool pump(pty_run &run, int ms) {
  struct {
    int *fd;
    std::string *into;
  } sources[] = {{&run.master, &run.term},
                 {&run.output_fd, &run.out},
                 {&run.error_fd, &run.err},
                 {&run.report_fd, &run.report}};
  pollfd fds[4];
  nfds_t n = 0;
  for (auto &s : sources) {
    fds[n++] = {*s.fd, POLLIN, 0};
  }
  if (poll(fds, n, ms) <= 0) {
    return false;
  }
  bool any = false;
  for (nfds_t i = 0; i < n; ++i) {
    if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
      continue;
    }
    char buffer[4096];
    ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    if (got > 0) {
      sources[i].into->append(buffer, static_cast<std::size_t>(got));
      any = true;
    } else if (sources[i].fd != &run.master) {
      close_fd(*sources[i].fd);
    }
  }
  return any;
}

// Whether the terminal's foreground process (the program, also under the job shell) sleeps waiting for
// input: in a read of standard input, or in the wait before it that Readline makes. A signal from the
// terminal then interrupts that wait instead of landing between the switch and the read.
bool waits_for_input(const pty_run &run) {
  pid_t job = tcgetpgrp(run.master);
  bool got = false;
  char line[256] = {};
  {
    file_owner in(job > 0 ? std::fopen(("/proc/" + std::to_string(job) + "/syscall").c_str(), "r") : nullptr);
    if (in.fp == nullptr) {
      return true; // not to be seen here: the switch alone has to do
    }
    got = std::fgets(line, sizeof line, in.fp) != nullptr;
  }
  // The call's number, then its arguments in hexadecimal, the first of them the descriptor.
  char *end = nullptr;
  long call = got ? std::strtol(line, &end, 10) : 0;
  if (!got || end == line || *end != ' ') {
    return false; // "running"
  }
  char *fd_end = nullptr;
  unsigned long fd = std::strtoul(end + 1, &fd_end, 16);
  if (fd_end == end + 1) {
    return false;
  }
  if (call == SYS_read) {
    return fd == STDIN_FILENO;
  }
#ifdef SYS_select
  if (call == SYS_select) {
    return true;
  }
#endif
#ifdef SYS_poll
  if (call == SYS_poll) {
    return true;
  }
#endif
  return call == SYS_pselect6 || call == SYS_ppoll;
}

std::string ending_text(int wait_status) {
  return WIFSIGNALED(wait_status) ? "signal " + std::to_string(WTERMSIG(wait_status))
                                  : "exit " + std::to_string(WEXITSTATUS(wait_status));
}

} // namespace

pty_run::~pty_run() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  for (int *fd : {&master, &slave, &output_fd, &error_fd, &report_fd}) {
    close_fd(*fd);
  }
}

bool start_program(pty_run &run, const pty_options &options) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  if (openpty(&run.master, &run.slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return false;
  }
  tcgetattr(run.slave, &run.initial);
  int output_pipe[2] = {-1, -1};
  int error_pipe[2] = {-1, -1};
  int report_pipe[2] = {-1, -1};
  if (pipe2(error_pipe, O_CLOEXEC) != 0 || (options.piped_stdout && pipe2(output_pipe, O_CLOEXEC) != 0) ||
      (options.job_control && pipe2(report_pipe, O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return false;
  }
  std::vector<std::string> args{SIGTABLE_BIN};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = child_environment(options.env);
  std::vector<char *> argv = pointers(args);
  std::vector<char *> envp = pointers(env);
  run.pid = fork();
  if (run.pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return false;
  }
  if (run.pid == 0) {
    close(run.master);
    if (login_tty(run.slave) != 0) {
      _exit(125);
    }
    dup2(error_pipe[1], STDERR_FILENO);
    if (options.piped_stdout) {
      dup2(output_pipe[1], STDOUT_FILENO);
    }
    if (chdir(options.dir.c_str()) != 0) {
      _exit(126);
    }
    // The program meets a broken pipe as a user's shell starts it, not as the test process ignores it.
    signal(SIGPIPE, SIG_DFL);
    if (options.ignore_interrupt) {
      signal(SIGINT, SIG_IGN);
    }
    if (options.job_control) {
      run_job_shell(report_pipe[1], argv.data(), envp.data());
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  fcntl(run.master, F_SETFL, O_NONBLOCK);
  close(error_pipe[1]);
  run.error_fd = error_pipe[0];
  if (options.piped_stdout) {
    close(output_pipe[1]);
    run.output_fd = output_pipe[0];
  }
  if (options.job_control) {
    close(report_pipe[1]);
    run.report_fd = report_pipe[0];
  }
  return true;
}

void type_keys(const pty_run &run, const std::string &keys) {
  ssize_t put = write(run.master, keys.data(), keys.size());
  EXPECT_EQ(put, static_cast<ssize_t>(keys.size())) << std::strerror(errno);
}

std::size_t wait_for_text(pty_run &run, const std::string &stream, const std::string &text,
                          std::size_t from) {
  double deadline = clock_now() + DEADLINE;
  for (;;) {
    std::size_t at = stream.find(text, from);
    if (at != std::string::npos) {
      return at + text.size();
    }
    if (clock_now() > deadline) {
      ADD_FAILURE() << "no " << testing::PrintToString(text) << " after " << from << " in "
                    << testing::PrintToString(stream);
      return std::string::npos;
    }
    pump(run, 20);
  }
}

bool wait_for_raw_mode(pty_run &run) {
  double deadline = clock_now() + DEADLINE;
  while ((read_settings(run).c_lflag & ICANON) != 0 || !waits_for_input(run)) {
    if (clock_now() > deadline) {
      ADD_FAILURE() << "the program does not wait for a key with line mode off; the terminal shows "
                    << testing::PrintToString(run.term);
      return false;
    }
    pump(run, 2);
  }
  return true;
}

termios read_settings(const pty_run &run) {
  termios t{};
  tcgetattr(run.slave, &t);
  return t;
}

std::string finish_run(pty_run &run) {
  double deadline = clock_now() + DEADLINE;
  int wait_status = 0;
  while (waitpid(run.pid, &wait_status, WNOHANG) != run.pid) {
    if (clock_now() > deadline) {
      ADD_FAILURE() << "the program did not end; the terminal shows " << testing::PrintToString(run.term);
      return "running";
    }
    pump(run, 5);
  }
  run.pid = -1;
  // The pipes end with the program; the terminal, whose slave side stays open, once it has been quiet.
  while ((run.output_fd >= 0 || run.error_fd >= 0 || run.report_fd >= 0) && clock_now() < deadline) {
    pump(run, 20);
  }
  while (pump(run, 50)) {
  }
  return ending_text(wait_status);
}
