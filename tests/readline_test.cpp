// File names typed on a terminal: completion, history and editing, and the plain read whenever only
// one side is a terminal.
#include "runbinary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Two chips, so that a table written from it is easy to tell.
const char BOARD[] = "U1\n74LS00\nNAND gate\nQuad NAND\n1\n1A\nIn\nJ1.1\nI7F3A\n$U2\n74LS04\nInverter\nHex\n"
                     "2\n1Y\nOut\nU1.1\nO0C21\n$";
const char BOARDTABLE[] = "System chip number:  U1\nChip name:           NAND gate\n\n"
                          "Pin number          Signature\n 1                  7F3A\n\n"
                          "System chip number:  U2\nChip name:           Inverter\n\n"
                          "Pin number          Signature\n 2                  0C21\n\n";

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The program on the slave side of a pseudo-terminal; the test types on the master side.
struct ptyrun {
  pid_t pid = -1;
  int master = -1;
  int errfd = -1;
  std::string screen;   // everything the program wrote to the terminal
  std::size_t seen = 0; // how far waitfor has looked
  std::string err;      // everything it wrote on standard error, which is a pipe

  ptyrun() = default;
  ptyrun(const ptyrun &) = delete;
  ptyrun &operator=(const ptyrun &) = delete;
  ~ptyrun() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (int fd : {master, errfd}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
};

// The environment for the child, built before the fork: a known terminal, and no user's readline setup.
std::vector<std::string> childenvironment() {
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "TERM=", 5) != 0 && std::strncmp(*e, "INPUTRC=", 8) != 0) {
      env.emplace_back(*e);
    }
  }
  env.emplace_back("TERM=xterm");
  env.emplace_back("INPUTRC=/dev/null");
  return env;
}

// A shell's job control in miniature, as the terminal's session leader. When the job stops, a byte goes to
// STOPPED and the shell takes the terminal; a byte from GO continues the job in the foreground. The job's
// status becomes the shell's.
[[noreturn]] void jobshell(int go, int stopped, char *argv[], char *envp[]) {
  pid_t job = startforegroundjob(argv, envp);
  for (;;) {
    int ws = 0;
    if (waitpid(job, &ws, WUNTRACED) < 0) {
      if (errno == EINTR) {
        continue;
      }
      _exit(125);
    }
    if (!WIFSTOPPED(ws)) {
      _exit(WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws));
    }
    tcsetpgrp(STDIN_FILENO, getpid());
    char c = 0;
    if (write(stopped, "s", 1) != 1 || read(go, &c, 1) != 1) {
      _exit(124);
    }
    tcsetpgrp(STDIN_FILENO, job);
    kill(-job, SIGCONT);
  }
}

// Starts the program in DIR on a fresh 80x24 terminal; when OUTFD is not -1 its standard output goes
// there instead of to the terminal. With GO and STOPPED it runs as a job under jobshell.
void start(ptyrun &run, const std::string &dir, int outfd = -1, int go = -1, int stopped = -1) {
  std::vector<std::string> env = childenvironment();
  std::vector<char *> envp;
  for (auto &e : env) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  std::string bin = SIGTABLE_BIN;
  char *argv[] = {bin.data(), nullptr};
  struct winsize ws {};
  ws.ws_row = 24;
  ws.ws_col = 80;
  int errp[2];
  ASSERT_EQ(pipe2(errp, O_CLOEXEC), 0);
  run.pid = forkpty(&run.master, nullptr, nullptr, &ws);
  ASSERT_GE(run.pid, 0) << std::strerror(errno);
  if (run.pid == 0) {
    dup2(errp[1], STDERR_FILENO);
    if (outfd >= 0) {
      dup2(outfd, STDOUT_FILENO);
    }
    if (chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    if (go >= 0) {
      jobshell(go, stopped, argv, envp.data());
    }
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  close(errp[1]);
  run.errfd = errp[0];
  fcntl(run.master, F_SETFL, O_NONBLOCK);
}

// Reads what the program wrote, waiting at most TIMEOUT seconds: 1 when something came, 0 when nothing
// did, -1 once the terminal is closed.
int drain(ptyrun &run, double timeout) {
  pollfd pfd[2] = {{run.master, POLLIN, 0}, {run.errfd, POLLIN, 0}};
  if (poll(pfd, 2, static_cast<int>(timeout * 1000)) <= 0) {
    return 0;
  }
  char buf[4096];
  if (pfd[1].revents != 0) {
    ssize_t got = read(run.errfd, buf, sizeof buf);
    if (got > 0) {
      run.err.append(buf, static_cast<std::size_t>(got));
    } else {
      close(run.errfd);
      run.errfd = -1;
    }
  }
  if (pfd[0].revents == 0) {
    return 0;
  }
  ssize_t got = read(run.master, buf, sizeof buf);
  if (got > 0) {
    run.screen.append(buf, static_cast<std::size_t>(got));
    return 1;
  }
  return got < 0 && errno == EAGAIN ? 0 : -1;
}

// Waits until TEXT shows after what earlier waits found.
bool waitfor(ptyrun &run, const std::string &text, double timeout = 10.0) {
  double deadline = now() + timeout;
  for (;;) {
    std::size_t at = run.screen.find(text, run.seen);
    if (at != std::string::npos) {
      run.seen = at + text.size();
      return true;
    }
    if (now() > deadline || drain(run, 0.05) < 0) {
      return false;
    }
  }
}

// Waits until the program has switched echo off: readline or the key read is then waiting for keys.
bool waitswitched(ptyrun &run, double timeout = 10.0) {
  double deadline = now() + timeout;
  for (;;) {
    termios t{};
    if (tcgetattr(run.master, &t) == 0 && (t.c_lflag & ECHO) == 0) {
      return true;
    }
    if (now() > deadline || drain(run, 0.01) < 0) {
      return false;
    }
  }
}

void type(ptyrun &run, const std::string &keys) {
  ASSERT_EQ(write(run.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

// Waits for the end of the run and gives back its status (128 + signal when a signal ended it), or -1
// when it did not end in time.
int finish(ptyrun &run, double timeout = 10.0) {
  double deadline = now() + timeout;
  int ws = 0;
  while (waitpid(run.pid, &ws, WNOHANG) == 0) {
    if (now() > deadline) {
      return -1;
    }
    drain(run, 0.05);
  }
  run.pid = -1;
  while (drain(run, 0.05) > 0 || (run.errfd >= 0 && now() < deadline)) {
  }
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

// The fixture folder: a structure file in a folder of its own, so that "bo" completes to the folder, and
// one whose name has a blank.
std::string makeboards() {
  std::string dir = maketempdir();
  EXPECT_EQ(mkdir((dir + "/boards").c_str(), 0777), 0);
  writefile(dir + "/boards/alu.txt", BOARD);
  writefile(dir + "/my board.txt", BOARD);
  return dir;
}

// One exchange: wait for the prompt, then for the program to take keys, then type.
struct step {
  std::string prompt;
  std::string keys;
};

struct editcase {
  const char *name;
  std::vector<step> steps;
  std::vector<std::string> shown; // texts that the terminal must show, in this order
  bool table;                     // table.txt must then hold the table of BOARD
  int status = 0;
};

const std::string UP = "\x1b[A";
const std::string LEFT = "\x1b[D";
const std::string BACKSPACE = "\x7f";
const std::string NAMEPROMPT = "Enter filename.\r\n";
const std::string RETRYPROMPT = "Enter filename\r\n";
const std::string KEYPROMPT = "Enter option: y/n.\r\n";
const std::string TABLEQUESTION = "Write the signature table to a file?\r\n";

const std::vector<editcase> editcases = {
    // No blank may follow a completed name: it would become part of the name and the open would fail.
    {"TabCompletesFolderThenFile",
     {{NAMEPROMPT, "bo\tal\t\r"}, {KEYPROMPT, "y"}, {NAMEPROMPT, "table.txt\r"}},
     {"boards/alu.txt", TABLEQUESTION, KEYPROMPT + NAMEPROMPT},
     true},
    // The whole line is the name, blanks and all.
    {"TabCompletesANameWithABlank",
     {{NAMEPROMPT, "my b\t\r"}, {KEYPROMPT, "y"}, {NAMEPROMPT, "table.txt\r"}},
     {"my board.txt", TABLEQUESTION},
     true},
    {"UpRecallsTheNameThatFailedForMending",
     {{NAMEPROMPT, "boards/alo.txt\r"},
      {KEYPROMPT, "y"},
      {RETRYPROMPT, UP + LEFT + LEFT + LEFT + LEFT + BACKSPACE + "u\r"},
      {KEYPROMPT, "n"}},
     {"Error: cannot open file - boards/alo.txt\r\n", TABLEQUESTION},
     false},
    // Up Up from the last name: the one before it, not an empty name nor a repeat of the last.
    {"UpSkipsEmptyAndRepeatedNames",
     {{NAMEPROMPT, "a.txt\r"},
      {KEYPROMPT, "y"},
      {RETRYPROMPT, "b.txt\r"},
      {KEYPROMPT, "y"},
      {RETRYPROMPT, "\r"},
      {KEYPROMPT, "y"},
      {RETRYPROMPT, UP + "\r"},
      {KEYPROMPT, "y"},
      {RETRYPROMPT, UP + UP + "\r"},
      {KEYPROMPT, "n"}},
     {"file - a.txt\r\n", "file - b.txt\r\n", "file - \r\n", "file - b.txt\r\n", "file - a.txt\r\n"},
     false,
     1},
    {"KeysAfterTheOptionStayForTheName",
     {{NAMEPROMPT, "nosuch.txt\r"}, {KEYPROMPT, "yboards/alu.txt\r"}, {KEYPROMPT, "n"}},
     {"Error: cannot open file - nosuch.txt\r\n", TABLEQUESTION},
     false},
    // Only the first 99 characters can be kept, and they are not the name typed.
    {"LongNameIsNeverOpened",
     {{NAMEPROMPT, "nosuch.txt\r"},
      {KEYPROMPT, "y"},
      {RETRYPROMPT, std::string(120, 'a') + "\r"},
      {KEYPROMPT, "n"}},
     {"Error: cannot open file - " + std::string(99, 'a') + "\r\n"},
     false,
     1},
    // Readline rings its bell on standard error, where the program writes nothing.
    {"NoBellOnStandardErrorWhenNothingCompletes", {{NAMEPROMPT, "zz\t\t\x15\x04"}}, {}, false},
    {"EndOfInputAtANameEndsTheRun", {{NAMEPROMPT, "\x04"}}, {}, false},
};

void PrintTo(const editcase &c, std::ostream *os) {
  *os << c.name;
}

class Editing : public testing::TestWithParam<editcase> {};

TEST_P(Editing, OnATerminal) {
#ifndef SIGTABLE_HAVE_READLINE
  GTEST_SKIP() << "built without GNU Readline";
#endif
  const editcase &c = GetParam();
  std::string dir = makeboards();
  {
    ptyrun run;
    start(run, dir);
    for (const step &s : c.steps) {
      ASSERT_TRUE(waitfor(run, s.prompt))
          << "no " << testing::PrintToString(s.prompt) << " in " << testing::PrintToString(run.screen);
      ASSERT_TRUE(waitswitched(run)) << testing::PrintToString(run.screen);
      type(run, s.keys);
    }
    EXPECT_EQ(finish(run), c.status) << testing::PrintToString(run.screen);
    EXPECT_EQ(run.err, "");
    // A pasted name and its line break must arrive as typed, not wrapped for another Enter.
    EXPECT_EQ(run.screen.find("\x1b[?2004h"), std::string::npos) << "bracketed paste switched on";
    std::size_t at = 0;
    for (const std::string &text : c.shown) {
      at = run.screen.find(text, at);
      ASSERT_NE(at, std::string::npos)
          << "no " << testing::PrintToString(text) << " in " << testing::PrintToString(run.screen);
      at += text.size();
    }
  }
  if (c.table) {
    EXPECT_EQ(readfile(dir + "/table.txt"), BOARDTABLE);
  } else {
    EXPECT_FALSE(fileexists(dir + "/table.txt"));
  }
  removetree(dir);
}

INSTANTIATE_TEST_SUITE_P(Readline, Editing, testing::ValuesIn(editcases),
                         [](const testing::TestParamInfo<editcase> &p) { return p.param.name; });

struct ending {
  const char *name;
  const char *key; // typed after the first keys of a name, or null to send SIG from outside
  int sig;
};

void PrintTo(const ending &e, std::ostream *os) {
  *os << e.name;
}

const ending endings[] = {
    {"CtrlC", "\x03", SIGINT},
    {"SIGTERM", nullptr, SIGTERM},
    {"SIGHUP", nullptr, SIGHUP},
};

class Ending : public testing::TestWithParam<ending> {};

// A signal while a name is typed: readline's own handler gives the terminal back before the signal
// ends the program.
TEST_P(Ending, AtANameRestoresTheTerminal) {
#ifndef SIGTABLE_HAVE_READLINE
  GTEST_SKIP() << "built without GNU Readline";
#endif
  const ending &e = GetParam();
  std::string dir = makeboards();
  {
    ptyrun run;
    start(run, dir);
    ASSERT_TRUE(waitfor(run, NAMEPROMPT));
    ASSERT_TRUE(waitswitched(run));
    type(run, "boa");
    ASSERT_TRUE(waitfor(run, "boa"));
    if (e.key != nullptr) {
      type(run, e.key);
    } else {
      kill(run.pid, e.sig);
    }
    EXPECT_EQ(finish(run), 128 + e.sig) << testing::PrintToString(run.screen);
    EXPECT_EQ(run.err, "");
    // A fresh terminal has line mode, echo and CR-to-LF on; readline switches all three off.
    termios after{};
    ASSERT_EQ(tcgetattr(run.master, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
    EXPECT_EQ(after.c_iflag & ICRNL, static_cast<tcflag_t>(ICRNL));
  }
  removetree(dir);
}

INSTANTIATE_TEST_SUITE_P(Readline, Ending, testing::ValuesIn(endings),
                         [](const testing::TestParamInfo<ending> &p) { return p.param.name; });

// Ctrl-Z while a name is typed stops the program with the terminal given back; after the job goes on,
// the prompt and the name typed so far are shown again and the typing goes on from there.
TEST(TerminalState, StopAndContinueAtAName) {
#ifndef SIGTABLE_HAVE_READLINE
  GTEST_SKIP() << "built without GNU Readline";
#endif
  std::string dir = makeboards();
  int go[2];
  int stopped[2];
  ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(stopped, O_CLOEXEC), 0);
  {
    ptyrun run;
    start(run, dir, -1, go[0], stopped[1]);
    ASSERT_TRUE(waitfor(run, NAMEPROMPT));
    ASSERT_TRUE(waitswitched(run));
    // Ctrl-Z empties the terminal's input, so it comes once readline has shown the keys before it.
    type(run, "boards/al");
    ASSERT_TRUE(waitfor(run, "boards/al"));
    type(run, "\x1a");
    pollfd pfd{stopped[0], POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 10000), 1) << testing::PrintToString(run.screen);
    char c = 0;
    ASSERT_EQ(read(stopped[0], &c, 1), 1) << testing::PrintToString(run.screen);
    termios t{};
    ASSERT_EQ(tcgetattr(run.master, &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_EQ(t.c_iflag & ICRNL, static_cast<tcflag_t>(ICRNL));
    while (drain(run, 0.05) > 0) {
    }
    run.seen = run.screen.size();
    ASSERT_EQ(write(go[1], "g", 1), 1);
    // The shell has written on the screen meanwhile: the prompt line comes back above the name.
    EXPECT_TRUE(waitfor(run, NAMEPROMPT + "boards/al")) << testing::PrintToString(run.screen);
    ASSERT_TRUE(waitswitched(run));
    type(run, "u.txt\r");
    ASSERT_TRUE(waitfor(run, TABLEQUESTION)) << testing::PrintToString(run.screen);
    ASSERT_TRUE(waitfor(run, KEYPROMPT));
    ASSERT_TRUE(waitswitched(run));
    type(run, "n");
    EXPECT_EQ(finish(run), 0) << testing::PrintToString(run.screen);
    EXPECT_EQ(run.err, "");
  }
  for (int fd : {go[0], go[1], stopped[0], stopped[1]}) {
    close(fd);
  }
  removetree(dir);
}

// Standard input a terminal but standard output a pipe: the plain read, byte for byte, so a Tab is
// part of the name and nothing but the dialogue reaches the pipe.
TEST(TerminalOnOneSide, OutputToAPipeKeepsThePlainRead) {
  std::string dir = makeboards();
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  std::string got;
  int status = -1;
  {
    ptyrun run;
    start(run, dir, out[1]);
    close(out[1]);
    type(run, "bo\tx\rn");
    double deadline = now() + 10.0;
    for (;;) {
      pollfd pfd{out[0], POLLIN, 0};
      drain(run, 0);
      if (now() > deadline || poll(&pfd, 1, 50) < 0) {
        break;
      }
      if (pfd.revents == 0) {
        continue;
      }
      char buf[4096];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) {
        break;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
    status = finish(run);
  }
  close(out[0]);
  EXPECT_EQ(got, "Enter filename.\nError: cannot open file - bo\tx\nCheck filename. Check the drive.\n"
                 "Enter 'y' to try again.\nEnter 'n' to abort.\nEnter option: y/n.\n");
  EXPECT_EQ(status, 1);
  removetree(dir);
}

} // namespace
