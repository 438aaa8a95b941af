// The example in examples/ run end to end: the dialogue, the exit status and the table it writes,
// through pipes and, as a user sees it, on a terminal.
#include "runbinary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

const std::string EXAMPLE = std::string(SIGTABLE_EXAMPLES) + "/board.txt";
const std::string EXAMPLE_TABLE = std::string(SIGTABLE_EXAMPLES) + "/board-table.txt";

class Example : public testing::Test {
protected:
  void SetUp() override {
    dir = maketempdir();
    structure = readfile(EXAMPLE);
    ASSERT_FALSE(structure.empty()) << EXAMPLE;
  }
  void TearDown() override { removetree(dir); }

  std::string dir;
  std::string structure;
};

// The example follows the format to the letter: no final line break after the last '$'.
TEST_F(Example, EndsRightAfterTheLastDollar) {
  EXPECT_EQ(structure.back(), '$');
  EXPECT_EQ(structure.find('\r'), std::string::npos);
}

TEST_F(Example, RunWritesTheTableInTheRepository) {
  writefile(dir + "/board.txt", structure);
  runresult r = runbinary(dir, "board.txt\nyboard-table.txt\n");
  EXPECT_FALSE(r.timedout);
  EXPECT_EQ(r.out, "Enter filename.\n"
                   "Write the signature table to a file?\n"
                   "Enter option: y/n.\n"
                   "Enter filename.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(fileexists(dir + "/board-table.txt"));
  EXPECT_EQ(readfile(dir + "/board-table.txt"), readfile(EXAMPLE_TABLE));
  EXPECT_EQ(readfile(dir + "/board.txt"), structure);
}

// The same board saved by a DOS editor: CR LF line ends and a Ctrl-Z at the end.
TEST_F(Example, DosTwinGivesTheSameTable) {
  writefile(dir + "/BOARD.TXT", dostext(structure) + "\r\n\x1A");
  runresult r = runbinary(dir, "BOARD.TXT\nyTABLE.TXT\n");
  EXPECT_EQ(r.out, "Enter filename.\n"
                   "Write the signature table to a file?\n"
                   "Enter option: y/n.\n"
                   "Enter filename.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readfile(dir + "/TABLE.TXT"), readfile(EXAMPLE_TABLE));
}

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The program on a pseudo-terminal, driven the way a user types.
class terminalrun {
public:
  explicit terminalrun(const std::string &dir) {
    pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) {
        _exit(126);
      }
      // No inputrc of whoever runs the tests.
      setenv("INPUTRC", "/dev/null", 1);
      execl(SIGTABLE_BIN, SIGTABLE_BIN, static_cast<char *>(nullptr));
      _exit(127);
    }
  }
  ~terminalrun() {
    if (pid > 0 && !ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) {
      close(master);
    }
  }
  terminalrun(const terminalrun &) = delete;
  terminalrun &operator=(const terminalrun &) = delete;

  bool started() const { return pid > 0; }

  // Reads until the screen, counted from the start, holds TEXT COUNT times; false on timeout or end.
  bool waitfor(const std::string &text, int count = 1) {
    double deadline = now() + 10;
    while (occurrences(text) < count) {
      if (!readsome(deadline)) {
        return false;
      }
    }
    return true;
  }

  // Typed only once the program reads without the terminal's echo, so nothing is echoed twice: a key
  // always, and a line when it is edited with readline.
  bool waitforrawmode() {
    double deadline = now() + 10;
    termios t{};
    while (tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) != 0) {
      if (now() > deadline) {
        return false;
      }
      usleep(1000);
    }
    return true;
  }

  void type(const std::string &keys) {
    EXPECT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
  }

  // Reads to the end and gives back the exit status.
  int finish() {
    double deadline = now() + 10;
    while (readsome(deadline)) {
    }
    int ws = 0;
    if (waitpid(pid, &ws, 0) != pid) {
      return -1;
    }
    ended = true;
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }

  // What the screen shows: the CR of each line break and the control sequences (readline's bracketed
  // paste switch) taken out.
  std::string screen() const {
    std::string s;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\x1B' && i + 1 < raw.size() && raw[i + 1] == '[') {
        i += 2;
        while (i < raw.size() && (raw[i] < 0x40 || raw[i] > 0x7E)) {
          ++i;
        }
      } else if (raw[i] != '\r') {
        s += raw[i];
      }
    }
    return s;
  }

private:
  int occurrences(const std::string &text) const {
    std::string s = screen();
    int n = 0;
    for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) {
      ++n;
    }
    return n;
  }

  bool readsome(double deadline) {
    double left = deadline - now();
    if (left <= 0) {
      return false;
    }
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left * 1000) + 1) <= 0) {
      return false;
    }
    char buf[4096];
    ssize_t got = read(master, buf, sizeof buf);
    if (got <= 0) {
      return false; // EIO once the program has ended
    }
    raw.append(buf, static_cast<std::size_t>(got));
    return true;
  }

  int master = -1;
  pid_t pid = -1;
  bool ended = false;
  std::string raw;
};

void waitforlineinput(terminalrun &run) {
#ifdef SIGTABLE_HAVE_READLINE
  ASSERT_TRUE(run.waitforrawmode());
#else
  (void)run;
#endif
}

// The transcript that the README shows: the names echoed by the terminal, the y key not.
TEST_F(Example, OnATerminal) {
  writefile(dir + "/board.txt", structure);
  terminalrun run(dir);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.waitfor("Enter filename.\n")) << run.screen();
  waitforlineinput(run);
  run.type("board.txt\r");
  ASSERT_TRUE(run.waitfor("Enter option: y/n.\n")) << run.screen();
  ASSERT_TRUE(run.waitforrawmode());
  run.type("y");
  ASSERT_TRUE(run.waitfor("Enter filename.\n", 2)) << run.screen();
  waitforlineinput(run);
  run.type("board-table.txt\r");
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.screen(), "Enter filename.\n"
                          "board.txt\n"
                          "Write the signature table to a file?\n"
                          "Enter option: y/n.\n"
                          "Enter filename.\n"
                          "board-table.txt\n");
  EXPECT_EQ(readfile(dir + "/board-table.txt"), readfile(EXAMPLE_TABLE));
}

} // namespace
