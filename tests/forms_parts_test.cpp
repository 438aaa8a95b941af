// The forms with parts from symbol libraries, end to end: --parts and where the libraries are looked
// for, --check against the part, the search reading one gate, the loop rule by gates, the console's
// count of parts; and the same on KiCad's own libraries where the machine has them.
#include "fixtures.h"
#include "forms/usage.h"
#include "ptyrun.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace sigtable::forms;

namespace {

// Expected texts below paste this path in, as in "Parts from " + LIB + ": 3 of 3 chips.", so the
// rows hold wherever the build puts SIGTABLE_DATA. It has to stay above PARTS_CASES, which reads
// it while being initialised: strings of one source file are built from top to bottom.
const std::string LIB = std::string(SIGTABLE_DATA) + "/parts/lib";
const std::string BROKEN = std::string(SIGTABLE_DATA) + "/parts/broken";
// Kept apart from LIB because its symbol CHIP would be a wrong match for chips whose type is
// merely written "chip"; one row checks that they are given no part.
const std::string RULES = std::string(SIGTABLE_DATA) + "/parts/rules";
// Serves both as the path that installed() looks in and as the text expected in the console's
// first line.
const std::string INSTALLED = "/usr/share/kicad/symbols";
// The variables that name the libraries, none of them set: the installed folder is the one found.
const std::string NO_VARIABLES =
    "unset KICAD9_SYMBOL_DIR KICAD8_SYMBOL_DIR KICAD7_SYMBOL_DIR KICAD6_SYMBOL_DIR";

std::string pin_file(const std::string &number, const std::string &name, const std::string &conn,
                     const std::string &mode_and_signature) {
  // An empty CONN still leaves its line in place, as for the unused gates' pins; without it the
  // mode would be taken for the connections and the pins after it would shift.
  return number + "\n" + name + "\nFunction\n" + conn + "\n" + mode_and_signature + "\n";
}

// The example with the lines that follow TEXT (the pin's number, name and function) put in place of
// its connections and mode line.
std::string example_with(const std::string &text, const std::string &mode_line) {
  // PARTS_CASES calls this while it is being initialised, so the example is read before a test
  // starts, and each call edits a fresh copy.
  std::string s = read_file(SIGTABLE_EXAMPLES "/board.txt");
  // The first match counts, so TEXT has to carry enough lines to fit one pin only: number, name
  // and function together, each with its newline.
  std::size_t at = s.find(text);
  // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so can't
  // stand in a function that returns a string.
  EXPECT_NE(at, std::string::npos) << text;
  // TEXT ends with a newline, so the search starts at the connections line and finds that line's
  // end; one further is the mode line. The connections are passed over and stay as they are.
  at = s.find('\n', at + text.size()) + 1;
  std::size_t end = s.find('\n', at);
  // The newline at END is kept, so the number of lines doesn't change and a message can name a
  // fixed line: with "I3H9A" for U3.7 it is m.txt:187, in the table and in the test on the
  // installed libraries alike.
  return s.replace(at, end - at, mode_line);
}

// A NAND gate's gate 3 feeds its gate 1, whose output 3 leaves the board.
const std::string GATE_BOARD = "U1\nSN74LS00N\nQuad NAND gate\nGates\n" +
                               pin_file("1", "1A", "U1.8", "I1111") + pin_file("2", "1B", "J1.1", "I2222") +
                               pin_file("3", "1Y", "J2.1", "O3333") + pin_file("4", "2A", "", "N") +
                               pin_file("5", "2B", "", "N") + pin_file("6", "2Y", "", "N") +
                               pin_file("7", "GND", "GND", "P0000") + pin_file("8", "3Y", "U1.1", "O1111") +
                               pin_file("9", "3A", "J1.2", "I4444") + pin_file("10", "3B", "J1.3", "I5555") +
                               pin_file("11", "4Y", "", "N") + pin_file("12", "4A", "", "N") +
                               pin_file("13", "4B", "", "N") + pin_file("14", "VCC", "VCC", "PU759") + "$";

// Gates 1 and 2 cross-coupled, a latch.
const std::string LATCH_BOARD =
    "U1\n74LS00\nQuad NAND gate\nLatch\n" + pin_file("1", "1A", "J1.1", "I1111") +
    pin_file("2", "1B", "U1.6", "I6666") + pin_file("3", "1Y", "U1.4 J2.1", "O3333") +
    pin_file("4", "2A", "U1.3 J2.1", "I3333") + pin_file("5", "2B", "J1.2", "I5555") +
    pin_file("6", "2Y", "U1.2", "O6666") + "$";

// Two buffers with one enable, drawn in unit 0; the part's no-connect pin 7 is no pin of the chip.
const std::string SHARED_BOARD = "U5\n74LS999\nDual buffer\nBuffers\n" + pin_file("1", "G", "J1.1", "I1111") +
                                 pin_file("2", "A1", "J1.2", "I2222") + pin_file("3", "Y1", "J2.1", "O3333") +
                                 pin_file("4", "", "", "N") + pin_file("5", "", "", "N") +
                                 pin_file("6", "A2", "J1.3", "I6666") + pin_file("8", "", "", "N") +
                                 pin_file("9", "Y2", "J2.2", "B9999") + "$";

// Two of those buffers drive the bus D, which U7 reads; their enables are named P1 in the file, G in
// their part.
std::string bus_buffer(const std::string &number) {
  // NUMBER goes into the chip's name and into the net of its first output, so U5 and U6 drive U5Y
  // and U6Y apart, while pin 9 of both joins D with the same signature 9999. The closing "$" ends
  // the chip, which lets the results be strung together into one file.
  return number + "\n74LS999\nDual buffer\nBuffers\n" + pin_file("1", "P1", "J1.1", "I1111") +
         pin_file("2", "A1", "J1.2", "I2222") + pin_file("3", "Y1", number + "Y J2.1", "O3333") +
         pin_file("4", "", "", "N") + pin_file("5", "", "", "N") + pin_file("6", "A2", "J1.3", "I6666") +
         pin_file("8", "", "", "N") + pin_file("9", "Y2", "D", "B9999") + "$";
}
// The row with this board walks back along the bus: U7.2 reads 0000 for 5555, its input U7.1 reads
// 0000 for 9999, and so does the driver's pin U5.9. What is left to ask is whether that driver is
// enabled, hence U5.1, expected 1111.
const std::string BUFFER_BUS = bus_buffer("U5") + bus_buffer("U6") + "U7\nMfg\nGate\nFunction\n" +
                               pin_file("1", "", "D", "I9999") + pin_file("2", "", "J3.1", "O5555") + "$";

// The example's gate 3 of U1 dead: its output 8, which enables the decoder, reads wrong.
const std::string DEAD_GATE =
    "U3.7 0000\nU3.1 H3C7\nU3.2 0AP6\nU3.3 C91F\nU3.4 0000\nU3.6 4444\nU1.8 4444\nU1.9 6U28\nU3.5 0000\n"
    "U1.10 6U28\nU1.14 U759\n";
// The number after r.txt is the reading's line in DEAD_GATE, where U3.7 is first, U3.6 sixth and
// U1.8 seventh. The other eight of its eleven readings are right and so are not listed; a line
// added or moved there changes these numbers.
const std::string DEAD_GATE_LISTED = "r.txt:1: U3.7 reads 0000, expected 3H9A\n"
                                     "r.txt:6: U3.6 reads 4444, expected F0A4\n"
                                     "r.txt:7: U1.8 reads 4444, expected F0A4\n";
// Only pins 9 and 10 of U1's inputs are among the readings. With the part known they are all that
// gate 3 has, so U1 can be named; without it the same readings lead to "Read next: U1.1 (1A)"
// instead. The text names KiCad's library but no folder, so it serves for LIB and for the
// installed libraries.
const std::string DEAD_GATE_VERDICT =
    "Suspect: U1\nIts output 8 (3Y) reads 4444, expected F0A4.\n"
    "Its inputs 9, 10 read right (gate 3 of the 74LS00 in KiCad's library).\n"
    "Or a short on that net, with U3.6.\n";

// One run of the program and what it must give. Rows are filled by position, so a field added in
// the middle shifts the meaning of each row; new ones belong at the end, with a default.
struct parts_case {
  // Names the case in the test's output, so keep it distinct and to letters and digits, as
  // GoogleTest asks of the names of parameterised tests.
  const char *name;
  // File name to contents. board.txt need not be listed, since the test adds it to every row.
  std::map<std::string, std::string> files;
  std::vector<std::string> args;
  // The readings typed at the prompts, one to a line, in the order of the prompts expected in OUT.
  // GATE_BOARD needs seven with its part and six without: only by gates is U1.8, an output of the
  // same chip, read as well.
  std::string input;
  // A console session expects the warnings of broken libraries here, without the "sigtable: " that
  // they carry in ERR for --check.
  std::string out;
  std::string err;
  // In the rows, 2 goes with a usage error, 1 with a finding or with readings that end before a
  // verdict, and 0 with a clean result; a broken library alone leaves --check at 0.
  int status;
  // Shell commands that set the environment of the run, such as the variables that name the
  // library folders.
  std::string shell_prefix = "";
  // Shell commands that make what FILES can't hold: folders, a pipe, a link to a device.
  std::string setup = "";
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of parts_case.
// It keeps failure messages to the row's name, where the default would dump the object's bytes.
void PrintTo(const parts_case &c, std::ostream *os) {
  *os << c.name;
}

// Many rows come in pairs that differ only in --parts, so that the effect of the part shows by
// itself. With U3.7 and U1.14 as the only readings, the next pin is U3.4 (/G2A) when the part's
// names tell the enables, and U3.3 (C) when only the file's do. When you change one row of such a
// pair, look at the other too.
const std::vector<parts_case> PARTS_CASES = {
    {"MissingFolderIsAUsageError",
     {},
     {"--parts", "nosuch", "--check", "board.txt"},
     "",
     "",
     "sigtable: --parts nosuch: no such folder\n" + std::string(SYNOPSIS),
     2},
    {"AFileIsNoFolder",
     {},
     {"--parts", "board.txt", "--probe", "board.txt"},
     "",
     "",
     "sigtable: --parts board.txt: not a folder\n" + std::string(SYNOPSIS),
     2},
    {"NotWithTheTable",
     {},
     {"--parts", LIB, "--table", "board.txt"},
     "",
     "",
     "sigtable: --parts goes with --probe, --compare, --check or --sheet\n" + std::string(SYNOPSIS),
     2},
    {"NotWithTheDialogue",
     {},
     {"--parts", LIB},
     "",
     "",
     "sigtable: --parts goes with --probe, --compare, --check or --sheet\n" + std::string(SYNOPSIS),
     2},
    {"WithoutItsFolder",
     {},
     {"--check", "board.txt", "--parts"},
     "",
     "",
     "sigtable: --parts needs the folder of KiCad's symbol libraries\n" + std::string(SYNOPSIS),
     2},
    {"GivenTwice",
     {},
     {"--parts", LIB, "--parts", LIB, "--check", "board.txt"},
     "",
     "",
     "sigtable: --parts can be given once\n" + std::string(SYNOPSIS),
     2},
    {"HelpWinsOverAMissingFolder", {}, {"--parts", "nosuch", "--version"}, "", "sigtable 1.0.0\n", "", 0},
    {"TheExampleChecksClean", {}, {"--parts", LIB, "--check", "board.txt"}, "", "", "", 0},
    // The library's single-board computer module CHIP, whose first pins are theirs, is no part of them.
    {"ChipsNamedChipCheckClean",
     {{"c.txt", "U1\nchip\nDriver\nDrives\n" + pin_file("1", "OUT", "U2.1", "O1234") +
                    pin_file("2", "GND", "GND", "P0000") + "$U2\nchip\nReceiver\nReceives\n" +
                    pin_file("1", "IN", "U1.1", "I1234") + pin_file("2", "GND", "GND", "P0000") + "$"}},
     {"--parts", RULES, "--check", "c.txt"},
     "",
     "",
     "",
     0},
    {"AfterTheFormItsNames", {}, {"--check", "board.txt", "--parts", LIB}, "", "", "", 0},
    {"TheSheetTakesIt", {}, {"--parts", LIB, "--sheet", "board.txt", "/dev/null"}, "", "", "", 0},
    {"CheckModesAgainstThePart",
     {{"m.txt", example_with("7\n/Y7\nStrobe 7\n", "I3H9A")}},
     {"--parts", LIB, "--check", "m.txt"},
     "",
     "m.txt:187: U3.7 is an output (/Y7) of the 74LS138 in KiCad's library, but its mode is I\n",
     "",
     1},
    // A chip with a pin that the part lacks has no part: nothing is said against one that is not its own.
    {"CheckAPinThePartLacks",
     {{"m.txt", example_with("4\nNC\nNot connected\n", "I")}},
     {"--parts", LIB, "--check", "m.txt"},
     "",
     "",
     "",
     0},
    {"CheckCompareNeitherNorPassiveNorAPinLeftOpen",
     {{"s.txt", "U5\n74LS999\nDual buffer\nBuffers\n" + pin_file("1", "G", "J1.1", "O1111") +
                    pin_file("5", "R", "J1.2", "I") + pin_file("7", "NC", "J1.3", "I") +
                    pin_file("3", "Y1", "", "N") + pin_file("9", "Y2", "", "X") +
                    pin_file("8", "", "VCC", "I") + pin_file("2", "A1", "", "N") +
                    pin_file("4", "", "", "N") + pin_file("6", "A2", "", "N") + "$"}},
     {"--parts", LIB, "--check", "s.txt"},
     "",
     "s.txt:9: U5.1 is an input (G) of the 74LS999 in KiCad's library, but its mode is O\n"
     "s.txt:19: U5.7 is not connected (NC) in the 74LS999 in KiCad's library, but its mode is I\n"
     "s.txt:34: U5.8 is a power input (VCC) of the 74LS999 in KiCad's library, but its mode is I\n",
     "",
     1},
    // A pipe or a device of a library's name would never end: only regular files are read.
    {"OnlyRegularFilesAreLibraries",
     {},
     {"--parts", "lib", "--check", "board.txt"},
     "",
     "",
     "",
     0,
     "",
     "mkdir lib lib/dir.kicad_sym && cp " + LIB +
         "/logic.kicad_sym lib && mkfifo lib/pipe.kicad_sym && "
         "ln -s /dev/zero lib/zero.kicad_sym"},
    {"CheckWarnsOfABrokenLibrary",
     {},
     {"--parts", BROKEN, "--check", "board.txt"},
     "",
     "",
     "sigtable: " + BROKEN + "/a.kicad_sym: not a KiCad symbol library (kicad_symbol_lib ...)\n" +
         "sigtable: " + BROKEN + "/b.kicad_sym:12: an unbalanced parenthesis: the '(' here is never closed\n",
     0},
    // No chip is examined, so no library is read: the broken ones are never warned of.
    {"CompareThatExaminesNoChipReadsNoLibrary",
     {{"r.txt", "U3.7 3H9A\nU3.9 5F8C\nU3.10 UA13\nU3.11 2C6H\nU3.12 97F5\nU3.13 4A0P\nU3.14 8HC2\n"
                "U3.15 1P7U\nU1.14 U759\n"}},
     {"--parts", BROKEN, "--compare", "board.txt", "r.txt"},
     "",
     "Read next: U1.3 (1Y), expected A6F1\n",
     "",
     1},
    {"CompareReadsOneGate",
     {{"r.txt", DEAD_GATE}},
     {"--parts", LIB, "--compare", "board.txt", "r.txt"},
     "",
     DEAD_GATE_LISTED + DEAD_GATE_VERDICT,
     "",
     1},
    {"CompareWithoutPartsReadsEveryInput",
     {{"r.txt", DEAD_GATE}},
     {"--compare", "board.txt", "r.txt"},
     "",
     DEAD_GATE_LISTED + "Read next: U1.1 (1A), expected 7F3A\n",
     "",
     1},
    // The decoder's enables by its part's names (A0 A1 A2, E1 E2 E3), not by the file's, whose C reads
    // as a clock's name.
    {"CompareEnablesByThePartsNames",
     {{"r.txt", "U3.7 0000\nU1.14 U759\n"}},
     {"--parts", LIB, "--compare", "board.txt", "r.txt"},
     "",
     "r.txt:1: U3.7 reads 0000, expected 3H9A\nRead next: U3.4 (/G2A), expected 0000\n",
     "",
     1},
    {"CompareEnablesByTheFilesNamesWithoutParts",
     {{"r.txt", "U3.7 0000\nU1.14 U759\n"}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "r.txt:1: U3.7 reads 0000, expected 3H9A\nRead next: U3.3 (C), expected C91F\n",
     "",
     1},
    // A bus's drivers' selects are told by their part's names too.
    {"CompareBusSelectsByThePartsNames",
     {{"s.txt", BUFFER_BUS}, {"r.txt", "U7.2 0000\nU7.1 0000\nU5.9 0000\n"}},
     {"--parts", LIB, "--compare", "s.txt", "r.txt"},
     "",
     "r.txt:1: U7.2 reads 0000, expected 5555\nr.txt:2: U7.1 reads 0000, expected 9999\n"
     "r.txt:3: U5.9 reads 0000, expected 9999\nRead next: U5.1 (P1), expected 1111\n",
     "",
     1},
    {"ProbeTellsThePartsFirst",
     {},
     {"--parts", LIB, "--probe", "board.txt", "U1.8"},
     "U759\n4444\n6U28\n6U28\n0000\n",
     "Parts from " + LIB +
         ": 3 of 3 chips.\nProbe U1.14 (VCC), expected U759: \nProbe U1.8 (3Y), expected F0A4: \nWrong.\n"
         "Now the inputs of U1.\nProbe U1.9 (3A), expected 6U28: \nProbe U1.10 (3B), expected 6U28: \n"
         // The pin next to the wrong net's at the decoder, read for a bridge before U1 is named.
         "Now the pins next to the net of U1.8, for a bridge.\nProbe U3.7 (/Y7), expected 3H9A: \nWrong.\n" +
         "Suspect: U1\nIts output 8 (3Y) reads 4444, expected F0A4.\n"
         "Its inputs 9, 10 read right (gate 3 of the 74LS00 in KiCad's library).\n"
         "Or a short on that net, with U3.6.\n",
     "",
     1},
    {"ProbeWithAFolderWithoutLibrariesSaysNothing",
     {},
     {"--probe", "board.txt", "U1.8"},
     "",
     "Probe U1.14 (VCC), expected U759: \nThe readings ended before a verdict.\n",
     "",
     1},
    {"ProbeCountsTheChipsWithAPart",
     {{"p.txt", example_with("4\nNC\nNot connected\n", "I")}},
     {"--parts", LIB, "--probe", "p.txt", "U1.8"},
     "",
     "Parts from " + LIB +
         ": 2 of 3 chips.\nProbe U1.14 (VCC), expected U759: \nThe readings ended before a verdict.\n",
     "",
     1},
    {"ProbeWarnsAtTheConsole",
     {},
     {"--parts", BROKEN, "--probe", "board.txt", "U1.8"},
     "",
     BROKEN + "/a.kicad_sym: not a KiCad symbol library (kicad_symbol_lib ...)\n" + BROKEN +
         "/b.kicad_sym:12: an unbalanced parenthesis: the '(' here is never closed\nParts from " + BROKEN +
         ": 0 of 3 chips.\nProbe U1.14 (VCC), expected U759: \nThe readings ended before a verdict.\n",
     "",
     1},
    {"TheFirstVariableThatNamesAFolder",
     {},
     {"--probe", "board.txt", "U1.8"},
     "",
     "Parts from " + LIB +
         ": 3 of 3 chips.\nProbe U1.14 (VCC), expected U759: \nThe readings ended before a verdict.\n",
     "",
     1,
     "unset KICAD9_SYMBOL_DIR && export KICAD8_SYMBOL_DIR=/nonexistent KICAD7_SYMBOL_DIR=" + LIB +
         " KICAD6_SYMBOL_DIR=" + BROKEN},
    {"AGateFedByAnotherGateOfItsChipIsNoLoop",
     {{"g.txt", GATE_BOARD}},
     {"--parts", LIB, "--probe", "g.txt"},
     "U759\n0000\n0000\n2222\n0000\n4444\n5555\n",
     "Parts from " + LIB +
         ": 1 of 1 chip.\nProbe U1.14 (VCC), expected U759: \nProbe U1.3 (1Y), expected 3333: \nWrong.\nNow "
         "the inputs of U1.\n"
         "Probe U1.1 (1A), expected 1111: \nWrong.\nProbe U1.2 (1B), expected 2222: \n"
         "Probe U1.8 (3Y), expected 1111: \nWrong.\nNow the inputs of U1.\n"
         "Probe U1.9 (3A), expected 4444: \nProbe U1.10 (3B), expected 5555: \n"
         "Suspect: U1\nIts output 8 (3Y) reads 0000, expected 1111.\n"
         "Its inputs 9, 10 read right (gate 3 of the 74LS00 in KiCad's library).\n"
         "Or a short on that net, with U1.1.\nU1.8 reads 0000, as GND does: stuck low, or shorted to it.\n",
     "",
     1},
    {"WithoutPartsTheSameChipIsALoop",
     {{"g.txt", GATE_BOARD}},
     {"--probe", "g.txt"},
     "U759\n0000\n0000\n2222\n4444\n5555\n",
     "Probe U1.14 (VCC), expected U759: \nProbe U1.3 (1Y), expected 3333: \nWrong.\nNow the inputs of U1.\n"
     "Probe U1.1 (1A), expected 1111: \nWrong.\nProbe U1.2 (1B), expected 2222: \n"
     "Probe U1.9 (3A), expected 4444: \nProbe U1.10 (3B), expected 5555: \n"
     "Suspect: U1\nIts wrong inputs all come from its own outputs: the fault is inside this loop.\n"
     "Wrong inputs: U1.1 (1A) from U1.8 (3Y).\nOr an open between U1.8 and U1.1.\n",
     "",
     1},
    {"TwoGatesOfALatchAreALoop",
     {{"l.txt", LATCH_BOARD},
      {"r.txt", "U1.3 0000\nU1.1 1111\nU1.2 0000\nU1.6 0000\nU1.5 5555\nU1.4 0000\n"}},
     {"--parts", LIB, "--compare", "l.txt", "r.txt"},
     "",
     "r.txt:1: U1.3 reads 0000, expected 3333\nr.txt:3: U1.2 reads 0000, expected 6666\n"
     "r.txt:4: U1.6 reads 0000, expected 6666\nr.txt:6: U1.4 reads 0000, expected 3333\n"
     "Suspect: U1\nIts wrong inputs all come from its own outputs: the fault is inside this loop.\n"
     "Wrong inputs: U1.2 (1B) from U1.6 (2Y), U1.4 (2A) from U1.3 (1Y).\n",
     "",
     1},
    {"UnitZeroIsReadForEveryGate",
     {{"s.txt", SHARED_BOARD}, {"r.txt", "U5.3 0000\nU5.1 1111\nU5.2 2222\n"}},
     {"--parts", LIB, "--compare", "s.txt", "r.txt"},
     "",
     "r.txt:1: U5.3 reads 0000, expected 3333\nSuspect: U5\nIts output 3 (Y1) reads 0000, expected 3333.\n"
     "Its inputs 1, 2 read right (gate 1 of the 74LS999 in KiCad's library).\n"
     "Or a short on that net, with J2.1.\n",
     "",
     1},
    {"AChipWhosePinsThePartLacksHasNone",
     {{"s.txt", SHARED_BOARD + "U6\n74LS999\nDual buffer\nBuffers\n" + pin_file("1", "G", "J1.1", "I1111") +
                    pin_file("2", "A1", "J1.2", "I2222") + pin_file("3", "Y1", "J2.3", "O3333") +
                    pin_file("6", "A2", "J1.3", "I6666") + pin_file("10", "", "J1.4", "I1010") + "$"},
      {"r.txt", "U6.3 0000\nU6.1 1111\nU6.2 2222\n"}},
     {"--parts", LIB, "--compare", "s.txt", "r.txt"},
     "",
     "r.txt:1: U6.3 reads 0000, expected 3333\nRead next: U6.6 (A2), expected 6666\n",
     "",
     1},
};

// Empty, as each case builds its own state; it only ties the row type to the test.
class Parts : public testing::TestWithParam<parts_case> {};

TEST_P(Parts, Run) {
  const parts_case &c = GetParam();
  // The first six fields go over by position, so their order must agree with run_case; the last
  // two are set by name below.
  run_case run{c.files, c.args, c.input, c.out, c.err, c.status};
  // emplace leaves an entry that is already there, so a row that brought its own board.txt would
  // keep it.
  run.files.emplace("board.txt", read_file(SIGTABLE_EXAMPLES "/board.txt"));
  run.shell_prefix = c.shell_prefix;
  run.setup = c.setup;
  // A new folder for each row, so that no row sees the files or the set-up of another.
  temporary_folder dir;
  check_run(dir, run);
}

// The rows are taken when GoogleTest is initialised in main, after the strings and PARTS_CASES
// have been built.
INSTANTIATE_TEST_SUITE_P(PartsFromLibraries, Parts, testing::ValuesIn(PARTS_CASES), case_name<parts_case>);

// At a terminal the count of parts stands before the first prompt, on a line of its own.
TEST(PartsTerminal, TheCountBeforeTheFirstPrompt) {
  temporary_folder dir;
  write_file(dir.at("board.txt"), read_file(SIGTABLE_EXAMPLES "/board.txt"));
  pty_run run;
  pty_options options;
  options.dir = dir.path;
  options.args = {"--probe", "board.txt"};
  // The libraries are named by the variable here and not by --parts, so the count also shows that
  // the variable was followed.
  options.env = {"KICAD9_SYMBOL_DIR=" + LIB};
  // ASSERT, since the steps after it wait for and type to a program that has to be running.
  ASSERT_TRUE(start_program(run, options));
  wait_for_text(run, run.term, "Probe U1.14 (VCC), expected U759: ");
  // Ctrl-D on an empty line ends the input. No verdict has been reached by then, hence the exit
  // status 1 below.
  type_keys(run, "\x04");
  EXPECT_EQ(finish_run(run), "exit 1");
  // rfind with position 0 can match only at the very start, so this fails if something is printed
  // before the count. The line ends in \r\n because the terminal adds the carriage return.
  EXPECT_EQ(run.term.rfind("Parts from " + LIB + ": 3 of 3 chips.\r\nProbe U1.14 (VCC), expected U759: ", 0),
            0U)
      << run.term;
}

// KiCad's own libraries, where the machine has them (Debian's kicad-symbols).
bool installed() {
  // One file stands for the whole set: the 74xx library holds the logic chips that these tests
  // look up.
  return file_exists(INSTALLED + "/74xx.kicad_sym");
}

TEST(InstalledParts, TheExampleChecksCleanAgainstThem) {
  // The skip is written out in each test because GTEST_SKIP returns only from the function it
  // stands in; inside a helper it would let the test run on.
  if (!installed()) {
    GTEST_SKIP() << "no KiCad symbol libraries in " << INSTALLED << " (Debian's kicad-symbols)";
  }
  temporary_folder dir;
  run_result r;
  // The bus board's memories drive the bus with tri-state outputs, marked as the bus pins they are.
  for (const char *example : {"board.txt", "busboard.txt"}) {
    write_file(dir.at(example), read_file(std::string(SIGTABLE_EXAMPLES "/") + example));
    // No --parts, and the variables unset, so that a setting on the tester's machine can't lead
    // the run to another folder than INSTALLED.
    r = run_binary(dir.path, "", 30.0, {SIGTABLE_BIN, "--check", example}, NO_VARIABLES);
    // Each check names the example, and EXPECT lets the second one run even when the first fails.
    EXPECT_EQ(r.out, "") << example;
    EXPECT_EQ(r.err, "") << example;
    EXPECT_EQ(r.status, 0) << example;
  }
  // The same edit as the row CheckModesAgainstThePart, with the same message expected: clean
  // results above would also come from a run that found no library, and this shows that the parts
  // were used.
  write_file(dir.at("m.txt"), example_with("7\n/Y7\nStrobe 7\n", "I3H9A"));
  r = run_binary(dir.path, "", 30.0, {SIGTABLE_BIN, "--check", "m.txt"}, NO_VARIABLES);
  EXPECT_EQ(r.out,
            "m.txt:187: U3.7 is an output (/Y7) of the 74LS138 in KiCad's library, but its mode is I\n");
  EXPECT_EQ(r.status, 1);
}

TEST(InstalledParts, TheSearchReadsOneGate) {
  if (!installed()) {
    GTEST_SKIP() << "no KiCad symbol libraries in " << INSTALLED << " (Debian's kicad-symbols)";
  }
  temporary_folder dir;
  write_file(dir.at("board.txt"), read_file(SIGTABLE_EXAMPLES "/board.txt"));
  write_file(dir.at("r.txt"), DEAD_GATE);
  run_result r =
      run_binary(dir.path, "", 30.0, {SIGTABLE_BIN, "--compare", "board.txt", "r.txt"}, NO_VARIABLES);
  // The very texts expected with LIB, so the test's small library and KiCad's own must agree on
  // the gates of the 74LS00.
  EXPECT_EQ(r.out, DEAD_GATE_LISTED + DEAD_GATE_VERDICT);
  EXPECT_EQ(r.err, "");
  r = run_binary(dir.path, "", 30.0, {SIGTABLE_BIN, "--probe", "board.txt", "U1.8"}, NO_VARIABLES);
  // Only the first line is compared, as the prompts after it are covered by the table. Had the
  // output no newline, find would give npos, npos + 1 wraps to 0, and the empty string fails the
  // comparison.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Parts from " + INSTALLED + ": 3 of 3 chips.\n");
}

} // namespace
