// --probe at a terminal: each reading typed after its prompt on the same line and edited there, no
// file name completed into it, and the terminal as it was on every way out.
#include "ptyrun.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <termios.h>
#include <vector>

namespace {

const std::string BACKSPACE = "\x7f";

void expect_restored(const pty_run &run) {
  termios t = read_settings(run);
  EXPECT_EQ(t.c_lflag, run.initial.c_lflag);
  EXPECT_EQ(t.c_iflag, run.initial.c_iflag);
  EXPECT_EQ(std::memcmp(t.c_cc, run.initial.c_cc, sizeof t.c_cc), 0);
}

class ProbeTerminal : public testing::Test {
protected:
  temporary_folder dir;
  pty_run run;

  void SetUp() override {
    write_file(dir.at("board.txt"), read_file(SIGTABLE_EXAMPLES "/board.txt"));
    // What a completion of "3H9A" would make of the reading.
    write_file(dir.at("3H9A.txt"), "");
  }

  void start(const std::vector<std::string> &args, bool job_control = false) {
    pty_options o;
    o.dir = dir.path;
    o.env = {"TERM=xterm"};
    o.args = args;
    o.job_control = job_control;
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

  // The texts in this order on the screen.
  void expect_shown(const std::vector<std::string> &texts) {
    std::size_t at = 0;
    for (const std::string &text : texts) {
      at = run.term.find(text, at);
      ASSERT_NE(at, std::string::npos)
          << "no " << testing::PrintToString(text) << " in " << testing::PrintToString(run.term);
      at += text.size();
    }
  }
};

// The example's counter U2 at fault, down to its verdict; a reading mended with Backspace, and a Tab
// that is no completion.
TEST_F(ProbeTerminal, SessionEditedOnThePromptLine) {
#ifndef SIGTABLE_HAVE_READLINE
  GTEST_SKIP() << "built without GNU Readline";
#endif
  start({"--probe", "board.txt", "U1.8"});
  std::size_t at = answer("Probe U1.14 (VCC), expected U759: ", "u759\r", 0);
  at = answer("Probe U1.8 (3Y), expected F0A4: ", "0001" + BACKSPACE + "0\r", at);
  at = answer("Probe U1.1 (1A), expected 7F3A: ", "7f3a\r", at);
  at = answer("Probe U1.2 (1B), expected 3C8H: ", "3C8H\t\r", at);
  at = answer("Probe U1.4 (2A), expected P41C: ", "\r", at);
  at = answer("Probe U1.5 (2B), expected P41C: ", "\r", at);
  at = answer("Probe U1.9 (3A), expected 6U28: ", "6U28\r", at);
  at = answer("Probe U1.10 (3B), expected 6U28: ", "6U28\r", at);
  at = answer("Probe U1.12 (4A), expected U759: ", "U759\r", at);
  answer("Probe U1.13 (4B), expected U759: ", "U759\r", at);
  EXPECT_EQ(finish_run(run), "exit 1") << testing::PrintToString(run.term);
  expect_shown({"Probe U1.14 (VCC), expected U759: u759\r\n", "Probe U1.8 (3Y), expected F0A4: 000",
                "\r\nWrong.\r\nNow the inputs of U1.\r\n", "Probe U1.1 (1A), expected 7F3A: 7f3a\r\n",
                "Probe U1.2 (1B), expected 3C8H: 3C8H", "Probe U1.4 (2A), expected P41C: \r\n",
                "Probe U1.12 (4A), expected U759: U759\r\n",
                ("Suspect: U1\r\nIts output 8 (3Y) reads 0000, expected F0A4.\r\n"
                 "Its inputs 1, 2, 9, 10, 12, 13 read right.\r\nIts inputs 4, 5 were not read.\r\n"
                 "Or a short on that net, with U3.6.\r\n")});
  EXPECT_EQ(run.term.find("3H9A.txt"), std::string::npos);
  EXPECT_EQ(run.err, "");
  expect_restored(run);
}

TEST_F(ProbeTerminal, CtrlDEndsWithoutAVerdict) {
#ifndef SIGTABLE_HAVE_READLINE
  GTEST_SKIP() << "built without GNU Readline";
#endif
  start({"--probe", "board.txt"});
  answer("Probe U1.14 (VCC), expected U759: ", "\x04", 0);
  EXPECT_EQ(finish_run(run), "exit 1");
  expect_shown({"Probe U1.14 (VCC), expected U759: \r\nThe readings ended before a verdict.\r\n"});
  EXPECT_EQ(run.err, "");
  expect_restored(run);
}

// After fg the prompt and the reading typed so far stand on the line again, to be finished.
TEST_F(ProbeTerminal, StopAndContinueShowsThePromptAgain) {
#ifndef SIGTABLE_HAVE_READLINE
  GTEST_SKIP() << "built without GNU Readline";
#endif
  start({"--probe", "board.txt", "U1.8"}, true);
  const std::string prompt = "Probe U1.8 (3Y), expected F0A4: ";
  std::size_t at = answer("Probe U1.14 (VCC), expected U759: ", "u759\r", 0);
  at = answer(prompt, "F0", at);
  // Ctrl-Z empties the terminal's input, so it comes once Readline has shown the keys before it.
  ASSERT_NE(wait_for_text(run, run.term, "F0", at), std::string::npos);
  type_keys(run, "\x1a");
  ASSERT_NE(wait_for_text(run, run.report, "[stopped " + std::to_string(SIGTSTP) + "]\n"), std::string::npos);
  type_keys(run, "fg\r");
  at = wait_for_text(run, run.term, "fg\r\n", at);
  ASSERT_NE(at, std::string::npos);
  ASSERT_NE(wait_for_text(run, run.term, prompt + "F0", at), std::string::npos);
  ASSERT_TRUE(wait_for_raw_mode(run));
  type_keys(run, "a4\r");
  answer("Probe U3.7 (/Y7), expected 3H9A: ", "\x04", at);
  EXPECT_EQ(finish_run(run), "exit 1") << testing::PrintToString(run.term);
  EXPECT_EQ(run.term.find("Wrong."), std::string::npos) << testing::PrintToString(run.term);
  EXPECT_EQ(run.err, "");
}

} // namespace
