// The batch forms writing on a terminal: the file's text shown with its control bytes as `?`; the same
// output through a pipe byte for byte as the file has it.
#include "ptyrun.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A chip whose name clears the screen and whose function sets the terminal's title.
const std::string ESCAPING_BOARD = "U1\n74LS00\nNAND\x1b[2J\nQuad\x1b]0;owned\x07\n1\n1A\nInput\n\nI7F3A\n$";

struct terminal_case {
  const char *name;
  std::vector<std::string> args;
  std::string shown; // what the terminal shows of the name's line
  std::string piped; // what a pipe gets of it
};

void PrintTo(const terminal_case &c, std::ostream *os) {
  *os << c.name;
}

const terminal_case TERMINAL_CASES[] = {
    {"Table",
     {"--table", "board.txt"},
     "Chip name:           NAND?[2J",
     "Chip name:           NAND\x1b[2J\n"},
    {"LearnedStructure", {"--learn", "board.txt", "readings.txt", "-"}, "NAND?[2J", "NAND\x1b[2J\n"},
};

class Terminal : public testing::TestWithParam<terminal_case> {};

TEST_P(Terminal, ShowsAFieldsControlBytesAsQuestionMarks) {
  const terminal_case &c = GetParam();
  temporary_folder dir;
  write_file(dir.at("board.txt"), ESCAPING_BOARD);
  write_file(dir.at("readings.txt"), "U1.1 7F3A\n");
  pty_run run;
  pty_options options;
  options.dir = dir.path;
  options.args = c.args;
  ASSERT_TRUE(start_program(run, options));
  EXPECT_EQ(finish_run(run), "exit 0") << run.err;
  EXPECT_EQ(run.term.find('\x1b'), std::string::npos) << run.term;
  EXPECT_EQ(run.term.find('\x07'), std::string::npos) << run.term;
  EXPECT_NE(run.term.find(c.shown), std::string::npos) << run.term;
}

TEST_P(Terminal, ThroughAPipeKeepsTheFieldsBytes) {
  const terminal_case &c = GetParam();
  temporary_folder dir;
  write_file(dir.at("board.txt"), ESCAPING_BOARD);
  write_file(dir.at("readings.txt"), "U1.1 7F3A\n");
  std::vector<std::string> args{SIGTABLE_BIN};
  args.insert(args.end(), c.args.begin(), c.args.end());
  run_result r = run_binary(dir.path, "", 30.0, args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(c.piped), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Forms, Terminal, testing::ValuesIn(TERMINAL_CASES),
                         [](const testing::TestParamInfo<terminal_case> &p) { return p.param.name; });

} // namespace
