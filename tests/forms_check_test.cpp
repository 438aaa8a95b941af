// sigtable --check on small structure files: each finding, where it stands, and what joins nothing.
#include "runbinary.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A pin's five lines; a chip's four lines, its pins and its '$'. The chip of a file's start stands on
// line 1, its pins on lines 5, 10, 15 ..., each with its connections 3 lines on and its signature 4.
std::string pin_lines(const std::string &number, const std::string &conn,
                      const std::string &mode_and_signature = "O1") {
  return number + "\nName\nFunction\n" + conn + "\n" + mode_and_signature + "\n";
}

std::string chip_lines(const std::string &number, const std::string &pins) {
  return number + "\nMfg\nName\nFunction\n" + pins + "$";
}

// U1.1 at line 5; U2 at line 10, U2.1 at 14; U3 at 19, U3.1 at 23; U1 again at 28, its pin 1 at 32 and
// pin 2 at 37.
const std::string EVERY_KIND = chip_lines("U1", pin_lines("1", "U2.9 U2.1 U3.1 U2.8", "IA")) +
                               chip_lines("U2", pin_lines("1", "", "IA")) +
                               chip_lines("U3", pin_lines("1", "U1.1", "IC")) +
                               chip_lines("U1", pin_lines("1", "U2.1") + pin_lines("1", "U3.1"));

const std::string EVERY_KIND_FINDINGS = "f.txt:8: U1.1 names U2.9, but U2 has no pin 9\n"
                                        "f.txt:8: U1.1 names U2.1, but U2.1 does not name U1.1\n"
                                        "f.txt:8: U1.1 names U2.8, but U2 has no pin 8\n"
                                        "f.txt:27: U3.1 has signature C, but its net has A (U1.1)\n"
                                        "f.txt:28: U1 is already the system number of the chip at line 1\n"
                                        "f.txt:35: U1.1 names U2.1, but U2.1 does not name U1.1\n"
                                        "f.txt:36: U1.1 has signature 1, but its net has A (U1.1)\n"
                                        "f.txt:37: U1 already has a pin 1, at line 32\n"
                                        "f.txt:40: U1.1 names U3.1, but U3.1 does not name U1.1\n"
                                        "f.txt:41: U1.1 has signature 1, but its net has A (U1.1)\n";

const std::string ONE_SIDED =
    chip_lines("U1", pin_lines("3", "U2.14")) + chip_lines("U2", pin_lines("14", ""));
const std::string ONE_SIDED_FINDING = "f.txt:8: U1.3 names U2.14, but U2.14 does not name U1.3\n";

const std::string USAGE = "Usage: sigtable --check STRUCTURE\n";

// The example with U2.14's connection and signature mistyped, as the README shows it.
std::string mistyped_example() {
  std::string s = read_file(std::string(SIGTABLE_EXAMPLES) + "/board.txt");
  std::size_t at = 0;
  for (int line = 1; line < 147; ++line) {
    at = s.find('\n', at) + 1;
  }
  EXPECT_EQ(s.substr(at, 11), "U1.3\nIA6F1\n");
  return s.replace(at, 11, "U1.30\nIA6F7\n");
}

// Fields with control bytes in every place that a finding shows: a system number of U, a raw C1 byte
// and 1, twice; a pin numbered ESC, twice, the first with a signature that begins with C1's NEL in
// UTF-8; a pin numbered 1 and DEL; a system number that begins with a right-to-left override.
std::string hostile_file() {
  const std::string number_with_csi = std::string("U") + "\x9b" + "1";
  return chip_lines(number_with_csi, pin_lines("\x1b", "",
                                               "O\xc2\x85"
                                               "A") +
                                         pin_lines("\x1b", "", "O1")) +
         chip_lines(number_with_csi, pin_lines("1\x7f", "")) +
         chip_lines(std::string("\xe2\x80\xae") + "U", pin_lines("", ""));
}

const std::string HOSTILE_FINDINGS = "a?b.txt:9: U?1.? has signature ?A, with a character an analyser does "
                                     "not show (it shows 0-9 A C F H P U)\n"
                                     "a?b.txt:10: U?1 already has a pin ?, at line 5\n"
                                     "a?b.txt:15: U?1 is already the system number of the chip at line 1\n"
                                     "a?b.txt:28: ?U has a pin with no number\n";

struct check_case {
  const char *name;
  std::string structure; // as f.txt, or on standard input when the arguments name -
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
  std::string shell_prefix = "";
  std::string file = "f.txt"; // the structure file's name in the folder
};

void PrintTo(const check_case &c, std::ostream *os) {
  *os << c.name;
}

const std::vector<std::string> CHECK = {"--check", "f.txt"};

const std::vector<check_case> CHECK_CASES = {
    {"ExampleBoardClean", read_file(std::string(SIGTABLE_EXAMPLES) + "/board.txt"), CHECK, "", "", 0},
    {"ExampleBusBoardClean", read_file(std::string(SIGTABLE_EXAMPLES) + "/busboard.txt"), CHECK, "", "", 0},
    {"EmptyFileIsNoStructureFile", "", CHECK, "", "sigtable: f.txt: holds no chip\n", 1},
    {"ExampleMistyped", mistyped_example(), CHECK,
     "f.txt:18: U1.3 names U2.14, but U2.14 does not name U1.3\n"
     "f.txt:147: U2.14 names U1.30, but U1 has no pin 30\n"
     "f.txt:148: U2.14 has signature A6F7, but its net has A6F1 (U1.3)\n",
     "", 1},
    {"BothWaysClean", chip_lines("U1", pin_lines("3", "U2.14")) + chip_lines("U2", pin_lines("14", "U1.3")),
     CHECK, "", "", 0},
    {"NamesItselfClean", chip_lines("U1", pin_lines("1", "U1.1")), CHECK, "", "", 0},
    {"MissingPin", chip_lines("U1", pin_lines("3", "U2.15")) + chip_lines("U2", pin_lines("14", "")), CHECK,
     "f.txt:8: U1.3 names U2.15, but U2 has no pin 15\n", "", 1},
    {"OneSided", ONE_SIDED, CHECK, ONE_SIDED_FINDING, "", 1},
    {"RepeatedChipNeverNamedBack",
     chip_lines("U1", pin_lines("3", "U2.14")) + chip_lines("U2", pin_lines("14", "U1.3")) +
         chip_lines("U1", pin_lines("3", "U2.14")),
     CHECK,
     "f.txt:19: U1 is already the system number of the chip at line 1\n"
     "f.txt:26: U1.3 names U2.14, but U2.14 does not name U1.3\n",
     "", 1},
    {"RepeatedPinNeverNamedBack",
     chip_lines("U2", pin_lines("3", "U1.1") + pin_lines("3", "U1.1")) +
         chip_lines("U1", pin_lines("1", "U2.3")),
     CHECK,
     "f.txt:10: U2 already has a pin 3, at line 5\n"
     "f.txt:13: U2.3 names U1.1, but U1.1 does not name U2.3\n",
     "", 1},
    {"EmptyNumbersFoundNeverRepeated",
     chip_lines("", pin_lines("", "") + pin_lines("", "")) + chip_lines("", pin_lines("", "")), CHECK,
     "f.txt:1: a chip with no system number (the number follows the $ directly, as $U2)\n"
     "f.txt:5: the chip has a pin with no number\n"
     "f.txt:10: the chip has a pin with no number\n"
     "f.txt:15: a chip with no system number (the number follows the $ directly, as $U2)\n"
     "f.txt:19: the chip has a pin with no number\n",
     "", 1},
    {"EveryKindInLineOrder", EVERY_KIND, CHECK, EVERY_KIND_FINDINGS, "", 1},
    {"SignatureOfMostPins",
     chip_lines("U1", pin_lines("1", "GND", "P0000") + pin_lines("2", "GND", "P0000") +
                          pin_lines("3", "GND", "P0001") + pin_lines("4", "GND", "P") +
                          pin_lines("5", "GND", "")),
     CHECK,
     "f.txt:19: U1.3 has signature 0001, but its net has 0000 (U1.1)\n"
     "f.txt:24: U1.4 has no signature, but its net has 0000 (U1.1)\n"
     "f.txt:29: U1.5 has no signature, but its net has 0000 (U1.1)\n",
     "", 1},
    // The jig holds U1's data pins: their signatures are their own, counted for no finding of the net,
    // even when they are most of it; the other pins of the net still agree among themselves.
    {"CutPinsCountForNothingOfTheirNet",
     chip_lines("U1", pin_lines("1", "D0", "X0000") + pin_lines("2", "D0", "x0000") +
                          pin_lines("3", "D0", "X0000") + pin_lines("4", "U3.1 U3.2", "X0000")) +
         chip_lines("U2", pin_lines("1", "D0", "B8U2F") + pin_lines("2", "D0", "I8U2F") +
                              pin_lines("3", "D0", "I8U2C")) +
         chip_lines("U3", pin_lines("1", "U1.4", "I1111") + pin_lines("2", "U1.4", "I1111")),
     CHECK,
     "f.txt:43: U2.3 has signature 8U2C, but its net has 8U2F (U2.1)\n"
     "f.txt:52: U3.1 is an input that no output drives, and its net does not leave the board\n",
     "", 1},
    // A net of one input and a cut pin has one pin for its findings.
    {"CutPinLeavesAnInputAlone",
     chip_lines("U1", pin_lines("1", "D0", "X0000")) + chip_lines("U2", pin_lines("1", "D0", "I1111")), CHECK,
     "", "", 0},
    {"TieToTheFirstInTheFile",
     chip_lines("U1", pin_lines("1", "CLK", "IC") + pin_lines("2", "CLK", "IA") +
                          pin_lines("3", "CLK", "IA") + pin_lines("4", "CLK", "IC")),
     CHECK,
     "f.txt:14: U1.2 has signature A, but its net has C (U1.1)\n"
     "f.txt:19: U1.3 has signature A, but its net has C (U1.1)\n",
     "", 1},
    {"FirstCarrierNamed",
     chip_lines("U1", pin_lines("1", "", "I")) +
         chip_lines("J", pin_lines("1", "U1.1 J1.1", "IC") + pin_lines("2", "J1.1", "IA") +
                             pin_lines("3", "J1.1", "IA")),
     CHECK,
     "f.txt:9: U1.1 has no signature, but its net has A (J.2)\n"
     "f.txt:17: J.1 names U1.1, but U1.1 does not name J.1\n"
     "f.txt:18: J.1 has signature C, but its net has A (J.2)\n",
     "", 1},
    {"SignaturesByteForByte",
     chip_lines("U1", pin_lines("1", "U1.2", "OA6F1") + pin_lines("2", "U1.1", "Ia6f1")), CHECK,
     "f.txt:14: U1.2 has signature a6f1, but its net has A6F1 (U1.1)\n", "", 1},
    {"LabelJoins",
     chip_lines("U1", pin_lines("1", "+5V", "PU759")) + chip_lines("U2", pin_lines("1", "+5V", "PU758")),
     CHECK, "f.txt:18: U2.1 has signature U758, but its net has U759 (U1.1)\n", "", 1},
    {"OutsidePointJoins",
     chip_lines("U1", pin_lines("1", "R1.2", "IA")) +
         chip_lines("U2", pin_lines("1", "R1.2 (pull-up)", "IC")),
     CHECK, "f.txt:18: U2.1 has signature C, but its net has A (U1.1)\n", "", 1},
    {"NetWithoutSignaturesOrOnePinSilent",
     chip_lines("U1", pin_lines("1", "VCC", "P") + pin_lines("2", "VCC", "") + pin_lines("3", "none", "IC")),
     CHECK, "", "", 0},
    {"RemarksAndProseJoinNothing",
     chip_lines("U1", pin_lines("1", "(to U1.2 and GND) not connected", "IA") +
                          pin_lines("2", "none, NC, N/C, 12, gnd", "IF") +
                          pin_lines("3", "GND (unclosed U2.9 U1.1", "IC") + pin_lines("4", "GND", "IC")),
     CHECK, "", "", 0},
    {"SamePointsAndLabelsByTheirBytes",
     chip_lines("U1", pin_lines("1", "J1.3 Gnd", "IA") + pin_lines("2", "J1.03 gnd", "IC")), CHECK, "", "",
     0},
    {"CRLFSameLines", dos_text(EVERY_KIND), CHECK, EVERY_KIND_FINDINGS, "", 1},
    {"CtrlZEndsTheFile", dos_text(ONE_SIDED) + "\x1a" + "U1\r\nrest\r\n", CHECK, ONE_SIDED_FINDING,
     "sigtable: f.txt:19: ends at the end-of-file mark (Ctrl-Z); what follows it was not read\n", 1},
    {"CutLinesKeepTheLines",
     chip_lines("U1", "1\n" + std::string(40, 'N') + "\nF\nU2.1\nI1\n") +
         chip_lines("U2", pin_lines("1", "")),
     CHECK, "f.txt:8: U1.1 names U2.1, but U2.1 does not name U1.1\n",
     "sigtable: f.txt:6: line too long; only its first 34 characters were kept\n", 1},
    {"EmptyModeLineIsOneLine",
     chip_lines("U1", pin_lines("1", "U1.2", "") + pin_lines("2", "U1.1", "IA") + pin_lines("3", "U1.9")),
     CHECK,
     "f.txt:9: U1.1 has no signature, but its net has A (U1.2)\n"
     "f.txt:18: U1.3 names U1.9, but U1 has no pin 9\n",
     "", 1},
    {"CutShortWarnedAndChecked",
     chip_lines("U1", pin_lines("1", "U2.1")) + "U2\nMfg\nName\nFunction\n1\nName\nFunction\n\nI2\n", CHECK,
     "f.txt:8: U1.1 names U2.1, but U2.1 does not name U1.1\n"
     "f.txt:18: U2.1 has signature 2, but its net has 1 (U1.1)\n",
     "sigtable: f.txt: ends inside an entry; the last chip was kept as far as it was read\n", 1},
    {"StandardInput",
     ONE_SIDED,
     {"--check", "-"},
     "-:8: U1.3 names U2.14, but U2.14 does not name U1.3\n",
     "",
     1},
    {"FormAfterOtherArguments", ONE_SIDED, {"x", "--check", "f.txt"}, ONE_SIDED_FINDING, "", 1},
    {"MissingFile",
     "",
     {"--check", "missing.txt"},
     "",
     "sigtable: cannot open missing.txt: No such file or directory\n",
     1},
    // Standard error shows C1 and the controls that turn a line around as ?, and keeps the quoting of
    // a name with a line break.
    {"FailureNamesShown",
     "",
     {"--check", "a\xe2\x80\xae"
                 "b\xc2\x9b"},
     "",
     "sigtable: cannot open a?b?: No such file or directory\n",
     1},
    {"FailureNameQuoted",
     "",
     {"--check", "no\nsuch"},
     "",
     "sigtable: cannot open 'no'$'\\n''such': No such file or directory\n",
     1},
    {"NoName", "", {"--check"}, "", USAGE, 2},
    {"TwoNames", ONE_SIDED, {"--check", "f.txt", "g.txt"}, "", USAGE, 2},
    // A net of inputs and unconnected pins only, inside the board: at its first input, whatever the case
    // of the modes; an output, a label or a point outside, a lone pin, or no input at all silence it.
    {"InputsThatNoOutputDrives",
     chip_lines("U3", pin_lines("1", "U4.2", "N1") + pin_lines("14", "U4.2", "i1")) +
         chip_lines("U4", pin_lines("2", "U3.1 U3.14", "I1")) +
         chip_lines("U5", pin_lines("1", "U5.2", "O1") + pin_lines("2", "U5.1", "I1") +
                              pin_lines("3", "CLK", "I1") + pin_lines("4", "CLK", "I1") +
                              pin_lines("5", "J1.1", "I1") + pin_lines("6", "J1.1", "I1") +
                              pin_lines("7", "", "I1") + pin_lines("8", "U5.9", "N") +
                              pin_lines("9", "U5.8", "N")),
     CHECK, "f.txt:14: U3.14 is an input that no output drives, and its net does not leave the board\n", "",
     1},
    {"CharactersNoAnalyserShows",
     chip_lines("U7", pin_lines("1", "", "IOC5P") + pin_lines("2", "", "I0c5p") +
                          pin_lines("3", "", "I0123456") + pin_lines("4", "", "I789ACFH") +
                          pin_lines("5", "", "IPUacfhp") + pin_lines("6", "", "IA 3") +
                          pin_lines("7", "", "IA\x1b[1") + pin_lines("8", "", "IB")),
     CHECK,
     "f.txt:9: U7.1 has signature OC5P, with a character an analyser does not show (it shows 0-9 A C F H P "
     "U)\n"
     "f.txt:34: U7.6 has signature A 3, with a character an analyser does not show (it shows 0-9 A C F H P "
     "U)\n"
     "f.txt:39: U7.7 has signature A?[1, with a character an analyser does not show (it shows 0-9 A C F H P "
     "U)\n"
     "f.txt:44: U7.8 has signature B, with a character an analyser does not show (it shows 0-9 A C F H P "
     "U)\n",
     "", 1},
    // Blanks around a signature are no part of it, and a signature of blanks is none.
    {"SignaturesWithoutTheirBlanks",
     chip_lines("U1", pin_lines("1", "U1.2 U1.3", "O A6F1 ") + pin_lines("2", "U1.1", "I\tA6F1") +
                          pin_lines("3", "U1.1", "I  ") + pin_lines("4", "", "I   ")),
     CHECK, "f.txt:19: U1.3 has no signature, but its net has A6F1 (U1.1)\n", "", 1},
    {"ChipWithoutSystemNumber", "\n" + std::string("Mfg\nName\nFunction\n") + pin_lines("1", "") + "$", CHECK,
     "f.txt:1: a chip with no system number (the number follows the $ directly, as $U2)\n", "", 1},
    // A '$' on a line of its own leaves the next chip's number on the line after it, where the
    // number of its maker is read.
    {"DollarOnALineOfItsOwn",
     chip_lines("U1", pin_lines("1", "")) + "\n" + chip_lines("U2", pin_lines("1", "")), CHECK,
     "f.txt:10: a chip with no system number (the number follows the $ directly, as $U2)\n",
     "sigtable: f.txt:14: line too long; only its first 4 characters were kept\n"
     "sigtable: f.txt: ends inside an entry; the last chip was kept as far as it was read\n",
     1},
    {"PinsWithoutNumbers",
     chip_lines("U1", pin_lines("", "")) + chip_lines("", pin_lines("3", "") + pin_lines("3", "")), CHECK,
     "f.txt:5: U1 has a pin with no number\n"
     "f.txt:10: a chip with no system number (the number follows the $ directly, as $U2)\n"
     "f.txt:19: the chip already has a pin 3, at line 14\n",
     "", 1},
    // The reader's mending fails the check though nothing is found; the end-of-file mark is only told.
    {"CutLineFailsTheCheck", chip_lines("U1", pin_lines("1", "", "O12345678")), CHECK, "",
     "sigtable: f.txt:9: line too long; only its first 8 characters were kept\n", 1},
    {"CutLongNameFailsTheCheck", chip_lines("U1", "1\n" + std::string(40, 'N') + "\nF\n\nO1\n"), CHECK, "",
     "sigtable: f.txt:6: line too long; only its first 34 characters were kept\n", 1},
    {"CtrlZOnlyTold", chip_lines("U1", pin_lines("1", "")) + "\x1a" + "rest\n", CHECK, "",
     "sigtable: f.txt:10: ends at the end-of-file mark (Ctrl-Z); what follows it was not read\n", 0},
    {"LineBreakAloneHoldsNoChip", "\n", CHECK, "", "sigtable: f.txt: holds no chip\n", 1},
    // Standard output appended to the structure file, by its name or as standard input too.
    {"AppendedToItself", ONE_SIDED, CHECK, "",
     "sigtable: - is the structure file; the findings are not written over it\n", 1, "exec >>f.txt"},
    // Every control byte of a field or of the name shown as ?: C0, DEL, C1 (raw and as UTF-8), and the
    // controls that turn a line around; so no name can start a finding line of its own.
    {"ControlBytesShown", hostile_file(), {"--check", "a\nb.txt"}, HOSTILE_FINDINGS, "", 1, "", "a\nb.txt"},
    {"OutputLost", ONE_SIDED, CHECK, "", "sigtable: cannot write -: No space left on device\n", 1,
     "exec >/dev/full"},
};

class Check : public testing::TestWithParam<check_case> {};

TEST_P(Check, FindingsStatusAndDiagnostics) {
  const check_case &c = GetParam();
  temporary_folder dir;
  bool piped = c.args.size() > 1 && c.args[1] == "-";
  if (!piped) {
    write_file(dir.at(c.file), c.structure);
  }
  std::vector<std::string> args = {SIGTABLE_BIN};
  args.insert(args.end(), c.args.begin(), c.args.end());
  run_result r = run_binary(dir.path, piped ? c.structure : "", 10.0, args, c.shell_prefix);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
  // Nothing is written beside the structure file, nor to it.
  EXPECT_EQ(list_names(dir.path).size(), piped ? 0U : 1U);
  if (!piped) {
    EXPECT_EQ(read_file(dir.at(c.file)), c.structure);
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Check, testing::ValuesIn(CHECK_CASES),
                         [](const testing::TestParamInfo<check_case> &p) { return p.param.name; });

// Standard input and output both the structure file, standard output appended to it.
TEST(Check, AppendedToItsInputRefused) {
  temporary_folder dir;
  write_file(dir.at("f.txt"), ONE_SIDED);
  run_result r = run_binary(dir.path, "", 10.0, {SIGTABLE_BIN, "--check", "-"}, "exec <f.txt >>f.txt");
  EXPECT_EQ(r.err, "sigtable: - is the structure file; the findings are not written over it\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(dir.at("f.txt")), ONE_SIDED);
}

TEST(Check, NamedInTheHelp) {
  run_result r = run_binary(".", "", 10.0, {SIGTABLE_BIN, "--help"});
  EXPECT_NE(r.out.find("\n       sigtable --check STRUCTURE\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  --check      "), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);
}

} // namespace
