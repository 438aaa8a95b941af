// The built program on a pseudo-terminal: what only a terminal shows of the single-key read (no echo,
// no Enter, the settings given back on every way out, suspending and resuming at the key prompt).
#include "runbinary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

namespace {

const double TIMEOUT = 10.0;

const std::string BOARD = "U1\n74LS00\nNAND gate\nQuad 2-input NAND gate\n"
                          "1\n1A\nInput\nU4.11\nI7F3A\n"
                          "$U2\n74LS161\nCounter\n4-bit binary counter\n$";

const std::string BOARD_TABLE = "System chip number:  U1\nChip name:           NAND gate\n\n"
                                "Pin number          Signature\n 1                  7F3A\n\n"
                                "System chip number:  U2\nChip name:           Counter\n\n"
                                "Pin number          Signature\n\n";

// The prompts as the terminal shows them, with its output line break.
const std::string ENTER_T = "Enter filename.\r\n";
const std::string OPTION_T = "Enter option: y/n.\r\n";
const std::string INVALID_T = "\aInvalid option. Enter 'y' or 'n'.\r\n";

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void say(int fd, const std::string &text) {
  if (write(fd, text.data(), text.size()) < 0) {
    _exit(124);
  }
}

// A shell's job control in miniature, run as the session leader. What happens is told on REPORT.
[[noreturn]] void jobshell(int report, char *const argv[]) {
  pid_t job = startforegroundjob(argv);
  for (;;) {
    int ws = 0;
    if (waitpid(job, &ws, WUNTRACED) < 0) {
      if (errno == EINTR) {
        continue;
      }
      say(report, "[lost]\n");
      _exit(1);
    }
    if (WIFSTOPPED(ws)) {
      tcsetpgrp(STDIN_FILENO, getpid());
      say(report, "[stopped " + std::to_string(WSTOPSIG(ws)) + "]\n");
      // Like a shell, read a command line from the terminal, then continue the job in the foreground.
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
    if (WIFSIGNALED(ws)) {
      say(report, "[signal " + std::to_string(WTERMSIG(ws)) + "]\n");
    } else {
      say(report, "[exit " + std::to_string(WEXITSTATUS(ws)) + "]\n");
    }
    _exit(0);
  }
}

// The program with standard input (and, unless piped, standard output) on a pseudo-terminal whose slave
// side the test keeps open, so its settings can be read at any moment and survive the program.
class ptysession {
public:
  std::string term;   // what the terminal shows (the master side)
  std::string out;    // standard output, when piped
  std::string err;    // standard error, always piped
  std::string report; // the job shell's report
  termios initial{};
  int slave = -1;
  pid_t pid = -1;

  ptysession(const std::string &dir, bool pipedstdout, bool jobcontrol, bool ignoreint = false) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    tcgetattr(slave, &initial);
    int outp[2] = {-1, -1};
    int errp[2] = {-1, -1};
    int repp[2] = {-1, -1};
    if (pipe2(errp, O_CLOEXEC) != 0 || (pipedstdout && pipe2(outp, O_CLOEXEC) != 0) ||
        (jobcontrol && pipe2(repp, O_CLOEXEC) != 0)) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    signal(SIGPIPE, SIG_IGN);
    pid = fork();
    if (pid == 0) {
      close(master);
      if (login_tty(slave) != 0) {
        _exit(125);
      }
      dup2(errp[1], STDERR_FILENO);
      if (pipedstdout) {
        dup2(outp[1], STDOUT_FILENO);
      }
      if (chdir(dir.c_str()) != 0) {
        _exit(126);
      }
      // Keep GNU Readline, where the program uses it for names, from sending terminal controls.
      setenv("TERM", "dumb", 1);
      if (ignoreint) {
        signal(SIGINT, SIG_IGN);
      }
      char program[] = SIGTABLE_BIN;
      char *argv[] = {program, nullptr};
      if (jobcontrol) {
        jobshell(repp[1], argv);
      }
      execv(argv[0], argv);
      _exit(127);
    }
    close(errp[1]);
    errfd = errp[0];
    if (pipedstdout) {
      close(outp[1]);
      outfd = outp[0];
    }
    if (jobcontrol) {
      close(repp[1]);
      reportfd = repp[0];
    }
  }

  ~ptysession() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (int fd : {master, slave, outfd, errfd, reportfd}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }

  ptysession(const ptysession &) = delete;
  ptysession &operator=(const ptysession &) = delete;

  void send(const std::string &bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads until TEXT stands in STREAM at or after FROM, and gives back where it ends; npos on timeout.
  std::size_t waitfor(const std::string &stream, const std::string &text, std::size_t from = 0) {
    double deadline = now() + TIMEOUT;
    for (;;) {
      std::size_t at = stream.find(text, from);
      if (at != std::string::npos) {
        return at + text.size();
      }
      if (now() > deadline) {
        ADD_FAILURE() << "no " << testing::PrintToString(text) << " in " << testing::PrintToString(stream);
        return std::string::npos;
      }
      pump(20);
    }
  }

  termios settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }

  // Waits until the program has switched the terminal out of line mode for its key read (echo is left to
  // the tests to see).
  bool waitswitched() {
    double deadline = now() + TIMEOUT;
    while ((settings().c_lflag & ICANON) != 0) {
      if (now() > deadline) {
        ADD_FAILURE() << "the terminal was not switched for the key";
        return false;
      }
      pump(2);
    }
    return true;
  }

  // Waits for the child to end; its wait status, or -1 on timeout.
  int waitend() {
    double deadline = now() + TIMEOUT;
    while (now() < deadline) {
      int ws = 0;
      if (waitpid(pid, &ws, WNOHANG) == pid) {
        pid = -1;
        pump(0);
        return ws;
      }
      pump(5);
    }
    ADD_FAILURE() << "the program did not end; the terminal shows " << testing::PrintToString(term);
    return -1;
  }

  void expectrestored() const {
    termios t = settings();
    EXPECT_EQ(t.c_lflag, initial.c_lflag);
    EXPECT_EQ(t.c_iflag, initial.c_iflag);
    EXPECT_EQ(t.c_oflag, initial.c_oflag);
    EXPECT_EQ(std::memcmp(t.c_cc, initial.c_cc, sizeof t.c_cc), 0);
    EXPECT_NE(t.c_lflag & ICANON, 0U);
    EXPECT_NE(t.c_lflag & ECHO, 0U);
  }

private:
  int master = -1;
  int outfd = -1;
  int errfd = -1;
  int reportfd = -1;

  // Collects whatever has arrived within MS milliseconds.
  void pump(int ms) {
    struct {
      int *fd;
      std::string *into;
    } sources[] = {{&master, &term}, {&outfd, &out}, {&errfd, &err}, {&reportfd, &report}};
    pollfd fds[4];
    nfds_t n = 0;
    for (auto &s : sources) {
      fds[n++] = {*s.fd, POLLIN, 0};
    }
    if (poll(fds, n, ms) <= 0) {
      return;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      char buf[4096];
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sources[i].into->append(buf, static_cast<std::size_t>(got));
      } else if (sources[i].fd != &master) {
        close(*sources[i].fd);
        *sources[i].fd = -1;
      }
    }
  }
};

class Terminal : public testing::Test {
protected:
  std::string dir = maketempdir();

  void SetUp() override { writefile(dir + "/board.txt", BOARD); }
  void TearDown() override { removetree(dir); }

  // Types the structure file's name and waits for the key prompt of the table question, switched.
  std::size_t toquestion(ptysession &s, const std::string &stream, const std::string &option) {
    s.waitfor(stream, "Enter filename.");
    s.send("board.txt\r");
    std::size_t at = s.waitfor(stream, option);
    s.waitswitched();
    return at == std::string::npos ? 0 : at - option.size();
  }
};

TEST_F(Terminal, KeyIsNotEchoedAndNeedsNoEnter) {
  ptysession s(dir, false, false);
  std::size_t at = toquestion(s, s.term, OPTION_T);
  s.send("y");
  s.waitfor(s.term, ENTER_T, at);
  EXPECT_EQ(s.term.substr(at, OPTION_T.size() + ENTER_T.size()), OPTION_T + ENTER_T);
  s.send("table.txt\r");
  int ws = s.waitend();
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << ws;
  EXPECT_EQ(readfile(dir + "/table.txt"), BOARD_TABLE);
  EXPECT_EQ(s.err, "");
  s.expectrestored();
}

// With standard output piped, the terminal shows only what the line discipline echoes: the typed names,
// never the key. The prompts reach the pipe before each read, and the settings are back after the key.
TEST_F(Terminal, OnlyTheNamesAreEchoedSettingsBackAfterKey) {
  ptysession s(dir, true, false);
  std::size_t at = toquestion(s, s.out, "Enter option: y/n.\n");
  s.send("y");
  s.waitfor(s.out, "Enter filename.\n", at);
  s.expectrestored();
  s.send("table.txt\r");
  int ws = s.waitend();
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << ws;
  EXPECT_EQ(s.out,
            "Enter filename.\nWrite the signature table to a file?\nEnter option: y/n.\nEnter filename.\n");
  EXPECT_EQ(s.term, "board.txt\r\ntable.txt\r\n");
  EXPECT_EQ(readfile(dir + "/table.txt"), BOARD_TABLE);
  EXPECT_EQ(s.err, "");
}

// A cursor key arrives as three codes; each is judged as a key of its own, none echoed.
TEST_F(Terminal, InvalidKeysAndCursorKeyAreJudgedOneCodeAtATime) {
  ptysession s(dir, false, false);
  std::size_t at = toquestion(s, s.term, OPTION_T);
  s.send("\x1b[A");
  std::string expected = OPTION_T + INVALID_T + OPTION_T + INVALID_T + OPTION_T + INVALID_T + OPTION_T;
  s.waitfor(s.term, expected, at);
  EXPECT_EQ(s.term.substr(at), expected);
  s.waitswitched();
  s.send("N");
  int ws = s.waitend();
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << ws;
  EXPECT_EQ(s.term.substr(at), expected);
  EXPECT_FALSE(fileexists(dir + "/table.txt"));
  EXPECT_EQ(s.err, "");
  s.expectrestored();
}

// Standard output piped, so that the name is a plain line read and Ctrl-D is the terminal's end of input
// whenever it arrives.
TEST_F(Terminal, CtrlDAtNameEndsRun) {
  ptysession s(dir, true, false);
  s.waitfor(s.out, "Enter filename.\n");
  s.send("\x04");
  int ws = s.waitend();
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << ws;
  EXPECT_EQ(s.out, "Enter filename.\n");
  EXPECT_EQ(s.err, "");
  s.expectrestored();
}

struct ending {
  const char *name;
  const char *key; // typed at the prompt, or null to send SIG from outside
  int sig;
};

void PrintTo(const ending &e, std::ostream *os) {
  *os << e.name;
}

class TerminalEnding : public Terminal, public testing::WithParamInterface<ending> {};

TEST_P(TerminalEnding, AtKeyPromptRestoresTerminal) {
  const ending &e = GetParam();
  ptysession s(dir, false, false);
  toquestion(s, s.term, OPTION_T);
  if (e.key != nullptr) {
    s.send(e.key);
  } else {
    kill(s.pid, e.sig);
  }
  int ws = s.waitend();
  EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == e.sig) << ws;
  EXPECT_EQ(s.err, "");
  s.expectrestored();
  EXPECT_FALSE(fileexists(dir + "/table.txt"));
}

const ending endings[] = {
    {"CtrlC", "\x03", SIGINT},
    {"SIGTERM", nullptr, SIGTERM},
    {"SIGHUP", nullptr, SIGHUP},
};

std::string endingname(const testing::TestParamInfo<ending> &param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Signal, TerminalEnding, testing::ValuesIn(endings), endingname);

// Started with Ctrl-C ignored, as after `trap '' INT`, the program ignores it at the key prompt too.
TEST_F(Terminal, IgnoredCtrlCStaysIgnoredAtKeyPrompt) {
  ptysession s(dir, false, false, true);
  std::size_t at = toquestion(s, s.term, OPTION_T);
  s.send("\x03");
  s.send("n");
  int ws = s.waitend();
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << ws;
  EXPECT_EQ(s.term.find("^C", at), std::string::npos);
  EXPECT_EQ(s.term.find("Invalid option", at), std::string::npos);
  EXPECT_EQ(s.err, "");
  s.expectrestored();
  EXPECT_FALSE(fileexists(dir + "/table.txt"));
}

// Ctrl-Z at the key prompt stops the program with a usable terminal (line mode and echo, as the shell's
// own line read shows), and after it continues the prompt is back and the key read works again, still
// without echo.
TEST_F(Terminal, CtrlZAtKeyPromptLeavesUsableTerminalAndResumes) {
  ptysession s(dir, false, true);
  std::size_t at = toquestion(s, s.term, OPTION_T);
  s.send("\x1a");
  s.waitfor(s.report, "[stopped " + std::to_string(SIGTSTP) + "]\n");
  s.expectrestored();
  s.send("fg\r");
  s.waitfor(s.report, "[line fg]\n");
  s.waitswitched();
  s.send("y");
  s.waitfor(s.term, ENTER_T, at);
  // The shell wrote on the screen meanwhile, so the prompt is shown again.
  EXPECT_EQ(s.term.substr(at, 2 * OPTION_T.size() + 4 + ENTER_T.size()),
            OPTION_T + "fg\r\n" + OPTION_T + ENTER_T);
  s.send("table.txt\r");
  s.waitfor(s.report, "[exit 0]\n");
  int ws = s.waitend();
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << ws;
  EXPECT_EQ(readfile(dir + "/table.txt"), BOARD_TABLE);
  EXPECT_EQ(s.err, "");
  s.expectrestored();
}

} // namespace
