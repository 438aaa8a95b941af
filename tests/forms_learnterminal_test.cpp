// --learn at a terminal: each reading typed after its prompt on the same line, written into the file
// before the next prompt, so that a run ended by a signal keeps every reading typed.
#include "ptyrun.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <set>
#include <string>
#include <termios.h>

namespace {

// The nets CLK (U1.1), U1.3 with U2.1, and OUT (U2.5), without signatures.
const std::string DRAFTED = "U1\n74LS00\nNAND gate\nGates\n"
                            "1\n1A\nInput\nCLK\nI\n"
                            "3\n1Y\nOutput\nU2.1\nO\n"
                            "$U2\n74LS74\nFlip-flop\nLatches\n"
                            "1\nD\nInput\nU1.3\nI\n"
                            "5\nQ\nOutput\nOUT\nO\n$";
const std::string CLOCK_LEARNED = "U1\n74LS00\nNAND gate\nGates\n"
                                  "1\n1A\nInput\nCLK\nI7F3A\n"
                                  "3\n1Y\nOutput\nU2.1\nO\n"
                                  "$U2\n74LS74\nFlip-flop\nLatches\n"
                                  "1\nD\nInput\nU1.3\nI\n"
                                  "5\nQ\nOutput\nOUT\nO\n$";
const std::string TWO_LEARNED = "U1\n74LS00\nNAND gate\nGates\n"
                                "1\n1A\nInput\nCLK\nI7F3A\n"
                                "3\n1Y\nOutput\nU2.1\nO\n"
                                "$U2\n74LS74\nFlip-flop\nLatches\n"
                                "1\nD\nInput\nU1.3\nI\n"
                                "5\nQ\nOutput\nOUT\nO88P1\n$";

class LearnTerminal : public testing::Test {
protected:
  temporary_folder dir;
  pty_run run;

  void SetUp() override { write_file(dir.at("board.txt"), DRAFTED); }

  void start() {
    pty_options o;
    o.dir = dir.path;
    o.env = {"TERM=xterm"};
    o.args = {"--learn", "board.txt"};
    ASSERT_TRUE(start_program(run, o));
  }

  // Waits for PROMPT after AT and for the program to take keys, then types KEYS; where the prompt ends.
  std::size_t answer(const std::string &prompt, const std::string &keys, std::size_t at) {
    at = wait_for_text(run, run.term, prompt, at);
    EXPECT_NE(at, std::string::npos);
    EXPECT_TRUE(wait_for_raw_mode(run));
    type_keys(run, keys);
    return at == std::string::npos ? 0 : at;
  }

  void expect_restored() {
    termios t = read_settings(run);
    EXPECT_EQ(t.c_lflag, run.initial.c_lflag);
    EXPECT_EQ(std::memcmp(t.c_cc, run.initial.c_cc, sizeof t.c_cc), 0);
  }
};

// A reading, a net skipped with Enter, another reading, and Ctrl-D at the last prompt ends the walk.
TEST_F(LearnTerminal, PromptsSkipsAndTheEndOfInput) {
#ifndef SIGTABLE_HAVE_READLINE
  GTEST_SKIP() << "built without GNU Readline";
#endif
  start();
  std::size_t at = answer("Probe U1.1 (1A): ", "7F3A\r", 0);
  at = answer("Probe U1.3 (1Y): ", "\r", at);
  at = answer("Probe U2.5 (Q): ", "88P1\r", at);
  wait_for_text(run, run.term, "Learned 2 nets (2 pins); 1 net has no signature yet.\r\n", at);
  EXPECT_EQ(finish_run(run), "exit 0") << testing::PrintToString(run.term);
  EXPECT_NE(run.term.find("Probe U1.1 (1A): 7F3A\r\nProbe U1.3 (1Y): \r\nProbe U2.5 (Q): 88P1\r\n"),
            std::string::npos)
      << testing::PrintToString(run.term);
  EXPECT_EQ(read_file(dir.at("board.txt")), TWO_LEARNED);
  EXPECT_EQ(run.err, "");
  expect_restored();
}

TEST_F(LearnTerminal, CtrlDEndsTheWalk) {
#ifndef SIGTABLE_HAVE_READLINE
  GTEST_SKIP() << "built without GNU Readline";
#endif
  start();
  std::size_t at = answer("Probe U1.1 (1A): ", "7F3A\r", 0);
  answer("Probe U1.3 (1Y): ", "\x04", at);
  EXPECT_EQ(finish_run(run), "exit 0");
  EXPECT_NE(run.term.find("Probe U1.3 (1Y): \r\nLearned 1 net (1 pin); 2 nets have no signature yet.\r\n"),
            std::string::npos)
      << testing::PrintToString(run.term);
  EXPECT_EQ(read_file(dir.at("board.txt")), CLOCK_LEARNED);
  expect_restored();
}

// A pin that connects to nothing is asked last, after one question answered on its line, and a pin
// that the set-up cuts from its net is asked on the jig's side.
TEST_F(LearnTerminal, UnconnectedPinAskedLastAfterOneQuestion) {
#ifndef SIGTABLE_HAVE_READLINE
  GTEST_SKIP() << "built without GNU Readline";
#endif
  write_file(dir.at("board.txt"), "U1\n74LS00\nNAND gate\nGates\n"
                                  "1\n1A\nInput\n\nI\n"
                                  "3\n1Y\nOutput\nU2.1\nO\n"
                                  "$U2\n74LS74\nFlip-flop\nLatches\n"
                                  "1\nD\nInput\nU1.3\nX\n"
                                  "5\nQ\nOutput\nOUT\nO\n$");
  start();
  std::size_t at = answer("Probe U1.3 (1Y): ", "\r", 0);
  at = answer("Probe U2.1 (D) (the jig's side): ", "\r", at);
  at = answer("Probe U2.5 (Q): ", "\r", at);
  at = answer("Read the 1 pin that connects to nothing? y/n ", "y\r", at);
  at = answer("Probe U1.1 (1A): ", "7F3A\r", at);
  wait_for_text(run, run.term, "Learned 1 net (1 pin); 3 nets have no signature yet.\r\n", at);
  EXPECT_EQ(finish_run(run), "exit 0") << testing::PrintToString(run.term);
  EXPECT_NE(run.term.find("nothing? y/n y\r\nProbe U1.1 (1A): 7F3A\r\n"), std::string::npos)
      << testing::PrintToString(run.term);
  EXPECT_EQ(run.err, "");
  expect_restored();
}

// Each reading stands in the file before the next prompt; a SIGTERM there loses none of them and
// leaves no temporary file.
TEST_F(LearnTerminal, SignalMidWalkKeepsEveryReadingTyped) {
#ifndef SIGTABLE_HAVE_READLINE
  GTEST_SKIP() << "built without GNU Readline";
#endif
  start();
  std::size_t at = answer("Probe U1.1 (1A): ", "7F3A\r", 0);
  at = wait_for_text(run, run.term, "Probe U1.3 (1Y): ", at);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(read_file(dir.at("board.txt")), CLOCK_LEARNED);
  ASSERT_TRUE(wait_for_raw_mode(run));
  type_keys(run, "0C2");
  ::kill(run.pid, SIGTERM);
  EXPECT_EQ(finish_run(run), "signal " + std::to_string(SIGTERM));
  EXPECT_EQ(read_file(dir.at("board.txt")), CLOCK_LEARNED);
  EXPECT_EQ(list_names(dir.path), (std::set<std::string>{"board.txt"}));
  expect_restored();
}

} // namespace
