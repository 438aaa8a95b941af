// The README's examples run as a user would run them, so that the page cannot drift from the program.
// An indented code block whose first line begins with "$ " is a session: each such line a command, the
// lines after it up to the next command or the block's end its output. Blocks that do not begin so
// (the set-up commands, file excerpts) are not run. The commands run in order, by /bin/sh, in one
// scratch folder that holds a copy of examples/, with the built program first on the PATH, as the
// README sets it up; standard error goes with standard output, as a terminal shows them.
#include "fixtures.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct command {
  int line; // of the README, from 1
  std::string text;
  std::vector<std::string> output;
};

struct session {
  std::vector<command> commands;
  std::vector<std::string> faults; // what no command can be taken from
};

std::vector<std::string> splitlines(const std::string &text) {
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

bool isblank(const std::string &line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

bool iscode(const std::string &line) {
  return line.compare(0, 4, "    ") == 0 && !isblank(line);
}

// An editor may drop the blanks that end a line, and Markdown shows none: they are not compared.
std::string trimmed(std::string line) {
  line.erase(line.find_last_not_of(" \t") + 1);
  return line;
}

// The commands of every session block of a Markdown page, with their output.
session readsession(const std::string &page) {
  session s;
  std::vector<std::string> lines = splitlines(page);
  std::size_t i = 0;
  while (i < lines.size()) {
    if (!iscode(lines[i]) || (i > 0 && !isblank(lines[i - 1]))) {
      ++i;
      continue;
    }
    // The block goes on across blank lines that more code follows.
    std::size_t end = i;
    for (std::size_t j = i; j < lines.size(); ++j) {
      if (iscode(lines[j])) {
        end = j + 1;
      } else if (!isblank(lines[j])) {
        break;
      }
    }
    bool run = lines[i].compare(4, 2, "$ ") == 0;
    for (std::size_t j = i; j < end; ++j) {
      std::string text = lines[j].size() >= 4 ? lines[j].substr(4) : "";
      if (text.compare(0, 2, "$ ") == 0) {
        if (run) {
          s.commands.push_back({static_cast<int>(j + 1), text.substr(2), {}});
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
std::string linediff(const std::vector<std::string> &expected, const std::vector<std::string> &got) {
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
  session s = readsession(page);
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
  EXPECT_EQ(linediff({"a", "b", "c"}, {"a", "x", "c", "d"}), "  a\n+ x\n- b\n  c\n+ d\n");
}

// A newcomer's page.
TEST(Readme, IsShort) {
  std::vector<std::string> lines = splitlines(readfile(SIGTABLE_README));
  EXPECT_LE(lines.size(), 250U);
}

TEST(Readme, EveryCommandWritesWhatThePageShows) {
  // The search's example reads the gates from KiCad's library, which the tests' set-up installs.
  if (!exists("/usr/share/kicad/symbols/74xx.kicad_sym")) {
    GTEST_SKIP() << "KiCad's symbol libraries are not installed (apt-get install kicad-symbols)";
  }
  session s = readsession(readfile(SIGTABLE_README));
  for (const std::string &fault : s.faults) {
    ADD_FAILURE() << fault;
  }
  ASSERT_FALSE(s.commands.empty());

  tempdir scratch;
  ASSERT_EQ(
      runbinary(scratch.path, "", 10.0, {"/bin/cp", "-R", SIGTABLE_EXAMPLES, scratch.at("examples")}).status,
      0);
  std::string bin = SIGTABLE_BIN;
  std::string build = bin.substr(0, bin.rfind('/'));
  // Each command runs where the one before it left off; the folder it ends in follows its output.
  const std::string shell =
      "PATH=\"$2:$PATH\"; unset KICAD9_SYMBOL_DIR KICAD8_SYMBOL_DIR KICAD7_SYMBOL_DIR "
      "KICAD6_SYMBOL_DIR; cd \"$1\" || exit 125; eval \"$3\" 2>&1; printf '\\036%s' \"$PWD\"";
  std::string folder = scratch.path;
  for (const command &c : s.commands) {
    runresult r = runbinary(scratch.path, "", 60.0, {"/bin/sh", "-c", shell, "sh", folder, build, c.text});
    std::size_t mark = r.out.rfind('\036');
    ASSERT_FALSE(r.timedout) << "README.md:" << c.line << ": $ " << c.text << "\ndid not end";
    ASSERT_NE(mark, std::string::npos) << "README.md:" << c.line << ": $ " << c.text << "\n"
                                       << r.out << r.err;
    folder = r.out.substr(mark + 1);
    std::vector<std::string> got;
    for (const std::string &line : splitlines(r.out.substr(0, mark))) {
      got.push_back(trimmed(line));
    }
    EXPECT_TRUE(got == c.output) << "README.md:" << c.line << ": $ " << c.text << "\n"
                                 << "- the README, + the run:\n"
                                 << linediff(c.output, got) << r.err;
  }
}

} // namespace
