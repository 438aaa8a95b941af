// File names typed on a terminal: completion, history and editing, and the plain read whenever only
// one side is a terminal.
#include "fixtures.h"
#include "ptyrun.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <vector>

namespace {

// The program in DIR on a terminal whose type has the controls that Readline uses.
pty_options on_xterm(const std::string &dir) {
  pty_options o;
  o.dir = dir;
  o.env = {"TERM=xterm"};
  return o;
}

// The fixture folder: a structure file in a folder of its own, so that "bo" completes to the folder, and
// one whose name has a blank.
struct boards_folder : temporary_folder {
  boards_folder() {
    EXPECT_EQ(mkdir(at("boards").c_str(), 0777), 0);
    write_file(at("boards/alu.txt"), ONE_PIN_BOARD);
    write_file(at("my board.txt"), ONE_PIN_BOARD);
  }
};

// One exchange: wait for the prompt, then for the program to take keys, then type.
struct step {
  std::string prompt;
  std::string keys;
};

struct edit_case {
  const char *name;
  std::vector<step> steps;
  std::vector<std::string> shown; // texts that the terminal must show, in this order
  bool table;                     // table.txt must then hold the table of ONE_PIN_BOARD
  int status = 0;
};

const std::string UP = "\x1b[A";
const std::string LEFT = "\x1b[D";
const std::string BACKSPACE = "\x7f";
const std::string NAME_PROMPT = on_terminal(ENTER);
const std::string RETRY_PROMPT = on_terminal(ENTER_AGAIN);
const std::string KEY_PROMPT = on_terminal(OPTION);
const std::string TABLE_QUESTION = on_terminal(QUESTION);

const std::vector<edit_case> EDIT_CASES = {
    // No blank may follow a completed name: it would become part of the name and the open would fail.
    {"TabCompletesFolderThenFile",
     {{NAME_PROMPT, "bo\tal\t\r"}, {KEY_PROMPT, "y"}, {NAME_PROMPT, "table.txt\r"}},
     {"boards/alu.txt", TABLE_QUESTION, KEY_PROMPT + NAME_PROMPT},
     true},
    // The whole line is the name, blanks and all.
    {"TabCompletesANameWithABlank",
     {{NAME_PROMPT, "my b\t\r"}, {KEY_PROMPT, "y"}, {NAME_PROMPT, "table.txt\r"}},
     {"my board.txt", TABLE_QUESTION},
     true},
    {"UpRecallsTheNameThatFailedForMending",
     {{NAME_PROMPT, "boards/alo.txt\r"},
      {KEY_PROMPT, "y"},
      {RETRY_PROMPT, UP + LEFT + LEFT + LEFT + LEFT + BACKSPACE + "u\r"},
      {KEY_PROMPT, "n"}},
     {"Error: cannot open file - boards/alo.txt\r\n", TABLE_QUESTION},
     false},
    // Up Up from the last name: the one before it, not an empty name nor a repeat of the last.
    {"UpSkipsEmptyAndRepeatedNames",
     {{NAME_PROMPT, "a.txt\r"},
      {KEY_PROMPT, "y"},
      {RETRY_PROMPT, "b.txt\r"},
      {KEY_PROMPT, "y"},
      {RETRY_PROMPT, "\r"},
      {KEY_PROMPT, "y"},
      {RETRY_PROMPT, UP + "\r"},
      {KEY_PROMPT, "y"},
      {RETRY_PROMPT, UP + UP + "\r"},
      {KEY_PROMPT, "n"}},
     {"file - a.txt\r\n", "file - b.txt\r\n", "file - \r\n", "file - b.txt\r\n", "file - a.txt\r\n"},
     false,
     1},
    {"KeysAfterTheOptionStayForTheName",
     {{NAME_PROMPT, "nosuch.txt\r"}, {KEY_PROMPT, "yboards/alu.txt\r"}, {KEY_PROMPT, "n"}},
     {"Error: cannot open file - nosuch.txt\r\n", TABLE_QUESTION},
     false},
    // Only the first 99 characters can be kept, and they are not the name typed.
    {"LongNameIsNeverOpened",
     {{NAME_PROMPT, "nosuch.txt\r"},
      {KEY_PROMPT, "y"},
      {RETRY_PROMPT, std::string(120, 'a') + "\r"},
      {KEY_PROMPT, "n"}},
     {"Error: cannot open file - " + std::string(99, 'a') + "\r\n"},
     false,
     1},
    // Readline rings its bell on standard error, where the program writes nothing.
    {"NoBellOnStandardErrorWhenNothingCompletes", {{NAME_PROMPT, "zz\t\t\x15\x04"}}, {}, false},
    {"EndOfInputAtANameEndsTheRun", {{NAME_PROMPT, "\x04"}}, {}, false},
};

void PrintTo(const edit_case &c, std::ostream *os) {
  *os << c.name;
}

class Editing : public testing::TestWithParam<edit_case> {};

TEST_P(Editing, OnATerminal) {
#ifndef SIGTABLE_HAVE_READLINE
  GTEST_SKIP() << "built without GNU Readline";
#endif
  const edit_case &c = GetParam();
  boards_folder dir;
  {
    pty_run run;
    ASSERT_TRUE(start_program(run, on_xterm(dir.path)));
    std::size_t at = 0;
    for (const step &s : c.steps) {
      at = wait_for_text(run, run.term, s.prompt, at);
      ASSERT_NE(at, std::string::npos);
      ASSERT_TRUE(wait_for_raw_mode(run));
      type_keys(run, s.keys);
    }
    EXPECT_EQ(finish_run(run), "exit " + std::to_string(c.status)) << testing::PrintToString(run.term);
    EXPECT_EQ(run.err, "");
    // A pasted name and its line break must arrive as typed, not wrapped for another Enter.
    EXPECT_EQ(run.term.find("\x1b[?2004h"), std::string::npos) << "bracketed paste switched on";
    at = 0;
    for (const std::string &text : c.shown) {
      at = run.term.find(text, at);
      ASSERT_NE(at, std::string::npos)
          << "no " << testing::PrintToString(text) << " in " << testing::PrintToString(run.term);
      at += text.size();
    }
  }
  if (c.table) {
    EXPECT_EQ(read_file(dir.at("table.txt")), ONE_PIN_BOARD_TABLE);
  } else {
    EXPECT_FALSE(file_exists(dir.at("table.txt")));
  }
}

INSTANTIATE_TEST_SUITE_P(Readline, Editing, testing::ValuesIn(EDIT_CASES),
                         [](const testing::TestParamInfo<edit_case> &p) { return p.param.name; });

struct ending {
  const char *name;
  const char *key; // typed after the first keys of a name, or null to send SIG from outside
  int signal_number;
};

void PrintTo(const ending &e, std::ostream *os) {
  *os << e.name;
}

// Readline's own, and those that it leaves to the program.
const ending ENDINGS[] = {
    {"CtrlC", "\x03", SIGINT},     {"SIGTERM", nullptr, SIGTERM},   {"SIGHUP", nullptr, SIGHUP},
    {"SIGUSR1", nullptr, SIGUSR1}, {"SIGUSR2", nullptr, SIGUSR2},   {"SIGPIPE", nullptr, SIGPIPE},
    {"SIGXCPU", nullptr, SIGXCPU}, {"SIGRTMAX", nullptr, SIGRTMAX},
};

class Ending : public testing::TestWithParam<ending> {};

// A signal while a name is typed: readline's own handler, or the program's for those that readline
// leaves alone, gives the terminal back before the signal ends the program.
TEST_P(Ending, AtANameRestoresTheTerminal) {
#ifndef SIGTABLE_HAVE_READLINE
  GTEST_SKIP() << "built without GNU Readline";
#endif
  const ending &e = GetParam();
  boards_folder dir;
  {
    pty_run run;
    ASSERT_TRUE(start_program(run, on_xterm(dir.path)));
    ASSERT_NE(wait_for_text(run, run.term, NAME_PROMPT), std::string::npos);
    ASSERT_TRUE(wait_for_raw_mode(run));
    type_keys(run, "boa");
    ASSERT_NE(wait_for_text(run, run.term, "boa"), std::string::npos);
    if (e.key != nullptr) {
      type_keys(run, e.key);
    } else {
      kill(run.pid, e.signal_number);
    }
    EXPECT_EQ(finish_run(run), "signal " + std::to_string(e.signal_number))
        << testing::PrintToString(run.term);
    EXPECT_EQ(run.err, "");
    // A fresh terminal has line mode, echo and CR-to-LF on; readline switches all three off.
    termios after = read_settings(run);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
    EXPECT_EQ(after.c_iflag & ICRNL, static_cast<tcflag_t>(ICRNL));
  }
}

INSTANTIATE_TEST_SUITE_P(Readline, Ending, testing::ValuesIn(ENDINGS),
                         [](const testing::TestParamInfo<ending> &p) { return p.param.name; });

// Typed a ~ name, Tab writes the home folder out, since names are opened as typed: the name that
// completion gives opens, from a working folder that has nothing of the home folder.
struct tilde_case {
  const char *name;
  std::string keys;      // typed at the name prompt, Tabs included
  std::string completed; // what completion makes of them, after the home folder
};

void PrintTo(const tilde_case &c, std::ostream *os) {
  *os << c.name;
}

const tilde_case TILDE_CASES[] = {
    {"FileInTheHomeFolder", "~/bo\t", "/board.txt"},
    {"FileInAFolderOfIt", "~/pr\tbo\t", "/projects/board.txt"},
};

class Tilde : public testing::TestWithParam<tilde_case> {};

TEST_P(Tilde, CompletionGivesANameThatOpens) {
#ifndef SIGTABLE_HAVE_READLINE
  GTEST_SKIP() << "built without GNU Readline";
#endif
  const tilde_case &c = GetParam();
  temporary_folder home;
  temporary_folder dir;
  write_file(home.at("board.txt"), ONE_PIN_BOARD);
  ASSERT_EQ(mkdir(home.at("projects").c_str(), 0777), 0);
  write_file(home.at("projects/board.txt"), ONE_PIN_BOARD);
  {
    pty_run run;
    pty_options o = on_xterm(dir.path);
    o.env.push_back("HOME=" + home.path);
    ASSERT_TRUE(start_program(run, o));
    std::size_t at = wait_for_text(run, run.term, NAME_PROMPT);
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(wait_for_raw_mode(run));
    type_keys(run, c.keys);
    ASSERT_NE(wait_for_text(run, run.term, home.path + c.completed, at), std::string::npos);
    type_keys(run, "\r");
    at = wait_for_text(run, run.term, TABLE_QUESTION + KEY_PROMPT, at);
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(wait_for_raw_mode(run));
    type_keys(run, "y");
    ASSERT_NE(wait_for_text(run, run.term, NAME_PROMPT, at), std::string::npos);
    ASSERT_TRUE(wait_for_raw_mode(run));
    type_keys(run, "table.txt\r");
    EXPECT_EQ(finish_run(run), "exit 0") << testing::PrintToString(run.term);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(read_file(dir.at("table.txt")), ONE_PIN_BOARD_TABLE);
}

INSTANTIATE_TEST_SUITE_P(Readline, Tilde, testing::ValuesIn(TILDE_CASES),
                         [](const testing::TestParamInfo<tilde_case> &p) { return p.param.name; });

// Ctrl-Z while a name is typed stops the program with the terminal given back; after the job goes on,
// the shell has written on the screen, so the prompt line and the name typed so far are shown again,
// and the typing goes on from there.
struct stop_case {
  const char *name;
  std::vector<step> before; // the exchanges that lead to the name
  std::string prompt;       // the prompt line of the name
};

void PrintTo(const stop_case &c, std::ostream *os) {
  *os << c.name;
}

const stop_case STOP_CASES[] = {
    {"AtTheFirstName", {}, NAME_PROMPT},
    {"AtTheNameAfterAnOpenFailure", {{NAME_PROMPT, "nosuch.txt\r"}, {KEY_PROMPT, "y"}}, RETRY_PROMPT},
};

class StopAndContinue : public testing::TestWithParam<stop_case> {};

TEST_P(StopAndContinue, AtANameShowsThePromptAgain) {
#ifndef SIGTABLE_HAVE_READLINE
  GTEST_SKIP() << "built without GNU Readline";
#endif
  const stop_case &c = GetParam();
  boards_folder dir;
  {
    pty_run run;
    pty_options o = on_xterm(dir.path);
    o.job_control = true;
    ASSERT_TRUE(start_program(run, o));
    std::size_t at = 0;
    for (const step &s : c.before) {
      at = wait_for_text(run, run.term, s.prompt, at);
      ASSERT_NE(at, std::string::npos);
      ASSERT_TRUE(wait_for_raw_mode(run));
      type_keys(run, s.keys);
    }
    at = wait_for_text(run, run.term, c.prompt, at);
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(wait_for_raw_mode(run));
    // Ctrl-Z empties the terminal's input, so it comes once readline has shown the keys before it.
    type_keys(run, "boards/al");
    ASSERT_NE(wait_for_text(run, run.term, "boards/al", at), std::string::npos);
    type_keys(run, "\x1a");
    ASSERT_NE(wait_for_text(run, run.report, "[stopped " + std::to_string(SIGTSTP) + "]\n"),
              std::string::npos);
    termios t = read_settings(run);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_EQ(t.c_iflag & ICRNL, static_cast<tcflag_t>(ICRNL));
    // The shell's echoed command line comes after all that the program wrote before it stopped.
    type_keys(run, "fg\r");
    at = wait_for_text(run, run.term, "fg\r\n", at);
    ASSERT_NE(at, std::string::npos);
    std::size_t shown = wait_for_text(run, run.term, c.prompt + "boards/al", at);
    ASSERT_NE(shown, std::string::npos);
    EXPECT_EQ(run.term.substr(at, shown - at), c.prompt + "boards/al");
    ASSERT_TRUE(wait_for_raw_mode(run));
    type_keys(run, "u.txt\r");
    at = wait_for_text(run, run.term, TABLE_QUESTION + KEY_PROMPT, shown);
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(wait_for_raw_mode(run));
    type_keys(run, "n");
    EXPECT_EQ(finish_run(run), "exit 0") << testing::PrintToString(run.term);
    EXPECT_EQ(run.report, "[stopped " + std::to_string(SIGTSTP) + "]\n[line fg]\n[exit 0]\n");
    EXPECT_EQ(run.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(TerminalState, StopAndContinue, testing::ValuesIn(STOP_CASES),
                         [](const testing::TestParamInfo<stop_case> &p) { return p.param.name; });

// Standard input a terminal but standard output a pipe: the plain read, byte for byte, so a Tab is
// part of the name and nothing but the dialogue reaches the pipe.
TEST(TerminalOnOneSide, OutputToAPipeKeepsThePlainRead) {
  boards_folder dir;
  {
    pty_run run;
    pty_options o = on_xterm(dir.path);
    o.piped_stdout = true;
    ASSERT_TRUE(start_program(run, o));
    type_keys(run, "bo\tx\rn");
    EXPECT_EQ(finish_run(run), "exit 1");
    EXPECT_EQ(run.out, "Enter filename.\nError: cannot open file - bo\tx\nCheck filename. Check the drive.\n"
                       "Enter 'y' to try again.\nEnter 'n' to abort.\nEnter option: y/n.\n");
  }
}

} // namespace
