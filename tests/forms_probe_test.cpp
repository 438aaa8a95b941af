// The fault finding forms as a technician runs them: --compare over a readings file and --probe with
// the readings piped in, on the example board, each with its exact output, diagnostics and status.
#include "fixtures.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The example board with its counter U2 at fault, read in the order the search asks: the walkthrough's
// readings file.
const std::string U2_READINGS = read_file(SIGTABLE_EXAMPLES "/u2.txt");

const std::string U2_WRONG = "3: U3.7 reads 0000, expected 3H9A\n"
                             "6: U3.6 reads 4444, expected F0A4\n"
                             "7: U1.8 reads 4444, expected F0A4\n"
                             "8: U1.9 reads 5555, expected 6U28\n"
                             "9: U1.10 reads 5555, expected 6U28\n"
                             "10: U2.11 reads 5555, expected 6U28\n"
                             "12: U2.1 reads 1111, expected H3C7\n"
                             "15: U3.1 reads 1111, expected H3C7\n"
                             "16: U3.2 reads 2222, expected 0AP6\n"
                             "17: U3.3 reads 3333, expected C91F\n"
                             "19: U2.8 reads 3333, expected C91F\n";

// The wrong readings of the walkthrough as listed from the file NAME.
std::string listing(const std::string &name) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t end = U2_WRONG.find('\n'); end != std::string::npos; end = U2_WRONG.find('\n', at)) {
    out += name + ":" + U2_WRONG.substr(at, end + 1 - at);
    at = end + 1;
  }
  return out;
}

const std::string U2_LISTING = listing("u2.txt");

const std::string U2_VERDICT =
    "Suspect: U2\n"
    "Its wrong inputs all come from its own outputs: the fault is inside this loop.\n"
    "Wrong inputs: U2.1 (CKB) from U2.12 (QA).\n"
    "Or an open between U2.12 and U2.1.\n";

const std::string OUTPUTS_RIGHT = "U3.7 3H9A\nU3.9 5F8C\nU3.10 UA13\nU3.11 2C6H\nU3.12 97F5\nU3.13 4A0P\n"
                                  "U3.14 8HC2\nU3.15 1P7U\n";
// And the outputs inside the board.
const std::string INSIDE_RIGHT =
    "U1.3 A6F1\nU1.6 52UH\nU1.8 F0A4\nU1.11 0000\nU2.8 C91F\nU2.9 0AP6\nU2.11 6U28\nU2.12 H3C7\n";

// The same readings typed at the prompts, one a line.
const std::string U2_TYPED = "u759\n0000\n3333\n3333\n1111\n A6F1 \n52uh\n52uh\n0000\n0000\n4444\n4444\n"
                             "7f3a\n3c8h\np41c\np41c\n5555\n5555\nu759\nu759\n1111\n2222\n";

// The set-up checked first: the +5 V pin, as the analyser's own start, stop and clock see it.
const std::string SETUP_PROMPT = "Probe U1.14 (VCC), expected U759: \n";
// Its reading, right, as a readings file's last line.
const std::string SETUP_READ = "U1.14 U759\n";

// The decoder's select C is read first, as a clock's name is, and followed at once.
const std::string U2_SESSION = SETUP_PROMPT + "Probe U3.7 (/Y7), expected 3H9A: \nWrong.\n"
                                              "Now the inputs of U3.\n"
                                              "Probe U3.3 (C), expected C91F: \nWrong.\n"
                                              "Probe U2.8 (QC), expected C91F: \nWrong.\n"
                                              "Now the inputs of U2.\n"
                                              "Probe U2.1 (CKB), expected H3C7: \nWrong.\n"
                                              "Probe U2.14 (CKA), expected A6F1: \n"
                                              "Probe U2.2 (R0(1)), expected 52UH: \n"
                                              "Probe U2.3 (R0(2)), expected 52UH: \n"
                                              "Probe U3.4 (/G2A), expected 0000: \n"
                                              "Probe U3.5 (/G2B), expected 0000: \n"
                                              "Probe U3.6 (G1), expected F0A4: \nWrong.\n"
                                              "Probe U1.8 (3Y), expected F0A4: \nWrong.\n"
                                              "Now the inputs of U1.\n"
                                              "Probe U1.1 (1A), expected 7F3A: \n"
                                              "Probe U1.2 (1B), expected 3C8H: \n"
                                              "Probe U1.4 (2A), expected P41C: \n"
                                              "Probe U1.5 (2B), expected P41C: \n"
                                              "Probe U1.9 (3A), expected 6U28: \nWrong.\n"
                                              "Probe U1.10 (3B), expected 6U28: \nWrong.\n"
                                              "Probe U1.12 (4A), expected U759: \n"
                                              "Probe U1.13 (4B), expected U759: \n"
                                              "Probe U3.1 (A), expected H3C7: \nWrong.\n"
                                              "Probe U3.2 (B), expected 0AP6: \nWrong.\n";

const std::string INSIDE_TYPED = "a6f1\n52uh\nf0a4\n0000\nc91f\n0ap6\n6u28\nh3c7\n";
const std::string INSIDE_PROMPTS =
    "Probe U1.3 (1Y), expected A6F1: \nProbe U1.6 (2Y), expected 52UH: \nProbe U1.8 (3Y), expected F0A4: \n"
    "Probe U1.11 (4Y), expected 0000: \nProbe U2.8 (QC), expected C91F: \nProbe U2.9 (QB), expected 0AP6: \n"
    "Probe U2.11 (QD), expected 6U28: \nProbe U2.12 (QA), expected H3C7: \n";

// The eight outputs in the order they are asked for, the same as in OUTPUTS_RIGHT. This full list
// appears only while no output reads wrong, as the first wrong one turns the search to the inputs
// of its chip; a skipped output does not stop it. When U3.7 is given as the start pin it is not
// asked for a second time, so the same eight prompts serve there too.
const std::string OUTPUT_PROMPTS = "Probe U3.7 (/Y7), expected 3H9A: \nProbe U3.9 (/Y6), expected 5F8C: \n"
                                   "Probe U3.10 (/Y5), expected UA13: \nProbe U3.11 (/Y4), expected 2C6H: \n"
                                   "Probe U3.12 (/Y3), expected 97F5: \nProbe U3.13 (/Y2), expected 4A0P: \n"
                                   "Probe U3.14 (/Y1), expected 8HC2: \nProbe U3.15 (/Y0), expected 1P7U: \n";

struct form_case {
  const char *name;
  std::map<std::string, std::string> files; // beside the example board, board.txt
  std::vector<std::string> args;            // after the program's name
  std::string input;
  std::string out;
  std::string err;
  int status;
  std::string shell_prefix = "";
};

void PrintTo(const form_case &c, std::ostream *os) {
  *os << c.name;
}

// A board whose pins have no signature yet, as --import drafts it.
const std::string UNSIGNED =
    "U1\nSN74LS00N\n74LS00\nquad NAND\n1\n\ninput\nU1.3\nI\n3\n\noutput\nU1.1\nO\n$\n";
const std::string UNSIGNED_ERR =
    "sigtable: fresh.txt holds no signatures yet: learn them from a good board (sigtable --learn fresh.txt "
    "READINGS) or compute them (sigtable --simulate fresh.txt)\n";

// --probe takes one or two names and --compare exactly two. Cases on either side of these limits
// expect the usage line on standard error, nothing on standard output and status 2.
const std::string PROBE_USAGE = "Usage: sigtable --probe STRUCTURE [PIN]\n";
const std::string COMPARE_USAGE = "Usage: sigtable --compare STRUCTURE READINGS\n";

const std::vector<form_case> FORM_CASES = {
    {"CompareU2AtFault",
     {{"u2.txt", U2_READINGS}},
     {"--compare", "board.txt", "u2.txt"},
     "",
     U2_LISTING + U2_VERDICT,
     "",
     1},
    {"CompareCRLFReadings",
     {{"u2.txt", dos_text(U2_READINGS)}},
     {"--compare", "board.txt", "u2.txt"},
     "",
     U2_LISTING + U2_VERDICT,
     "",
     1},
    {"CompareFromStandardInput",
     {},
     {"--compare", "board.txt", "-"},
     U2_READINGS,
     listing("-") + U2_VERDICT,
     "",
     1},
    {"CompareEveryOutputRight",
     {{"ok.txt", OUTPUTS_RIGHT + INSIDE_RIGHT + SETUP_READ}},
     {"--compare", "board.txt", "ok.txt"},
     "",
     "Every output reads right.\n",
     "",
     0},
    // Every output of the board right, and U1's fourth gate wrong where no output of the board sees it.
    {"CompareHiddenFaultFoundInside",
     {{"r.txt", OUTPUTS_RIGHT +
                    "U1.3 A6F1\nU1.6 52UH\nU1.8 F0A4\nU1.11 1111\nU1.1 7F3A\nU1.2 3C8H\nU1.4 P41C\n"
                    "U1.5 P41C\nU1.9 6U28\nU1.10 6U28\nU1.12 U759\nU1.13 U759\n" +
                    SETUP_READ}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "r.txt:12: U1.11 reads 1111, expected 0000\nSuspect: U1\nIts output 11 (4Y) reads 1111, expected 0000.\n"
     "Its inputs 1, 2, 4, 5, 9, 10, 12, 13 read right.\n",
     "",
     1},
    // The set-up is asked for before anything else when the readings do not hold it.
    {"CompareReadNextIsTheSetUpFirst",
     {{"r.txt", "U3.7 0000\n"}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "r.txt:1: U3.7 reads 0000, expected 3H9A\nRead next: U1.14 (VCC), expected U759\n",
     "",
     1},
    {"CompareReadNext",
     {{"r.txt", "U3.7 0000\n" + SETUP_READ}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "r.txt:1: U3.7 reads 0000, expected 3H9A\nRead next: U3.3 (C), expected C91F\n",
     "",
     1},
    {"CompareEmptyFileReadsTheSetUpFirst",
     {{"r.txt", ""}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "Read next: U1.14 (VCC), expected U759\n",
     "",
     1},
    {"CompareEmptyFileReadsTheFirstOutputNext",
     {{"r.txt", SETUP_READ}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "Read next: U3.7 (/Y7), expected 3H9A\n",
     "",
     1},
    // The search starts at the first wrong reading, wherever it stands, and reads the outputs after it.
    {"CompareStartsAtTheFirstWrongReading",
     {{"r.txt", "U1.12 U759\nU1.9 5555\n" + SETUP_READ}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "r.txt:2: U1.9 reads 5555, expected 6U28\nRead next: U2.11 (QD), expected 6U28\n",
     "",
     1},
    // Two readings of one net that differ are warned of, and each pin keeps its own: U2.12 is on the
    // net of U3.1.
    {"CompareTwoReadingsOfANetDiffer",
     {{"r.txt", OUTPUTS_RIGHT + "U2.12 H3C7\nU3.1 0000\n" + SETUP_READ}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "r.txt:10: U3.1 reads 0000, expected H3C7\nSuspect: an open between U2.12 and U3.1\n"
     "U2.12 (QA) reads right and U3.1 (A) reads wrong on the same net: a cracked trace, a socket or a "
     "solder joint between them.\nU3.1 reads 0000, as GND does: stuck low, or shorted to it.\n",
     "sigtable: r.txt:10: U3.1 reads 0000, but its net read H3C7 at line 9 (U2.12)\n",
     1},
    {"CompareLinesThatAreNoReadings",
     {{"bad.txt", OUTPUTS_RIGHT +
                      "U3.1 1111 extra\nU9.1 0000\nU2.15 0000\nU3.9\n\n   # only a comment\n"
                      "U2.4 ac0f # a pin without a signature is never wrong\n"
                      "u3.1 h3c7\n" +
                      SETUP_READ}},
     {"--compare", "board.txt", "bad.txt"},
     "",
     "Read next: U1.3 (1Y), expected A6F1\n",
     "sigtable: bad.txt:9: not a reading of the form PIN SIGNATURE\n"
     "sigtable: bad.txt:10: U9.1 is not a pin of board.txt\n"
     "sigtable: bad.txt:11: U2.15 is not a pin of board.txt\n"
     "sigtable: bad.txt:12: not a reading of the form PIN SIGNATURE\n",
     1},
    {"CompareBothStandardInput",
     {},
     {"--compare", "-", "-"},
     "",
     "",
     "sigtable: the structure file and the readings cannot both be standard input\n",
     2},
    {"CompareMissingReadings",
     {},
     {"--compare", "board.txt", "none.txt"},
     "",
     "",
     "sigtable: cannot open none.txt: No such file or directory\n",
     1},
    // Named as every failure message names a file: quoted for the shell when it is not plain.
    {"CompareMissingReadingsQuoted",
     {},
     {"--compare", "board.txt", "no such.txt"},
     "",
     "",
     "sigtable: cannot open 'no such.txt': No such file or directory\n",
     1},
    {"CompareReadingsFolder",
     {},
     {"--compare", "board.txt", "."},
     "",
     "",
     "sigtable: cannot read .: Is a directory\n",
     1},
    {"CompareOutputLost",
     {{"u2.txt", U2_READINGS}},
     {"--compare", "board.txt", "u2.txt"},
     "",
     "",
     "sigtable: cannot write -: No space left on device\n",
     1,
     "exec >/dev/full"},
    {"ProbeOutputLost",
     {},
     {"--probe", "board.txt"},
     U2_TYPED,
     "",
     "sigtable: cannot write -: No space left on device\n",
     1,
     "exec >/dev/full"},
    {"CompareMissingStructure",
     {{"u2.txt", U2_READINGS}},
     {"--compare", "none.txt", "u2.txt"},
     "",
     "",
     "sigtable: cannot open none.txt: No such file or directory\n",
     1},
    {"CompareOneName", {}, {"--compare", "board.txt"}, "", "", COMPARE_USAGE, 2},
    {"CompareThreeNames", {}, {"--compare", "board.txt", "a", "b"}, "", "", COMPARE_USAGE, 2},
    {"ProbeU2AtFault", {}, {"--probe", "board.txt"}, U2_TYPED, U2_SESSION + U2_VERDICT, "", 1},
    {"ProbeCRLFLines", {}, {"--probe", "board.txt"}, dos_text(U2_TYPED), U2_SESSION + U2_VERDICT, "", 1},
    {"ProbeEveryOutputRight",
     {},
     {"--probe", "board.txt"},
     "u759\n3h9a\n5f8c\nua13\n2c6h\n97f5\n4a0p\n8hc2\n1p7u\n" + INSIDE_TYPED,
     SETUP_PROMPT + OUTPUT_PROMPTS + INSIDE_PROMPTS + "Every output reads right.\n",
     "",
     0},
    {"ProbeOutputsNotRead",
     {},
     {"--probe", "board.txt"},
     "u759\n3h9a\n\n\n2c6h\n97f5\n4a0p\n8hc2\n1p7u\n" + INSIDE_TYPED,
     SETUP_PROMPT + OUTPUT_PROMPTS + INSIDE_PROMPTS +
         "Every output reads right.\nBut U3.9, U3.10 were not read.\n",
     "",
     1},
    {"ProbeStartPinWrong",
     {},
     {"--probe", "board.txt", "U1.8"},
     "u759\n0000\n7F3A\n3C8H\nP41C\nP41C\n6U28\n6U28\nU759\nU759\n",
     SETUP_PROMPT +
         "Probe U1.8 (3Y), expected F0A4: \nWrong.\nNow the inputs of U1.\n"
         "Probe U1.1 (1A), expected 7F3A: \nProbe U1.2 (1B), expected 3C8H: \nProbe U1.4 (2A), "
         "expected P41C: \n"
         "Probe U1.5 (2B), expected P41C: \nProbe U1.9 (3A), expected 6U28: \nProbe U1.10 (3B), "
         "expected 6U28: \n"
         "Probe U1.12 (4A), expected U759: \nProbe U1.13 (4B), expected U759: \n"
         "Suspect: U1\nIts output 8 (3Y) reads 0000, expected F0A4.\nIts inputs 1, 2, 4, 5, 9, "
         "10, 12, 13 read "
         "right.\n"
         "Or a short on that net, with U3.6.\nU1.8 reads 0000, as GND does: stuck low, or shorted to it.\n",
     "",
     1},
    {"ProbeStartPinRightThenTheOutputs",
     {},
     {"--probe", "board.txt", "U3.7"},
     "u759\n3h9a\n5f8c\nua13\n2c6h\n97f5\n4a0p\n8hc2\n1p7u\n" + INSIDE_TYPED,
     SETUP_PROMPT + OUTPUT_PROMPTS + INSIDE_PROMPTS + "Every output reads right.\n",
     "",
     0},
    // A wrong set-up makes every reading wrong: the search goes no further.
    {"ProbeSetUpWrongStops",
     {},
     {"--probe", "board.txt"},
     "0000\n",
     SETUP_PROMPT + "Wrong.\nThe set-up is wrong: U1.14 (VCC) reads 0000, expected U759.\n"
                    "Check the analyser's start, stop and clock, and the supply, before any other reading.\n",
     "",
     1},
    {"CompareSetUpWrongStops",
     {{"r.txt", "U3.7 0000\nU1.14 755U\n"}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "r.txt:1: U3.7 reads 0000, expected 3H9A\nr.txt:2: U1.14 reads 755U, expected U759\n"
     "The set-up is wrong: U1.14 (VCC) reads 755U, expected U759.\n"
     "Check the analyser's start, stop and clock, and the supply, before any other reading.\n",
     "",
     1},
    // The set-up's net read wrong at another of its pins, which the search never asks for, is the
    // set-up wrong all the same, not a fault of that pin's chip.
    {"CompareSetUpWrongAtAnotherOfItsPins",
     {{"r.txt", "U3.7 0000\nU3.16 755U\n"}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "r.txt:1: U3.7 reads 0000, expected 3H9A\nr.txt:2: U3.16 reads 755U, expected U759\n"
     "The set-up is wrong: U3.16 (VCC) reads 755U, expected U759.\n"
     "Check the analyser's start, stop and clock, and the supply, before any other reading.\n",
     "",
     1},
    // The bus board in free-run: its RAM's data pin dead, a bus of two drivers and the CPU's data pins
    // cut by the jig; then an address line stuck low, read first where the free-run starts, at the CPU's
    // address lines from A0.
    {"CompareBusBoardNamesEachDriver",
     {{"bus.txt", read_file(SIGTABLE_EXAMPLES "/busboard.txt")},
      {"bus-d1.txt", read_file(SIGTABLE_EXAMPLES "/bus-d1.txt")}},
     {"--compare", "bus.txt", "bus-d1.txt"},
     "",
     "bus-d1.txt:8: U2.12 reads 0000, expected HA04\n"
     "Suspect: U2 or U3, which drive D1\n"
     "Pull the socketed ones one at a time, or lift each one's pin on D1, and read it again, until it no "
     "longer reads as GND does.\n"
     "U2.12 (I/O1) reads 0000, expected HA04, and the selects of each of them read right.\n"
     "Or a short on that net, with U6.4.\nU2.12 reads 0000, as GND does: stuck low, or shorted to it.\n",
     "",
     1},
    // A cut pin's own reading, before or after its net's, is no second reading of that net.
    {"CompareCutPinReadingIsItsOwn",
     {{"bus.txt", read_file(SIGTABLE_EXAMPLES "/busboard.txt")},
      {"bus-d1.txt", "U1.15 0000\n" + read_file(SIGTABLE_EXAMPLES "/bus-d1.txt") + "U1.14 0000\n"}},
     {"--compare", "bus.txt", "bus-d1.txt"},
     "",
     "bus-d1.txt:9: U2.12 reads 0000, expected HA04\n"
     "Suspect: U2 or U3, which drive D1\n"
     "Pull the socketed ones one at a time, or lift each one's pin on D1, and read it again, until it no "
     "longer reads as GND does.\n"
     "U2.12 (I/O1) reads 0000, expected HA04, and the selects of each of them read right.\n"
     "Or a short on that net, with U6.4.\nU2.12 reads 0000, as GND does: stuck low, or shorted to it.\n",
     "",
     1},
    {"ProbeBusBoardAddressStuckNamesTheCpu",
     {{"bus.txt", read_file(SIGTABLE_EXAMPLES "/busboard.txt")}},
     {"--probe", "bus.txt"},
     "755u\n0000\n6c1f\n",
     "Probe U1.11 (+5V), expected 755U: \n"
     "Probe U1.30 (A0), expected U5F2: \nWrong.\nNow the inputs of U1.\n"
     "Probe U1.6 (CLK), expected 6C1F: \nSuspect: U1\nIts output 30 (A0) reads 0000, expected U5F2.\n"
     "Its input 6 reads right.\nOr a short on that net, with U2.10, U3.10.\n"
     "U1.30 reads 0000, as GND does: stuck low, or shorted to it.\n",
     "",
     1},
    {"ProbeInputEndsEarly",
     {},
     {"--probe", "board.txt"},
     "u759\n0000\n",
     SETUP_PROMPT + "Probe U3.7 (/Y7), expected 3H9A: \nWrong.\nNow the inputs of U3.\n"
                    "Probe U3.3 (C), expected C91F: \nThe readings ended before a verdict.\n",
     "",
     1},
    {"ProbeNotAPin",
     {},
     {"--probe", "board.txt", "U9.1"},
     "0000\n",
     "",
     "sigtable: U9.1 is not a pin of board.txt\n",
     1},
    {"ProbePinWithoutSignature",
     {},
     {"--probe", "board.txt", "U2.4"},
     "0000\n",
     "",
     "sigtable: U2.4 has no expected signature in board.txt\n",
     1},
    {"ProbeStructureFromStandardInput",
     {},
     {"--probe", "-"},
     "",
     "",
     "sigtable: the structure file cannot be standard input: the readings are typed there\n",
     2},
    {"ProbeMissingStructure",
     {},
     {"--probe", "none.txt"},
     "",
     "",
     "sigtable: cannot open none.txt: No such file or directory\n",
     1},
    // A pin without a name is asked for by its net's label, from its own connections or another pin's;
    // without a label, by its number alone.
    {"ProbeNamelessPinByItsNet",
     {{"n.txt", "U4\n74LS00\n\n\n6\n\noutput\n/RAM1 R1.1\nO2PC9\n$"}},
     {"--probe", "n.txt"},
     "2PC9\n",
     "Probe U4.6 (net /RAM1), expected 2PC9: \nEvery output reads right.\n",
     "",
     0},
    {"ProbeNamelessPinByAnotherPinsLabel",
     {{"n.txt", "U4\n74LS00\n\n\n6\n\noutput\nR1.1\nO2PC9\n7\n\ninput\nU4.6 A15\nI\n$"}},
     {"--probe", "n.txt", "U4.6"},
     "2PC9\n",
     "Probe U4.6 (net A15), expected 2PC9: \nEvery output reads right.\n",
     "",
     0},
    {"ProbeNamelessPinWithoutALabel",
     {{"n.txt", "U4\n74LS00\n\n\n6\n\noutput\nR1.1\nO2PC9\n$"}},
     {"--probe", "n.txt"},
     "2PC9\n",
     "Probe U4.6, expected 2PC9: \nEvery output reads right.\n",
     "",
     0},
    {"CompareReadNextNamelessPinByItsNet",
     {{"n.txt", "U4\n74LS00\n\n\n1\n\ninput\n/RAM0\nI1111\n6\n\noutput\n/RAM1 R1.1\nO2PC9\n$"},
      {"r.txt", ""}},
     {"--compare", "n.txt", "r.txt"},
     "",
     "Read next: U4.6 (net /RAM1), expected 2PC9\n",
     "",
     1},
    // The two names given the wrong way round are told in one line; a structure file without pins and a
    // readings file that is one are not swapped when it holds a reading of them.
    {"CompareSwappedNames",
     {{"u2.txt", U2_READINGS}},
     {"--compare", "u2.txt", "board.txt"},
     "",
     "",
     "sigtable: u2.txt holds no pin, and board.txt no reading but a structure file's pin lists: the two "
     "names look swapped (usage: sigtable --compare STRUCTURE READINGS)\n",
     2},
    {"CompareEmptyStructureWithReadings",
     {{"e.txt", ""}, {"r.txt", "U1.1 7F3A\n"}},
     {"--compare", "e.txt", "r.txt"},
     "",
     "No output of the board is known: give the pin to start at, as sigtable --probe e.txt PIN.\n",
     "sigtable: r.txt:1: U1.1 is not a pin of e.txt\n",
     1},
    // A file just drafted holds no signature to judge a reading by, and the start pin given would have
    // none either.
    {"ProbeNoSignaturesYet",
     {{"fresh.txt", UNSIGNED}},
     {"--probe", "fresh.txt"},
     "7F3A\n",
     "",
     UNSIGNED_ERR,
     1},
    {"ProbeNoSignaturesYetFromAPin",
     {{"fresh.txt", UNSIGNED}},
     {"--probe", "fresh.txt", "U1.3"},
     "7F3A\n",
     "",
     UNSIGNED_ERR,
     1},
    {"CompareNoSignaturesYet",
     {{"fresh.txt", UNSIGNED}, {"r.txt", "U1.1 7F3A\n"}},
     {"--compare", "fresh.txt", "r.txt"},
     "",
     "",
     UNSIGNED_ERR,
     1},
    {"CompareNoSignaturesYetQuoted",
     {{"my board.txt", UNSIGNED}, {"r.txt", "U1.1 7F3A\n"}},
     {"--compare", "my board.txt", "r.txt"},
     "",
     "",
     "sigtable: 'my board.txt' holds no signatures yet: learn them from a good board (sigtable --learn 'my "
     "board.txt' READINGS) or compute them (sigtable --simulate 'my board.txt')\n",
     1},
    {"ProbeNoName", {}, {"--probe"}, "", "", PROBE_USAGE, 2},
    {"ProbeThreeNames", {}, {"--probe", "board.txt", "U1.1", "U1.2"}, "", "", PROBE_USAGE, 2},
};

class Form : public testing::TestWithParam<form_case> {};

TEST_P(Form, Run) {
  const form_case &c = GetParam();
  run_case run{c.files, c.args, c.input, c.out, c.err, c.status};
  run.files.emplace("board.txt", read_file(SIGTABLE_EXAMPLES "/board.txt"));
  run.shell_prefix = c.shell_prefix;
  temporary_folder dir;
  check_run(dir, run);
}

INSTANTIATE_TEST_SUITE_P(FaultFinding, Form, testing::ValuesIn(FORM_CASES), case_name<form_case>);

} // namespace
