// The built program on a pseudo-terminal: what only a terminal shows of the single-key read (no echo,
// no Enter, the settings given back on every way out, suspending and resuming at the key prompt).
#include "fixtures.h"
#include "ptyrun.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <termios.h>

namespace {

// The prompts as the terminal shows them, with its output line break.
const std::string ENTER_T = on_terminal(ENTER);
const std::string OPTION_T = on_terminal(OPTION);
const std::string INVALID_T = on_terminal(INVALID);

// The settings of the fresh terminal, as every way out must leave them.
void expect_restored(const pty_run &run) {
  termios t = read_settings(run);
  EXPECT_EQ(t.c_lflag, run.initial.c_lflag);
  EXPECT_EQ(t.c_iflag, run.initial.c_iflag);
  EXPECT_EQ(t.c_oflag, run.initial.c_oflag);
  EXPECT_EQ(std::memcmp(t.c_cc, run.initial.c_cc, sizeof t.c_cc), 0);
  EXPECT_NE(t.c_lflag & ICANON, 0U);
  EXPECT_NE(t.c_lflag & ECHO, 0U);
}

class Terminal : public testing::Test {
protected:
  temporary_folder dir;
  pty_run run;

  void SetUp() override { write_file(dir.at("board.txt"), ONE_PIN_BOARD); }

  void start(bool piped_stdout, bool job_control = false, bool ignore_interrupt = false) {
    pty_options o;
    o.dir = dir.path;
    o.piped_stdout = piped_stdout;
    o.job_control = job_control;
    o.ignore_interrupt = ignore_interrupt;
    ASSERT_TRUE(start_program(run, o));
  }

  // Types the structure file's name and waits for the key prompt of the table question, switched.
  std::size_t to_question(const std::string &stream, const std::string &option) {
    wait_for_text(run, stream, "Enter filename.");
    type_keys(run, "board.txt\r");
    std::size_t at = wait_for_text(run, stream, option);
    wait_for_raw_mode(run);
    return at == std::string::npos ? 0 : at - option.size();
  }
};

TEST_F(Terminal, KeyIsNotEchoedAndNeedsNoEnter) {
  start(false);
  std::size_t at = to_question(run.term, OPTION_T);
  type_keys(run, "y");
  wait_for_text(run, run.term, ENTER_T, at);
  EXPECT_EQ(run.term.substr(at, OPTION_T.size() + ENTER_T.size()), OPTION_T + ENTER_T);
  type_keys(run, "table.txt\r");
  EXPECT_EQ(finish_run(run), "exit 0");
  EXPECT_EQ(read_file(dir.at("table.txt")), ONE_PIN_BOARD_TABLE);
  EXPECT_EQ(run.err, "");
  expect_restored(run);
}

// With standard output piped, the terminal shows only what the line discipline echoes: the typed names,
// never the key. The prompts reach the pipe before each read, and the settings are back after the key.
TEST_F(Terminal, OnlyTheNamesAreEchoedSettingsBackAfterKey) {
  start(true);
  std::size_t at = to_question(run.out, OPTION);
  type_keys(run, "y");
  wait_for_text(run, run.out, ENTER, at);
  expect_restored(run);
  type_keys(run, "table.txt\r");
  EXPECT_EQ(finish_run(run), "exit 0");
  EXPECT_EQ(run.out, WHOLE_RUN);
  EXPECT_EQ(run.term, "board.txt\r\ntable.txt\r\n");
  EXPECT_EQ(read_file(dir.at("table.txt")), ONE_PIN_BOARD_TABLE);
  EXPECT_EQ(run.err, "");
}

// A cursor key arrives as three codes; each is judged as a key of its own, none echoed.
TEST_F(Terminal, InvalidKeysAndCursorKeyAreJudgedOneCodeAtATime) {
  start(false);
  std::size_t at = to_question(run.term, OPTION_T);
  type_keys(run, "\x1b[A");
  std::string expected = OPTION_T + INVALID_T + OPTION_T + INVALID_T + OPTION_T + INVALID_T + OPTION_T;
  wait_for_text(run, run.term, expected, at);
  EXPECT_EQ(run.term.substr(at), expected);
  wait_for_raw_mode(run);
  type_keys(run, "N");
  EXPECT_EQ(finish_run(run), "exit 0");
  EXPECT_EQ(run.term.substr(at), expected);
  EXPECT_FALSE(file_exists(dir.at("table.txt")));
  EXPECT_EQ(run.err, "");
  expect_restored(run);
}

// Standard output piped, so that the name is a plain line read and Ctrl-D is the terminal's end of input
// whenever it arrives.
TEST_F(Terminal, CtrlDAtNameEndsRun) {
  start(true);
  wait_for_text(run, run.out, ENTER);
  type_keys(run, "\x04");
  EXPECT_EQ(finish_run(run), "exit 0");
  EXPECT_EQ(run.out, ENTER);
  EXPECT_EQ(run.err, "");
  expect_restored(run);
}

struct ending {
  const char *name;
  const char *key; // typed at the prompt, or null to send SIG from outside
  int signal_number;
};

void PrintTo(const ending &e, std::ostream *os) {
  *os << e.name;
}

class TerminalEnding : public Terminal, public testing::WithParamInterface<ending> {};

TEST_P(TerminalEnding, AtKeyPromptRestoresTerminal) {
  const ending &e = GetParam();
  start(false);
  to_question(run.term, OPTION_T);
  if (e.key != nullptr) {
    type_keys(run, e.key);
  } else {
    kill(run.pid, e.signal_number);
  }
  EXPECT_EQ(finish_run(run), "signal " + std::to_string(e.signal_number));
  EXPECT_EQ(run.err, "");
  expect_restored(run);
  EXPECT_FALSE(file_exists(dir.at("table.txt")));
}

// Every signal whose default ends the program, from the keyboard or from outside.
const ending ENDINGS[] = {
    {"CtrlC", "\x03", SIGINT},         {"CtrlBackslash", "\x1c", SIGQUIT}, {"SIGTERM", nullptr, SIGTERM},
    {"SIGHUP", nullptr, SIGHUP},       {"SIGUSR1", nullptr, SIGUSR1},      {"SIGUSR2", nullptr, SIGUSR2},
    {"SIGALRM", nullptr, SIGALRM},     {"SIGPIPE", nullptr, SIGPIPE},      {"SIGXCPU", nullptr, SIGXCPU},
    {"SIGVTALRM", nullptr, SIGVTALRM}, {"SIGPOLL", nullptr, SIGPOLL},      {"SIGABRT", nullptr, SIGABRT},
    {"SIGSEGV", nullptr, SIGSEGV},     {"SIGRTMAX", nullptr, SIGRTMAX},
};

INSTANTIATE_TEST_SUITE_P(Signal, TerminalEnding, testing::ValuesIn(ENDINGS), case_name<ending>);

// Started with Ctrl-C ignored, as after `trap '' INT`, the program ignores it at the key prompt too.
TEST_F(Terminal, IgnoredCtrlCStaysIgnoredAtKeyPrompt) {
  start(false, false, true);
  std::size_t at = to_question(run.term, OPTION_T);
  type_keys(run, "\x03");
  type_keys(run, "n");
  EXPECT_EQ(finish_run(run), "exit 0");
  EXPECT_EQ(run.term.find("^C", at), std::string::npos);
  EXPECT_EQ(run.term.find("Invalid option", at), std::string::npos);
  EXPECT_EQ(run.err, "");
  expect_restored(run);
  EXPECT_FALSE(file_exists(dir.at("table.txt")));
}

// Ctrl-Z at the key prompt stops the program with a usable terminal (line mode and echo, as the shell's
// own line read shows), and after it continues the prompt is back and the key read works again, still
// without echo.
TEST_F(Terminal, CtrlZAtKeyPromptLeavesUsableTerminalAndResumes) {
  start(false, true);
  std::size_t at = to_question(run.term, OPTION_T);
  type_keys(run, "\x1a");
  wait_for_text(run, run.report, "[stopped " + std::to_string(SIGTSTP) + "]\n");
  expect_restored(run);
  type_keys(run, "fg\r");
  wait_for_text(run, run.report, "[line fg]\n");
  wait_for_raw_mode(run);
  type_keys(run, "y");
  wait_for_text(run, run.term, ENTER_T, at);
  // The shell wrote on the screen meanwhile, so the prompt is shown again.
  EXPECT_EQ(run.term.substr(at, 2 * OPTION_T.size() + 4 + ENTER_T.size()),
            OPTION_T + "fg\r\n" + OPTION_T + ENTER_T);
  type_keys(run, "table.txt\r");
  EXPECT_EQ(finish_run(run), "exit 0");
  EXPECT_EQ(run.report, "[stopped " + std::to_string(SIGTSTP) + "]\n[line fg]\n[exit 0]\n");
  EXPECT_EQ(read_file(dir.at("table.txt")), ONE_PIN_BOARD_TABLE);
  EXPECT_EQ(run.err, "");
  expect_restored(run);
}

} // namespace
