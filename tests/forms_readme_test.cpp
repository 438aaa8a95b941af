// The README's examples run as a user would run them, so that the page cannot drift from the program.
// An indented code block whose first line begins with "$ " is a session: each such line a command, the
// lines after it up to the next command or the block's end its output. Blocks that do not begin so
// (the set-up commands, file excerpts) are not run. The commands run in order, by /bin/sh, each block in
// a scratch folder of its own: the first holds a copy of examples/, each after it a copy of what the
// block before it left, where it left off. The built program is first on the PATH, as the README sets
// it up; standard error goes with standard output, as a terminal shows them.
// Each command runs in a process group of its own, which is ended when its shell is, so that nothing it
// left running outlives it; what it writes is read up to a bound.
#include "fixtures.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct command {
  int line; // of the README, from 1
  std::string text;
  std::vector<std::string> output;
  int block = 0; // the session block it stands in, from 0
};

struct session {
  std::vector<command> commands;
  std::vector<std::string> faults; // what no command can be taken from
};

std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

bool is_blank_line(const std::string &line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

bool is_code(const std::string &line) {
  return line.compare(0, 4, "    ") == 0 && !is_blank_line(line);
}

// An editor may drop the blanks that end a line, and Markdown shows none: they are not compared.
std::string trimmed(std::string line) {
  line.erase(line.find_last_not_of(" \t") + 1);
  return line;
}

// The commands of every session block of a Markdown page, with their output.
session read_session(const std::string &page) {
  session s;
  std::vector<std::string> lines = split_lines(page);
  std::size_t i = 0;
  int blocks = 0;
  while (i < lines.size()) {
    if (!is_code(lines[i]) || (i > 0 && !is_blank_line(lines[i - 1]))) {
      ++i;
      continue;
    }
    // The block goes on across blank lines that more code follows.
    std::size_t end = i;
    for (std::size_t j = i; j < lines.size(); ++j) {
      if (is_code(lines[j])) {
        end = j + 1;
      } else if (!is_blank_line(lines[j])) {
        break;
      }
    }
    bool run = lines[i].compare(4, 2, "$ ") == 0;
    int block = run ? blocks++ : -1;
    for (std::size_t j = i; j < end; ++j) {
      std::string text = lines[j].size() >= 4 ? lines[j].substr(4) : "";
      if (text.compare(0, 2, "$ ") == 0) {
        if (run) {
          s.commands.push_back({static_cast<int>(j + 1), text.substr(2), {}, block});
        } else {
          s.faults.push_back("README.md:" + std::to_string(j + 1) +
                             ": a command in a block that does not begin with one is never run");
        }
      } else if (run) {
        s.commands.back().output.push_back(trimmed(text));
      }
    }
    i = end;
  }
  return s;
}

// The lines of EXPECTED and GOT, each marked "  " when both have it, "- " when only the README shows it
// and "+ " when only the run wrote it.
std::string line_diff(const std::vector<std::string> &expected, const std::vector<std::string> &got) {
  std::size_t n = expected.size();
  std::size_t m = got.size();
  std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t a = n; a-- > 0;) {
    for (std::size_t b = m; b-- > 0;) {
      common[a][b] =
          expected[a] == got[b] ? common[a + 1][b + 1] + 1 : std::max(common[a + 1][b], common[a][b + 1]);
    }
  }
  std::string diff;
  std::size_t a = 0;
  std::size_t b = 0;
  while (a < n || b < m) {
    if (a < n && b < m && expected[a] == got[b]) {
      diff += "  " + expected[a++] + "\n";
      ++b;
    } else if (b < m && (a == n || common[a][b + 1] >= common[a + 1][b])) {
      diff += "+ " + got[b++] + "\n";
    } else {
      diff += "- " + expected[a++] + "\n";
    }
  }
  return diff;
}

// What a command wrote, as far as the bound, and how it ended.
struct group_run {
  std::string out;
  bool ended = false; // its shell ended before the time was up
  bool cut = false;   // it wrote more than the bound
};

constexpr std::size_t OUTPUT_BOUND = std::size_t{1} << 20;

// Reads what FD holds now, without waiting, into R up to the bound; false at its end or the bound.
bool read_ready(int fd, group_run &r) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      return got < 0 && errno == EAGAIN;
    }
    std::size_t room = OUTPUT_BOUND - std::min(OUTPUT_BOUND, r.out.size());
    r.out.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    if (static_cast<std::size_t>(got) > room) {
      r.cut = true;
      return false;
    }
  }
}

// ARGS run in a process group of their own, standard output and error on one pipe, standard input
// empty, for at most TIMEOUT seconds. Once the first process has ended, what the pipe holds is read,
// and the whole group is killed, whatever it left running.
group_run run_in_group(const std::vector<std::string> &args, double timeout) {
  group_run r;
  int out[2];
  if (pipe(out) != 0) {
    return r;
  }
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &a : args) {
      argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  setpgid(pid, pid);
  close(out[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  double deadline = clock_now() + timeout;
  int wait_status = 0;
  bool reaped = false;
  bool piped = true;
  while (clock_now() < deadline && !r.cut) {
    pollfd fd = {out[0], POLLIN, 0};
    // At the pipe's end the shell may not yet be one to wait for: it is looked at again shortly.
    if (piped) {
      poll(&fd, 1, 50);
      piped = read_ready(out[0], r);
    } else {
      usleep(5000);
    }
    reaped = waitpid(pid, &wait_status, WNOHANG) == pid;
    if (reaped) {
      read_ready(out[0], r);
      break;
    }
  }
  kill(-pid, SIGKILL);
  if (!reaped) {
    waitpid(pid, &wait_status, 0);
  }
  r.ended = reaped;
  close(out[0]);
  return r;
}

TEST(Readme, ACommandsLeftoversAreEndedAndItsOutputBounded) {
  temporary_folder dir;
  double start = clock_now();
  group_run left = run_in_group({"/bin/sh", "-c", "sleep 30 & echo started"}, 20.0);
  EXPECT_TRUE(left.ended);
  EXPECT_EQ(left.out, "started\n");
  group_run endless = run_in_group({"/bin/sh", "-c", "yes"}, 20.0);
  EXPECT_TRUE(endless.cut);
  EXPECT_EQ(endless.out.size(), OUTPUT_BOUND);
  EXPECT_LT(clock_now() - start, 15.0);
}

bool exists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The blocks' rules on a page of each kind of block.
TEST(Readme, SessionsAreTakenFromTheBlocksThatBeginWithACommand) {
  const std::string page = "Set up:\n"
                           "\n"
                           "    apt-get install x\n"
                           "\n"
                           "Run:\n"
                           "\n"
                           "    $ one\n"
                           "    first   \n"
                           "\n"
                           "    second\n"
                           "    $ two\n"
                           "\n"
                           "\n"
                           "An excerpt:\n"
                           "\n"
                           "    U1\n"
                           "    $ three\n";
  session s = read_session(page);
  ASSERT_EQ(s.commands.size(), 2U);
  EXPECT_EQ(s.commands[0].line, 7);
  EXPECT_EQ(s.commands[0].text, "one");
  EXPECT_EQ(s.commands[0].output, (std::vector<std::string>{"first", "", "second"}));
  EXPECT_EQ(s.commands[1].text, "two");
  EXPECT_TRUE(s.commands[1].output.empty());
  EXPECT_EQ(s.faults, (std::vector<std::string>{
                          "README.md:17: a command in a block that does not begin with one is never run"}));
}

TEST(Readme, DiffMarksWhatEachSideHasAlone) {
  EXPECT_EQ(line_diff({"a", "b", "c"}, {"a", "x", "c", "d"}), "  a\n+ x\n- b\n  c\n+ d\n");
}

// A newcomer's page.
TEST(Readme, IsShort) {
  std::vector<std::string> lines = split_lines(read_file(SIGTABLE_README));
  EXPECT_LE(lines.size(), 250U);
}

TEST(Readme, EveryCommandWritesWhatThePageShows) {
  // The search's example reads the gates from KiCad's library, which the tests' set-up installs.
  if (!exists("/usr/share/kicad/symbols/74xx.kicad_sym")) {
    GTEST_SKIP() << "KiCad's symbol libraries are not installed (apt-get install kicad-symbols)";
  }
  session s = read_session(read_file(SIGTABLE_README));
  for (const std::string &fault : s.faults) {
    ADD_FAILURE() << fault;
  }
  ASSERT_FALSE(s.commands.empty());

  std::string bin = SIGTABLE_BIN;
  std::string build = bin.substr(0, bin.rfind('/'));
  // Each command runs where the one before it in its block left off; the folder it ends in follows its
  // output.
  const std::string shell =
      "PATH=\"$2:$PATH\"; unset KICAD9_SYMBOL_DIR KICAD8_SYMBOL_DIR KICAD7_SYMBOL_DIR "
      "KICAD6_SYMBOL_DIR; cd \"$1\" || exit 125; eval \"$3\" 2>&1; printf '\\036%s' \"$PWD\"";
  std::unique_ptr<temporary_folder> scratch;
  std::string folder;
  int block = -1;
  for (const command &c : s.commands) {
    if (c.block != block) {
      block = c.block;
      // The page's walk goes on from where the block before it left off, in a copy of its own.
      auto next = std::make_unique<temporary_folder>();
      std::string from = scratch == nullptr ? SIGTABLE_EXAMPLES : scratch->path + "/.";
      std::string to = scratch == nullptr ? next->at("examples") : next->path;
      ASSERT_EQ(run_binary(next->path, "", 10.0, {"/bin/cp", "-R", from, to}).status, 0);
      std::string base = scratch == nullptr ? "" : scratch->path;
      bool inside = !base.empty() && folder.compare(0, base.size(), base) == 0 &&
                    (folder.size() == base.size() || folder[base.size()] == '/');
      folder = inside ? next->path + folder.substr(base.size()) : next->path;
      scratch = std::move(next);
    }
    group_run r = run_in_group({"/bin/sh", "-c", shell, "sh", folder, build, c.text}, 60.0);
    std::size_t mark = r.out.rfind('\036');
    ASSERT_TRUE(r.ended) << "README.md:" << c.line << ": $ " << c.text << "\ndid not end";
    ASSERT_FALSE(r.cut) << "README.md:" << c.line << ": $ " << c.text << "\nwrote more than its bound";
    ASSERT_NE(mark, std::string::npos) << "README.md:" << c.line << ": $ " << c.text << "\n" << r.out;
    folder = r.out.substr(mark + 1);
    std::vector<std::string> got;
    for (const std::string &line : split_lines(r.out.substr(0, mark))) {
      got.push_back(trimmed(line));
    }
    EXPECT_TRUE(got == c.output) << "README.md:" << c.line << ": $ " << c.text << "\n"
                                 << "- the README, + the run:\n"
                                 << line_diff(c.output, got);
  }
}

} // namespace
