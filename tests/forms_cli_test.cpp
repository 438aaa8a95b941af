// The command line: --help and --version, every other argument ignored, and scripted runs that the other
// arguments leave untouched.
#include "fixtures.h"
#include "forms/usage.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const std::string EXAMPLE = std::string(SIGTABLE_EXAMPLES) + "/board.txt";
const std::string EXAMPLETABLE = std::string(SIGTABLE_EXAMPLES) + "/board-table.txt";

// A fresh folder that holds the example structure file alone.
struct exampledir : tempdir {
  exampledir() { writefile(at("board.txt"), readfile(EXAMPLE)); }
};

std::vector<std::string> withbinary(const std::vector<std::string> &args) {
  std::vector<std::string> argv{SIGTABLE_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The whole help, every form in its synopsis and beneath it.
const std::string HELP = "Usage: sigtable [--help | --version]\n"
                         "       sigtable --table STRUCTURE [TABLE]\n"
                         "       sigtable --sheet STRUCTURE [SHEET]\n"
                         "       sigtable --check STRUCTURE\n"
                         "       sigtable --probe STRUCTURE [PIN]\n"
                         "       sigtable --compare STRUCTURE READINGS\n"
                         "       sigtable --import DESIGN [STRUCTURE]\n"
                         "       sigtable --learn STRUCTURE [READINGS [OUTPUT]]\n"
                         "\n"
                         "Reads a structure file that describes an electronic system chip by chip and pin\n"
                         "by pin, and writes its signature table: for every chip its system number, its\n"
                         "name, and its pin numbers with their signatures.\n"
                         "\n"
                         "Without arguments it asks for both file names on the console. Each yes/no answer\n"
                         "is a single key, y or n, with no Enter. Words other than the options below are\n"
                         "ignored. To script the dialogue, pipe the answers in: each file name a line,\n"
                         "each answer one character. This reads board.txt and writes its table to\n"
                         "table.txt:\n"
                         "\n"
                         "  printf 'board.txt\\nytable.txt\\n' | sigtable\n"
                         "\n"
                         "  --table STRUCTURE [TABLE]\n"
                         "             read STRUCTURE and write its table to TABLE, without asking;\n"
                         "             - or no TABLE is standard output, STRUCTURE - standard input;\n"
                         "             problems go to standard error; status 0 written, 1 failed,\n"
                         "             2 usage\n"
                         "  --sheet STRUCTURE [SHEET]\n"
                         "             the same for the bench sheet: one HTML page that draws every\n"
                         "             chip as its package, with the signature at each pin\n"
                         "  --check STRUCTURE\n"
                         "             check that the connections, numbers, modes and signatures of\n"
                         "             STRUCTURE agree: each finding a line FILE:LINE: TEXT on\n"
                         "             standard output; status 0 none, 1 findings, a file with no\n"
                         "             chip or with cut lines, or failed; 2 usage\n"
                         "  --probe STRUCTURE [PIN]\n"
                         "             find the faulty chip: asks for the signature at one pin after\n"
                         "             another (the set-up's power pin, PIN, the board's outputs,\n"
                         "             then the outputs inside it), follows a wrong one back to what\n"
                         "             drives it, reads each input of a chip at its own pin, and names\n"
                         "             the suspect chip, the drivers of a bus, or an open between a\n"
                         "             right output and a wrong input; mode X is a pin that the set-up\n"
                         "             cuts from its net; an empty line skips a pin, - alone is no\n"
                         "             gate; status 0 all right, 1 a suspect\n"
                         "  --compare STRUCTURE READINGS\n"
                         "             the same search over a file of 'PIN SIGNATURE' lines (- standard\n"
                         "             input), each judged at its pin: lists the wrong readings, then\n"
                         "             names the suspect or the pin to read next\n"
                         "  --import DESIGN [STRUCTURE]\n"
                         "             draft STRUCTURE from a KiCad netlist (kicad-cli sch export\n"
                         "             netlist) or board (.kicad_pcb): its chips, pins, types and\n"
                         "             nets, connectors left outside as points; - or no STRUCTURE is\n"
                         "             standard output, DESIGN - standard input; status 0 written,\n"
                         "             1 failed, 2 usage\n"
                         "  --learn STRUCTURE [READINGS [OUTPUT]]\n"
                         "             write the signatures read on a good board into STRUCTURE, at\n"
                         "             every pin of each net read: from a file of 'PIN SIGNATURE'\n"
                         "             lines (- standard input) into OUTPUT, or over STRUCTURE itself\n"
                         "             when there is none; without READINGS asks for one pin of each\n"
                         "             net without a signature, Enter skipping it, and writes each\n"
                         "             reading at once; status 0 all taken, 1 warnings or failed\n"
                         "  --parts DIR\n"
                         "             with --check, --probe, --compare or --sheet: the folder of\n"
                         "             KiCad's symbol libraries (.kicad_sym) that the chips' parts\n"
                         "             come from; without it $KICAD9_SYMBOL_DIR, $KICAD8_SYMBOL_DIR,\n"
                         "             $KICAD7_SYMBOL_DIR, $KICAD6_SYMBOL_DIR or\n"
                         "             /usr/share/kicad/symbols, the first that exists. With a\n"
                         "             part, the search reads only the inputs of the gate that\n"
                         "             drives a wrong output, and --check checks each pin's mode\n"
                         "             against the part's pin\n"
                         "  -h, --help show this help and exit\n"
                         "  --version  show the version and exit\n"
                         "  --         end of the options: the words after it are names\n"
                         "\n"
                         "The file formats and the whole dialogue: man sigtable\n";

struct optioncase {
  const char *name;
  std::vector<std::string> args;
  bool help; // else the version
};

const std::vector<optioncase> optioncases = {
    {"Help", {"--help"}, true},
    {"HelpAfterOtherArguments", {"board.txt", "-", "--help"}, true},
    {"ShortHelp", {"-h"}, true},
    {"HelpAfterAForm", {"--table", "board.txt", "table.txt", "--help"}, true},
    {"HelpBeforeVersion", {"--help", "--version"}, true},
    {"Version", {"--version"}, false},
    {"VersionAfterOtherArguments", {"table.txt", "--version"}, false},
    {"VersionBeforeHelp", {"--version", "--help"}, false},
};

void PrintTo(const optioncase &c, std::ostream *os) {
  *os << c.name;
}

class Options : public testing::TestWithParam<optioncase> {};

// The text on standard output, status 0, and no dialogue: the scripted answers stay unread.
TEST_P(Options, PrintAndExit) {
  const optioncase &c = GetParam();
  exampledir dir;
  runresult r = runbinary(dir.path, "board.txt\nytable.txt\n", 10.0, withbinary(c.args));
  if (c.help) {
    EXPECT_EQ(r.out, HELP);
  } else {
    EXPECT_EQ(r.out, "sigtable " SIGTABLE_VERSION "\n");
  }
  EXPECT_EQ(r.out.find("Enter filename."), std::string::npos);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(fileexists(dir.at("table.txt")));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Options, testing::ValuesIn(optioncases),
                         [](const testing::TestParamInfo<optioncase> &p) { return p.param.name; });

// What --help and --version write is checked as every other output is.
TEST(Options, FullStandardOutputIsAFailure) {
  for (const char *option : {"--help", "--version"}) {
    runresult r =
        runbinary("/", "", 10.0, {"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", SIGTABLE_BIN, option});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(r.err, "") << option;
  }
}

struct refusedcase {
  const char *name;
  std::vector<std::string> args;
  std::string err; // the diagnostic before the synopsis
};

const std::vector<refusedcase> refusedcases = {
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
};

void PrintTo(const refusedcase &c, std::ostream *os) {
  *os << c.name;
}

class Refused : public testing::TestWithParam<refusedcase> {};

// A usage error before anything is read or written: the scripted answers stay unread too.
TEST_P(Refused, UsageErrorAndNothingDone) {
  const refusedcase &c = GetParam();
  tempdir dir;
  checkrun(dir, {{{"board.txt", readfile(EXAMPLE)}},
                 c.args,
                 "board.txt\nytable.txt\n",
                 "",
                 "sigtable: " + c.err + "\n" + SYNOPSIS,
                 2});
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Refused, testing::ValuesIn(refusedcases),
                         [](const testing::TestParamInfo<refusedcase> &p) { return p.param.name; });

// The script that the usage shows does what it says, with sigtable found on the PATH.
TEST(Usage, ItsExampleWritesTheTable) {
  exampledir dir;
  runresult help = runbinary(dir.path, "", 10.0, {SIGTABLE_BIN, "--help"});
  std::size_t at = help.out.find("  printf ");
  ASSERT_NE(at, std::string::npos) << help.out;
  std::string script = help.out.substr(at, help.out.find('\n', at) - at);
  std::string bin = SIGTABLE_BIN;
  std::string path = bin.substr(0, bin.rfind('/'));
  runresult r = runbinary(dir.path, "", 10.0, {"/bin/sh", "-c", "PATH='" + path + "':\"$PATH\"; " + script});
  EXPECT_EQ(r.out, WHOLERUN);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readfile(dir.at("table.txt")), readfile(EXAMPLETABLE));
}

struct scriptcase {
  const char *name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  bool table; // table.txt then holds the example's table
};

const std::vector<scriptcase> scriptcases = {
    {"NoArguments", {}, "board.txt\nytable.txt\n", WHOLERUN, true},
    {"FileNamesAsArgumentsIgnored", {"board.txt", "table.txt"}, "board.txt\nytable.txt\n", WHOLERUN, true},
    {"OptionsAfterDoubleDashAreWords",
     {"--", "--table", "board.txt"},
     "board.txt\nytable.txt\n",
     WHOLERUN,
     true},
    {"PlainWordsIgnored", {"help", "verbose", "-", "--"}, "board.txt\nytable.txt\n", WHOLERUN, true},
    {"EmptyArgumentIgnored",
     {""},
     "board.txt\nn",
     WHOLERUN.substr(0, WHOLERUN.rfind("Enter filename.")),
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

void PrintTo(const scriptcase &c, std::ostream *os) {
  *os << c.name;
}

class Scripted : public testing::TestWithParam<scriptcase> {};

TEST_P(Scripted, RunsTheDialogueWhateverTheArguments) {
  const scriptcase &c = GetParam();
  tempdir dir;
  std::map<std::string, std::string> table;
  if (c.table) {
    table["table.txt"] = readfile(EXAMPLETABLE);
  }
  checkrun(dir, {{{"board.txt", readfile(EXAMPLE)}}, c.args, c.input, c.out, "", 0, table});
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Scripted, testing::ValuesIn(scriptcases),
                         [](const testing::TestParamInfo<scriptcase> &p) { return p.param.name; });

} // namespace
