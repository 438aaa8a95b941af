// The example in examples/ run end to end: the dialogue, the exit status, the table and the sheet it
// writes, through pipes and, as a user sees it, on a terminal.
#include "fixtures.h"
#include "ptyrun.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string EXAMPLE = std::string(SIGTABLE_EXAMPLES) + "/board.txt";
const std::string EXAMPLE_TABLE = std::string(SIGTABLE_EXAMPLES) + "/board-table.txt";
const std::string EXAMPLE_SHEET = std::string(SIGTABLE_EXAMPLES) + "/board-sheet.html";

class Example : public testing::Test {
protected:
  void SetUp() override {
    structure = read_file(EXAMPLE);
    ASSERT_FALSE(structure.empty()) << EXAMPLE;
  }

  temporary_folder dir;
  std::string structure;
};

// The example follows the format to the letter: no final line break after the last '$'.
TEST_F(Example, EndsRightAfterTheLastDollar) {
  EXPECT_EQ(structure.back(), '$');
  EXPECT_EQ(structure.find('\r'), std::string::npos);
}

TEST_F(Example, RunWritesTheTableInTheRepository) {
  check_run(dir, {{{"board.txt", structure}},
                  {},
                  "board.txt\nyboard-table.txt\n",
                  WHOLE_RUN,
                  "",
                  0,
                  {{"board-table.txt", read_file(EXAMPLE_TABLE)}}});
}

// The sheet kept beside the table is the one that the program writes today.
TEST_F(Example, SheetIsTheOneInTheRepository) {
  std::string sheet = read_file(EXAMPLE_SHEET);
  check_run(dir, {{{"board.txt", structure}},
                  {"--sheet", "board.txt", "board-sheet.html"},
                  "",
                  "",
                  "",
                  0,
                  {{"board-sheet.html", sheet}}});
  if (read_file(dir.at("board-sheet.html")) != sheet) {
    ADD_FAILURE() << "remake it: cd examples && ../build/sigtable --sheet board.txt board-sheet.html";
  }
}

// The same board saved by a DOS editor: CR LF line ends and a Ctrl-Z at the end.
TEST_F(Example, DosTwinGivesTheSameTable) {
  check_run(dir, {{{"BOARD.TXT", dos_text(structure) + "\r\n\x1A"}},
                  {},
                  "BOARD.TXT\nyTABLE.TXT\n",
                  WHOLE_RUN,
                  "",
                  0,
                  {{"TABLE.TXT", read_file(EXAMPLE_TABLE)}}});
}

// What the screen shows: the CR of each line break and the control sequences that Readline sends for
// the terminal type taken out.
std::string shown(const std::string &raw) {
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

// A name is typed only once the program reads it: with Readline, once the terminal is switched, so that
// nothing is echoed twice; the plain read takes it from the terminal's line at any time.
void wait_for_name(pty_run &run) {
#ifdef SIGTABLE_HAVE_READLINE
  ASSERT_TRUE(wait_for_raw_mode(run));
#else
  (void)run;
#endif
}

// The transcript that the README shows: the names echoed by the terminal, the y key not.
TEST_F(Example, OnATerminal) {
  write_file(dir.at("board.txt"), structure);
  pty_run run;
  pty_options o;
  o.dir = dir.path;
  o.env = {"TERM=xterm"};
  ASSERT_TRUE(start_program(run, o));
  std::size_t at = wait_for_text(run, run.term, on_terminal(ENTER));
  ASSERT_NE(at, std::string::npos);
  wait_for_name(run);
  type_keys(run, "board.txt\r");
  at = wait_for_text(run, run.term, on_terminal(OPTION), at);
  ASSERT_NE(at, std::string::npos);
  ASSERT_TRUE(wait_for_raw_mode(run));
  type_keys(run, "y");
  ASSERT_NE(wait_for_text(run, run.term, on_terminal(ENTER), at), std::string::npos);
  wait_for_name(run);
  type_keys(run, "board-table.txt\r");
  EXPECT_EQ(finish_run(run), "exit 0");
  EXPECT_EQ(shown(run.term), "Enter filename.\n"
                             "board.txt\n"
                             "Write the signature table to a file?\n"
                             "Enter option: y/n.\n"
                             "Enter filename.\n"
                             "board-table.txt\n");
  EXPECT_EQ(read_file(dir.at("board-table.txt")), read_file(EXAMPLE_TABLE));
}

} // namespace
