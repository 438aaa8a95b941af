// The command line: --help and --version, a name without a form refused, and scripted runs that an
// empty argument or a lone -- leaves untouched.
#include "fixtures.h"
#include "forms/usage.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace sigtable::forms;

namespace {

// These two constants are paths, not contents. The tests read the files when they run, so an
// expected table always comes from the example on disk and no second copy of it has to be kept
// here.
const std::string EXAMPLE = std::string(SIGTABLE_EXAMPLES) + "/board.txt";
const std::string EXAMPLE_TABLE = std::string(SIGTABLE_EXAMPLES) + "/board-table.txt";

// A fresh folder that holds the example structure file alone.
struct example_folder : temporary_folder {
  // The base class is built first, so the folder already exists when at() gives the path to write
  // to.
  example_folder() { write_file(at("board.txt"), read_file(EXAMPLE)); }
};

// Puts the program ahead of the case's arguments, as run_binary takes the whole argument vector
// with the program as its first element.
std::vector<std::string> with_binary(const std::vector<std::string> &args) {
  std::vector<std::string> argv{SIGTABLE_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The whole help: every form in its synopsis, one line for each option, and where the reference is.
const std::string HELP = "Usage: sigtable [--help | --version]\n"
                         "       sigtable --table STRUCTURE [TABLE]\n"
                         "       sigtable --sheet STRUCTURE [SHEET]\n"
                         "       sigtable --check STRUCTURE\n"
                         "       sigtable --probe STRUCTURE [PIN]\n"
                         "       sigtable --compare STRUCTURE READINGS\n"
                         "       sigtable --import DESIGN [STRUCTURE]\n"
                         "       sigtable --learn STRUCTURE [READINGS [OUTPUT]]\n"
                         "       sigtable --simulate STRUCTURE [SETUP] [READINGS]\n"
                         "\n"
                         "Without a form it asks on the console for the structure file, then for the\n"
                         "table's name; to script it, pipe the answers in:\n"
                         "\n"
                         "  printf 'board.txt\\nytable.txt\\n' | sigtable\n"
                         "\n"
                         "  --table      write the signature table, asking nothing\n"
                         "  --sheet      write the bench sheet: one HTML page, every chip as its package\n"
                         "  --check      report where connections, numbers, modes and signatures disagree\n"
                         "  --probe      search for the faulty chip, the readings typed one by one\n"
                         "  --compare    the same search over a file of PIN SIGNATURE lines\n"
                         "  --import     draft a structure file from a KiCad netlist or board\n"
                         "  --learn      write in the signatures read on a board that works\n"
                         "  --simulate   compute every signature from the part models and a set-up file\n"
                         "  --parts DIR  where KiCad's symbol libraries are, for the search and --check\n"
                         "  --models DIR more part models for --simulate, shadowing the built-in ones\n"
                         "  --fault F    plant a fault for --simulate: PIN=low, PIN=high, PIN=open, PIN+PIN\n"
                         "  --setup FILE the set-up file that --sheet, --probe and --compare tell\n"
                         "  -h, --help   show this help and exit\n"
                         "  --version    show the version and exit\n"
                         "  --           end of the options: the words after it are names\n"
                         "\n"
                         "The whole reference: man sigtable\n";

// The expected text is chosen by a flag instead of being stored, so a case can expect only the
// whole help or the version line.
struct option_case {
  const char *name;
  std::vector<std::string> args;
  bool help; // else the version
};

const std::vector<option_case> OPTION_CASES = {
    {"Help", {"--help"}, true},
    {"HelpAfterOtherArguments", {"board.txt", "-", "--help"}, true},
    {"ShortHelp", {"-h"}, true},
    {"HelpAfterAForm", {"--table", "board.txt", "table.txt", "--help"}, true},
    {"HelpBeforeVersion", {"--help", "--version"}, true},
    {"Version", {"--version"}, false},
    {"VersionAfterOtherArguments", {"table.txt", "--version"}, false},
    {"VersionBeforeHelp", {"--version", "--help"}, false},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of option_case. A failing case is then reported by its name.
void PrintTo(const option_case &c, std::ostream *os) {
  *os << c.name;
}

// Instantiated cases run under the suite name CommandLine/Options, so the plain TEST further down
// can use the name Options without a clash of fixtures.
class Options : public testing::TestWithParam<option_case> {};

// The text on standard output, status 0, and no dialogue: the scripted answers stay unread.
TEST_P(Options, PrintAndExit) {
  const option_case &c = GetParam();
  example_folder dir;
  // The piped answers would carry a dialogue through to writing table.txt. If an option wrongly
  // fell through to it, both the prompt and the file would show up in the checks below.
  run_result r = run_binary(dir.path, "board.txt\nytable.txt\n", 10.0, with_binary(c.args));
  if (c.help) {
    EXPECT_EQ(r.out, HELP);
  } else {
    // The version is joined to the text as adjacent string literals, so SIGTABLE_VERSION must be
    // defined as a quoted string.
    EXPECT_EQ(r.out, "sigtable " SIGTABLE_VERSION "\n");
  }
  EXPECT_EQ(r.out.find("Enter filename."), std::string::npos);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(file_exists(dir.at("table.txt")));
}

// GoogleTest builds test names from the case names, so these must be unique and hold only letters,
// digits and underscores. One result is CommandLine/Options.PrintAndExit/ShortHelp.
INSTANTIATE_TEST_SUITE_P(CommandLine, Options, testing::ValuesIn(OPTION_CASES),
                         [](const testing::TestParamInfo<option_case> &p) { return p.param.name; });

// What --help and --version write is checked as every other output is.
TEST(Options, FullStandardOutputIsAFailure) {
  for (const char *option : {"--help", "--version"}) {
    // The shell takes the first word after its script as $0 and the next as $1, here the binary
    // and the option. Every write to /dev/full fails for lack of space, and exec replaces the
    // shell, so the status is the program's own.
    run_result r =
        run_binary("/", "", 10.0, {"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", SIGTABLE_BIN, option});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(r.err, "") << option;
  }
}

const char NO_FORM[] = "give a form, as sigtable --table FILE; without arguments sigtable asks for the file";

struct refused_case {
  const char *name;
  std::vector<std::string> args;
  std::string err; // the diagnostic before the synopsis
};

// Unknown options are refused wherever they stand, even after --help, which would win over a later
// --version. A lone - counts as a word, and so does whatever follows --. In the last case --parts
// takes the folder as its value, which leaves board.txt as the name without a form. Each control
// byte is shown as one question mark, so ESC and the line break give -?[2J?.
const std::vector<refused_case> REFUSED_CASES = {
    {"MisspelledForm", {"--tabel", "board.txt", "table.txt"}, "unknown option '--tabel'"},
    {"UnknownOptionAsTheOutputName", {"--table", "board.txt", "--bogus"}, "unknown option '--bogus'"},
    {"NameJoinedToTheOption", {"--table=board.txt"}, "unknown option '--table=board.txt'"},
    {"ShortUnknownOption", {"-x"}, "unknown option '-x'"},
    // Nothing is done before every argument is known, --help included.
    {"UnknownOptionBeforeHelp", {"-V", "--help"}, "unknown option '-V'"},
    {"UnknownOptionAfterHelp", {"--help", "--verbose"}, "unknown option '--verbose'"},
    {"UnknownOptionAfterWords", {"board.txt", "-q"}, "unknown option '-q'"},
    {"ControlBytesShown", {"-\x1b[2J\n"}, "unknown option '-?[2J?'"},
    {"TwoForms", {"--table", "board.txt", "--sheet", "board.html"}, "only one form can be run at a time"},
    // A name without a form would be passed over while the dialogue asks for one.
    {"FileNameWithoutAForm", {"board.txt"}, NO_FORM},
    {"FileNamesWithoutAForm", {"board.txt", "table.txt"}, NO_FORM},
    {"OptionsAfterDoubleDashAreWords", {"--", "--table", "board.txt"}, NO_FORM},
    {"PlainWords", {"help", "verbose", "-", "--"}, NO_FORM},
    {"NameWithTheParts", {"--parts", "/usr/share/kicad/symbols", "board.txt"}, NO_FORM},
};

void PrintTo(const refused_case &c, std::ostream *os) {
  *os << c.name;
}

class Refused : public testing::TestWithParam<refused_case> {};

// A usage error before anything is read or written: the scripted answers stay unread too.
TEST_P(Refused, UsageErrorAndNothingDone) {
  const refused_case &c = GetParam();
  temporary_folder dir;
  // The values are, in order, the files put in the folder, the arguments, the piped input, then
  // the expected output, diagnostics and status. The case holds only the middle of the diagnostic;
  // the prefix and the synopsis are added here.
  check_run(dir, {{{"board.txt", read_file(EXAMPLE)}},
                  c.args,
                  "board.txt\nytable.txt\n",
                  "",
                  "sigtable: " + c.err + "\n" + SYNOPSIS,
                  2});
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Refused, testing::ValuesIn(REFUSED_CASES),
                         [](const testing::TestParamInfo<refused_case> &p) { return p.param.name; });

// The script that the usage shows does what it says, with sigtable found on the PATH.
TEST(Usage, ItsExampleWritesTheTable) {
  example_folder dir;
  run_result help = run_binary(dir.path, "", 10.0, {SIGTABLE_BIN, "--help"});
  std::size_t at = help.out.find("  printf ");
  // This must be fatal: with no match, substr below would throw for a start beyond the end of the
  // text.
  ASSERT_NE(at, std::string::npos) << help.out;
  // The \n inside the printed example is a backslash and a letter, so this search stops at the
  // real end of the line and the whole pipeline is taken.
  std::string script = help.out.substr(at, help.out.find('\n', at) - at);
  std::string bin = SIGTABLE_BIN;
  // Keeps the folder part, so /b/sigtable gives /b. SIGTABLE_BIN needs a slash and the file name
  // sigtable, as the script calls it by that name.
  std::string path = bin.substr(0, bin.rfind('/'));
  // The folder goes first on the PATH so that the binary under test is found before an installed
  // one. The status of a pipeline is that of its last command, here sigtable.
  run_result r =
      run_binary(dir.path, "", 10.0, {"/bin/sh", "-c", "PATH='" + path + "':\"$PATH\"; " + script});
  EXPECT_EQ(r.out, WHOLE_RUN);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.at("table.txt")), read_file(EXAMPLE_TABLE));
}

struct script_case {
  const char *name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  bool table; // table.txt then holds the example's table
};

// A y or n is read as a single character with no line break after it. So board.txt, y and
// table.txt are three answers in two lines, and a final n declines the table. For that refusal the
// expected text is WHOLE_RUN cut before its last filename prompt. In the last case the first y
// asks for another try, after the odd name could not be opened.
const std::vector<script_case> SCRIPT_CASES = {
    {"NoArguments", {}, "board.txt\nytable.txt\n", WHOLE_RUN, true},
    {"EndOfOptionsAlone", {"--"}, "board.txt\nytable.txt\n", WHOLE_RUN, true},
    {"EmptyArgumentIgnored",
     {""},
     "board.txt\nn",
     WHOLE_RUN.substr(0, WHOLE_RUN.rfind("Enter filename.")),
     false},
    // What a terminal would take as editing keys is part of the name in a pipe.
    {"TabAndArrowKeysAreCharacters",
     {},
     "boa\trd\x1b[A.txt\nyboard.txt\nn",
     "Enter filename.\nError: cannot open file - boa\trd\x1b[A.txt\nCheck filename. Check the drive.\n"
     "Enter 'y' to try again.\nEnter 'n' to abort.\nEnter option: y/n.\nEnter filename\n"
     "Write the signature table to a file?\nEnter option: y/n.\n",
     false},
};

void PrintTo(const script_case &c, std::ostream *os) {
  *os << c.name;
}

class Scripted : public testing::TestWithParam<script_case> {};

TEST_P(Scripted, RunsTheDialogueWhateverTheArguments) {
  const script_case &c = GetParam();
  temporary_folder dir;
  // Stays empty when the case declines the table, so no new file is expected then.
  std::map<std::string, std::string> table;
  if (c.table) {
    table["table.txt"] = read_file(EXAMPLE_TABLE);
  }
  check_run(dir, {{{"board.txt", read_file(EXAMPLE)}}, c.args, c.input, c.out, "", 0, table});
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Scripted, testing::ValuesIn(SCRIPT_CASES),
                         [](const testing::TestParamInfo<script_case> &p) { return p.param.name; });

} // namespace
