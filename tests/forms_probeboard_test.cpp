// The fault-finding forms on small boards of their own, end to end: an open between a driver and an
// input, a reading judged at its pin, a board without outputs, a bus pin, readings that are none, pins
// in other capitals, and hostile files: control bytes, endless lines, a standard output that is the
// readings, a loop of many chips.
#include "fixtures.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A pin of a board written out: its number, name, connections, mode and signature.
std::string pin_file(const std::string &number, const std::string &name, const std::string &conn,
                     const std::string &mode_and_signature) {
  return number + "\n" + name + "\nFunction\n" + conn + "\n" + mode_and_signature + "\n";
}

// U8's output 9 (4Q) drives U9's input 6 (D); U9's output 5 (Q) leaves the board, U9.3 and U8.4 are
// clocked from outside. DSIG is U9.6's signature, QNAME U9.5's name, QCONN its connections.
std::string open_board(const std::string &d_signature = "I3UF7", const std::string &q_name = "Q",
                       const std::string &q_connections = "J1.1") {
  return "U8\n74LS175\nQuad D flip-flop\nHolds the count\n" + pin_file("4", "CLK", "J2.1", "I5H2A") +
         pin_file("9", "4Q", "U9.6", "O3UF7") + "$U9\n74LS74\nD flip-flop\nSyncs the count\n" +
         pin_file("3", "CLK", "J2.1", "I5H2A") + pin_file("6", "D", "U8.9", d_signature) +
         pin_file("5", q_name, q_connections, "O1C9P") + "$";
}

const std::string OPEN_VERDICT = "Suspect: an open between U8.9 and U9.6\n"
                                 "U8.9 (4Q) reads right and U9.6 (D) reads wrong on the same net: a cracked "
                                 "trace, a socket or a solder joint between them.\n";

const std::string OPEN_PROMPTS =
    "Probe U9.5 (Q), expected 1C9P: \nWrong.\nNow the inputs of U9.\n"
    "Probe U9.3 (CLK), expected 5H2A: \nProbe U9.6 (D), expected 3UF7: \nWrong.\n"
    "Probe U8.9 (4Q), expected 3UF7: \n";

// Line 5 reads the driver, line 9 the input: the two are swapped by SWAP.
std::string open_readings(bool swap) {
  std::string driver = "U8.9 3UF7\n";
  std::string input = "U9.6 8U4F\n";
  return "U9.5 0000\nU9.3 5H2A\n# the flip-flops\n\n" + (swap ? input : driver) + "\n\n# its input\n" +
         (swap ? driver : input);
}

// U1's bus pin 1 drives its net alone, which U2 reads; U2's output leaves the board.
const std::string BUS_BOARD = "U1\nMfg\nTransceiver\nFunction\n" + pin_file("1", "", "U2.1", "B5555") +
                              pin_file("2", "", "J2.1", "I1111") + "$U2\nMfg\nGate\nFunction\n" +
                              pin_file("1", "", "U1.1", "I5555") + pin_file("2", "", "J1.1", "O6666") + "$";

// A chip whose one output has no signature: nothing to read but its input.
const std::string NO_OUTPUT_BOARD = "U9\n74LS74\nD flip-flop\nSyncs the count\n" +
                                    pin_file("3", "CLK", "J2.1", "I5H2A") +
                                    pin_file("5", "Q", "(spare)", "O") + "$";

// U1 and U2 feed each other; U1.3 leaves the board.
const std::string RING_BOARD = "U1\nMfg\nGate\nFunction\n" + pin_file("1", "", "U2.2", "I1111") +
                               pin_file("2", "", "U2.1", "O2222") + pin_file("3", "", "J1.1", "O3333") +
                               "$U2\nMfg\nGate\nFunction\n" + pin_file("1", "", "U1.2", "I2222") +
                               pin_file("2", "", "U1.1", "O1111") + "$";

// U8's output 9 drives U9's input 6 and U10's input 1; U9.5 and U10.2 leave the board.
const std::string FORK_BOARD =
    "U8\n74LS175\nQuad D flip-flop\nHolds the count\n" + pin_file("4", "CLK", "J2.1", "I5H2A") +
    pin_file("9", "4Q", "U9.6, U10.1", "O3UF7") + "$U9\n74LS74\nD flip-flop\nSyncs the count\n" +
    pin_file("3", "CLK", "J2.1", "I5H2A") + pin_file("6", "D", "U8.9", "I3UF7") +
    pin_file("5", "Q", "J1.1", "O1C9P") + "$U10\n74LS74\nD flip-flop\nSyncs the carry\n" +
    pin_file("1", "D", "U8.9", "I3UF7") + pin_file("2", "Q", "J1.2", "O2222") + "$";

// FORK_BOARD with no signature at U9.6 and U9.5, and another with none at U8.9.
const std::string UNSIGNED_BOARD =
    "U8\n74LS175\nQuad D flip-flop\nHolds the count\n" + pin_file("4", "CLK", "J2.1", "I5H2A") +
    pin_file("9", "4Q", "U9.6, U10.1", "O3UF7") + "$U9\n74LS74\nD flip-flop\nSyncs the count\n" +
    pin_file("6", "D", "U8.9", "I") + pin_file("5", "Q", "J1.1", "O") +
    "$U10\n74LS74\nD flip-flop\nSyncs the carry\n" + pin_file("1", "D", "U8.9", "I3UF7") +
    pin_file("2", "Q", "J1.2", "O2222") + "$";
const std::string UNSIGNED_DRIVER_BOARD =
    "U8\n74LS175\nQuad D flip-flop\nHolds the count\n" + pin_file("4", "CLK", "J2.1", "I5H2A") +
    pin_file("9", "4Q", "U9.6", "O") + "$U9\n74LS74\nD flip-flop\nSyncs the count\n" +
    pin_file("3", "CLK", "J2.2", "I5H2A") + pin_file("6", "D", "U8.9", "I3UF7") +
    pin_file("5", "Q", "J1.1", "O1C9P") + "$";

// U9.6 has no reading of its own, and its net reads right at U8.9 but wrong at U10.1: in the order of
// SWAP.
std::string fork_readings(bool swap) {
  std::string driver = "U8.9 3UF7\n";
  std::string other = "U10.1 8U4F\n";
  return "U9.5 0000\nU9.3 5H2A\n" + (swap ? other + driver : driver + other);
}

// Two pins of one chip whose numbers differ only in case.
const std::string CASE_BOARD = "U1\nMfg\nGate\nFunction\n" + pin_file("a", "", "J1.1", "O1111") +
                               pin_file("A", "", "J1.2", "O2222") + "$";

// The example's outputs after the first, read right.
const std::string OUTPUTS_TAIL = "U3.9 5F8C\nU3.10 UA13\nU3.11 2C6H\nU3.12 97F5\nU3.13 4A0P\nU3.14 8HC2\n"
                                 "U3.15 1P7U\n";

// The outputs inside the example, right.
const std::string INSIDE_READINGS =
    "U1.3 A6F1\nU1.6 52UH\nU1.8 F0A4\nU1.11 0000\nU2.8 C91F\nU2.9 0AP6\nU2.11 6U28\nU2.12 H3C7\n";

const std::string NO_SIGNATURE = "That is no signature; type what the probe shows, or Enter to skip.\n";
const std::string CONTROL_SIGNATURE =
    "That is no signature: it holds a control character; type what the probe shows, or Enter to skip.\n";
const std::string FOREIGN_SIGNATURE =
    "That is no signature: an analyser shows 0-9 A C F H P U; type what the probe shows, or Enter to skip.\n";

// The example's set-up check, its outputs after the first, and the sweep inside it, all read right.
const std::string SETUP_RIGHT = "u759\n";
const std::string SETUP_PROMPT = "Probe U1.14 (VCC), expected U759: \n";
const std::string EXAMPLE_OUTPUTS_RIGHT = "5f8c\nua13\n2c6h\n97f5\n4a0p\n8hc2\n1p7u\n";
const std::string EXAMPLE_LATER_PROMPTS =
    "Probe U3.9 (/Y6), expected 5F8C: \nProbe U3.10 (/Y5), expected UA13: \n"
    "Probe U3.11 (/Y4), expected 2C6H: \nProbe U3.12 (/Y3), expected 97F5: \n"
    "Probe U3.13 (/Y2), expected 4A0P: \nProbe U3.14 (/Y1), expected 8HC2: \n"
    "Probe U3.15 (/Y0), expected 1P7U: \n";
const std::string EXAMPLE_INSIDE_RIGHT = "a6f1\n52uh\nf0a4\n0000\nc91f\n0ap6\n6u28\nh3c7\n";
const std::string EXAMPLE_INSIDE_PROMPTS =
    "Probe U1.3 (1Y), expected A6F1: \nProbe U1.6 (2Y), expected 52UH: \nProbe U1.8 (3Y), expected F0A4: \n"
    "Probe U1.11 (4Y), expected 0000: \nProbe U2.8 (QC), expected C91F: \nProbe U2.9 (QB), expected 0AP6: \n"
    "Probe U2.11 (QD), expected 6U28: \nProbe U2.12 (QA), expected H3C7: \nEvery output reads right.\n";

struct board_case {
  const char *name;
  std::map<std::string, std::string> files;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  std::string err;
  int status;
  std::string shell_prefix = "";
};

void PrintTo(const board_case &c, std::ostream *os) {
  *os << c.name;
}

const std::vector<board_case> BOARD_CASES = {
    {"ProbeOpen",
     {{"b.txt", open_board()}},
     {"--probe", "b.txt"},
     "0000\n5H2A\n8U4F\n3uf7\n",
     OPEN_PROMPTS + OPEN_VERDICT,
     "",
     1},
    {"ProbeDriverWrongNamesItsChip",
     {{"b.txt", open_board()}},
     {"--probe", "b.txt"},
     "0000\n5H2A\n8U4F\n8U4F\n5H2A\n",
     OPEN_PROMPTS + "Wrong.\nNow the inputs of U8.\nProbe U8.4 (CLK), expected 5H2A: \nSuspect: U8\nIts "
                    "output 9 (4Q) reads 8U4F, expected 3UF7.\n"
                    "Its input 4 reads right.\nOr a short on that net, with U9.6.\n",
     "",
     1},
    // A driver given no reading leaves its chip to be examined, but an open is as likely as the chip.
    {"ProbeDriverSkippedLeavesTheOpenNamed",
     {{"b.txt", open_board()}},
     {"--probe", "b.txt"},
     "0000\n5H2A\n8U4F\n\n5H2A\n",
     OPEN_PROMPTS + "Now the inputs of U8.\nProbe U8.4 (CLK), expected 5H2A: \n" +
         "Suspect: U8\nIts output 9 (4Q) was not read: U9.6 (D) reads 8U4F, expected 3UF7.\n"
         "Its input 4 reads right.\nOr an open between U8.9 and U9.6.\nOr a short on that net, with U9.6.\n",
     "",
     1},
    // U2.1 reads wrong at its own pin and comes from U2.12, given none: the loop of U2 on itself may as
    // well be an open between U2.12 and U2.1.
    {"ProbeLoopThroughADriverSkippedNamesTheOpen",
     {},
     {"--probe", "board.txt"},
     "u759\n0000\nC91F\n0000\n0000\nF0A4\n1111\n0AP6\n\n1111\nA6F1\n52UH\n52UH\n",
     SETUP_PROMPT + "Probe U3.7 (/Y7), expected 3H9A: \nWrong.\nNow the inputs of U3.\n"
                    "Probe U3.3 (C), expected C91F: \nProbe U3.4 (/G2A), expected 0000: \n"
                    "Probe U3.5 (/G2B), expected 0000: \nProbe U3.6 (G1), expected F0A4: \n"
                    "Probe U3.1 (A), expected H3C7: \nWrong.\nProbe U3.2 (B), expected 0AP6: \n"
                    "Probe U2.12 (QA), expected H3C7: \n"
                    "Now the inputs of U2.\nProbe U2.1 (CKB), expected H3C7: \nWrong.\n"
                    "Probe U2.14 (CKA), expected A6F1: \n"
                    "Probe U2.2 (R0(1)), expected 52UH: \nProbe U2.3 (R0(2)), expected 52UH: \nSuspect: U2\n"
                    "Its wrong inputs all come from its own outputs: the fault is inside this loop.\n"
                    "Wrong inputs: U2.1 (CKB) from U2.12 (QA).\nOr an open between U2.12 and U2.1.\n",
     "",
     1},
    {"CompareOpen",
     {{"b.txt", open_board()}, {"r.txt", open_readings(false)}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "r.txt:1: U9.5 reads 0000, expected 1C9P\nr.txt:9: U9.6 reads 8U4F, expected 3UF7\n" + OPEN_VERDICT,
     "sigtable: r.txt:9: U9.6 reads 8U4F, but its net read 3UF7 at line 5 (U8.9)\n",
     1},
    // The verdict does not hang on which of the two readings comes first.
    {"CompareOpenLinesSwapped",
     {{"b.txt", open_board()}, {"r.txt", open_readings(true)}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "r.txt:1: U9.5 reads 0000, expected 1C9P\nr.txt:5: U9.6 reads 8U4F, expected 3UF7\n" + OPEN_VERDICT,
     "sigtable: r.txt:9: U8.9 reads 3UF7, but its net read 8U4F at line 5 (U9.6)\n",
     1},
    // A net that reads right at one pin and wrong at another tells nothing of a pin without a reading
    // of its own, whichever line comes first: that pin is read.
    {"CompareNetReadBothWaysReadsThePin",
     {{"b.txt", FORK_BOARD}, {"r.txt", fork_readings(false)}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "r.txt:1: U9.5 reads 0000, expected 1C9P\nr.txt:4: U10.1 reads 8U4F, expected 3UF7\n"
     "Read next: U9.6 (D), expected 3UF7\n",
     "sigtable: r.txt:4: U10.1 reads 8U4F, but its net read 3UF7 at line 3 (U8.9)\n",
     1},
    {"CompareNetReadBothWaysLinesSwapped",
     {{"b.txt", FORK_BOARD}, {"r.txt", fork_readings(true)}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "r.txt:1: U9.5 reads 0000, expected 1C9P\nr.txt:3: U10.1 reads 8U4F, expected 3UF7\n"
     "Read next: U9.6 (D), expected 3UF7\n",
     "sigtable: r.txt:4: U8.9 reads 3UF7, but its net read 8U4F at line 3 (U10.1)\n",
     1},
    // A reading at a pin without a signature is right or wrong by nothing: it stands for no other pin.
    {"CompareReadingWithoutASignatureStandsForNoOther",
     {{"b.txt", UNSIGNED_BOARD}, {"r.txt", "U10.2 0000\nU9.6 8U4F\n"}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "r.txt:1: U10.2 reads 0000, expected 2222\nRead next: U10.1 (D), expected 3UF7\n",
     "",
     1},
    // U8.9 has no signature: its line is no right reading of the driver, and names no open.
    {"CompareDriverWithoutASignatureIsNoRightReading",
     {{"b.txt", UNSIGNED_DRIVER_BOARD}, {"r.txt", "U9.5 0000\nU9.3 5H2A\nU9.6 8U4F\nU8.9 1234\nU8.4 5H2A\n"}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "r.txt:1: U9.5 reads 0000, expected 1C9P\nr.txt:3: U9.6 reads 8U4F, expected 3UF7\nSuspect: U8\n"
     "Its output 9 (4Q) has no signature to read: U9.6 (D) reads 8U4F, expected 3UF7.\nIts input 4 reads "
     "right.\n"
     "Or an open between U8.9 and U9.6.\nOr a short on that net, with U9.6.\n",
     "sigtable: r.txt:4: U8.9 reads 1234, but its net read 8U4F at line 3 (U9.6)\n",
     1},
    {"CompareReadsTheDriverNext",
     {{"b.txt", open_board()}, {"r.txt", "U9.5 0000\nU9.3 5H2A\nU9.6 8U4F\n"}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "r.txt:1: U9.5 reads 0000, expected 1C9P\nr.txt:3: U9.6 reads 8U4F, expected 3UF7\n"
     "Read next: U8.9 (4Q), expected 3UF7\n",
     "",
     1},
    // U9.6 expects another signature than its driver: each reading is right where it was taken.
    {"CompareReadingJudgedAtItsPin",
     {{"b.txt", open_board("I3UF8")}, {"r.txt", "U9.5 0000\nU9.3 5H2A\nU8.9 3UF7\nU9.6 3UF8\n"}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "r.txt:1: U9.5 reads 0000, expected 1C9P\nSuspect: U9\nIts output 5 (Q) reads 0000, expected 1C9P.\n"
     "Its inputs 3, 6 read right.\nOr a short on that net, with J1.1.\n",
     "sigtable: r.txt:4: U9.6 reads 3UF8, but its net read 3UF7 at line 3 (U8.9)\n",
     1},
    // Before its chip is blamed, an input is read at its own pin: its net's reading at the driver is not
    // taken for it.
    {"CompareWrongReadingNamesItsPin",
     {{"b.txt", open_board("I3UF8")}, {"r.txt", "U9.5 0000\nU9.3 5H2A\nU8.9 3UF8\n"}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "r.txt:1: U9.5 reads 0000, expected 1C9P\nr.txt:3: U8.9 reads 3UF8, expected 3UF7\n"
     "Read next: U9.6 (D), expected 3UF8\n",
     "",
     1},
    // U1 is examined already when U2's wrong input leads back to it, but its driver read right.
    {"CompareOpenInsideALoop",
     {{"b.txt", RING_BOARD}, {"r.txt", "U1.3 0\nU1.1 0\nU2.2 0\nU2.1 0\nU1.2 2222\n"}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "r.txt:1: U1.3 reads 0, expected 3333\nr.txt:2: U1.1 reads 0, expected 1111\n"
     "r.txt:3: U2.2 reads 0, expected 1111\nr.txt:4: U2.1 reads 0, expected 2222\n"
     "Suspect: an open between U1.2 and U2.1\nU1.2 reads right and U2.1 reads wrong on the same net: a "
     "cracked trace, a socket or a solder joint between them.\n"
     "U2.1 and U1.1 read the same wrong 0: their nets may be bridged.\n",
     "sigtable: r.txt:5: U1.2 reads 2222, but its net read 0 at line 4 (U2.1)\n",
     1},
    // A reading far longer than a signature is wrong, and quoted whole wherever it is named.
    {"CompareLongReadingQuotedWhole",
     {{"b.txt", open_board()}, {"r.txt", "U9.5 " + std::string(300, 'A') + "\nU9.3 5H2A\nU9.6 3UF7\n"}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "r.txt:1: U9.5 reads " + std::string(300, 'A') +
         ", expected 1C9P\nSuspect: U9\nIts output 5 (Q) reads " + std::string(300, 'A') +
         ", expected 1C9P.\nIts inputs 3, 6 read right.\nOr a short on that net, with J1.1.\n",
     "",
     1},
    // With no output of the board, the outputs inside it are read.
    {"ProbeOutputsInsideReadWithoutOutputsOfTheBoard",
     {{"b.txt", open_board("I3UF7", "Q", "(spare)")}},
     {"--probe", "b.txt"},
     "3uf7\n1c9p\n",
     "Probe U8.9 (4Q), expected 3UF7: \nProbe U9.5 (Q), expected 1C9P: \nEvery output reads right.\n",
     "",
     0},
    {"ProbeNoOutputKnown",
     {{"b.txt", NO_OUTPUT_BOARD}},
     {"--probe", "b.txt"},
     "",
     "No output of the board is known: give the pin to start at, as sigtable --probe b.txt PIN.\n",
     "",
     1},
    {"ProbeNoChip",
     {{"b.txt", ""}},
     {"--probe", "b.txt"},
     "",
     "No output of the board is known: give the pin to start at, as sigtable --probe b.txt PIN.\n",
     "",
     1},
    {"ProbeNoOutputAfterTheStartPin",
     {{"b.txt", NO_OUTPUT_BOARD}},
     {"--probe", "b.txt", "U9.3"},
     "5h2a\n",
     "Probe U9.3 (CLK), expected 5H2A: \nU9.3 reads right, and no output of the board is known to read "
     "next.\n",
     "",
     1},
    {"ProbeStartPinSkippedIsNotRight",
     {{"b.txt", NO_OUTPUT_BOARD}},
     {"--probe", "b.txt", "U9.3"},
     "\n",
     "Probe U9.3 (CLK), expected 5H2A: \nU9.3 was not read, and no output of the board is known to read "
     "next.\n",
     "",
     1},
    {"CompareNoOutputKnown",
     {{"b.txt", NO_OUTPUT_BOARD}, {"r.txt", "U9.3 5H2A\nU9.5 1C9P\n"}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "No output of the board is known: give the pin to start at, as sigtable --probe b.txt PIN.\n",
     "",
     1},
    {"CompareNoOutputStartsAtTheWrongReading",
     {{"b.txt", open_board("I3UF7", "Q", "(spare)")}, {"r.txt", "U9.5 0000\nU9.3 5H2A\nU9.6 3UF7\n"}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "r.txt:1: U9.5 reads 0000, expected 1C9P\nSuspect: U9\nIts output 5 (Q) reads 0000, expected 1C9P.\n"
     "Its inputs 3, 6 read right.\n",
     "",
     1},
    {"EveryOutputSkipped",
     {{"b.txt", open_board()}},
     {"--probe", "b.txt"},
     "\n\n",
     "Probe U9.5 (Q), expected 1C9P: \nProbe U8.9 (4Q), expected 3UF7: \nNo output of the board was read.\n",
     "",
     1},
    // The bus pin drives its own net: U1 is the suspect, not a loop of itself.
    {"CompareBusPinIsNoInputOfItsChip",
     {{"b.txt", BUS_BOARD}, {"r.txt", "U2.2 0\nU2.1 0\nU1.1 0\nU1.2 1111\n"}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "r.txt:1: U2.2 reads 0, expected 6666\nr.txt:2: U2.1 reads 0, expected 5555\n"
     "r.txt:3: U1.1 reads 0, expected 5555\nSuspect: U1\nIts output 1 reads 0, expected 5555.\n"
     "Its input 2 reads right.\nOr a short on that net, with U2.1.\n"
     "U2.1 and U2.2 read the same wrong 0: their nets may be bridged.\n",
     "",
     1},
    // Too long, a control byte, a NUL, longer than the line holds: the same pin is asked again.
    {"ProbeNoSignatureAskedAgain",
     {},
     {"--probe", "board.txt"},
     SETUP_RIGHT + "3H9A0000\n3H\0339A\n3H9A" + std::string(1, '\0') + "\n" + std::string(300, '3') +
         "\n 3h9a \n" + EXAMPLE_OUTPUTS_RIGHT + EXAMPLE_INSIDE_RIGHT,
     SETUP_PROMPT + "Probe U3.7 (/Y7), expected 3H9A: \n" + NO_SIGNATURE +
         "Probe U3.7 (/Y7), expected 3H9A: \n" + CONTROL_SIGNATURE + "Probe U3.7 (/Y7), expected 3H9A: \n" +
         NO_SIGNATURE + "Probe U3.7 (/Y7), expected 3H9A: \n" + NO_SIGNATURE +
         "Probe U3.7 (/Y7), expected 3H9A: \n" + EXAMPLE_LATER_PROMPTS + EXAMPLE_INSIDE_PROMPTS,
     "",
     0},
    // What no analyser shows is asked again, a control told apart; a C1 and a bidi control alike.
    {"ProbeForeignReadingAskedAgain",
     {{"b.txt", open_board()}},
     {"--probe", "b.txt"},
     "OU91\n779l\nno\n\xc2\x9b"
     "2J\n\xe2\x80\xae"
     "AB\n1c9p\n3uf7\n",
     "Probe U9.5 (Q), expected 1C9P: \n" + FOREIGN_SIGNATURE + "Probe U9.5 (Q), expected 1C9P: \n" +
         FOREIGN_SIGNATURE + "Probe U9.5 (Q), expected 1C9P: \n" + FOREIGN_SIGNATURE +
         "Probe U9.5 (Q), expected 1C9P: \n" + CONTROL_SIGNATURE + "Probe U9.5 (Q), expected 1C9P: \n" +
         CONTROL_SIGNATURE +
         "Probe U9.5 (Q), expected 1C9P: \nProbe U8.9 (4Q), expected 3UF7: \n"
         "Every output reads right.\n",
     "",
     0},
    {"ProbeNoGateStops",
     {{"b.txt", open_board()}},
     {"--probe", "b.txt"},
     "0000\n5H2A\n----\n",
     "Probe U9.5 (Q), expected 1C9P: \nWrong.\nNow the inputs of U9.\nProbe U9.3 (CLK), expected 5H2A: \n"
     "Probe U9.6 (D), expected 3UF7: \nNo gate at U9.6: the analyser's start or stop does not arrive.\n"
     "Check them, and the clock, with a logic probe.\n",
     "",
     1},
    // Judged neither right nor wrong: the pin is still to be read.
    {"CompareForeignAndControlReadingsWarned",
     {{"b.txt", open_board()},
      {"r.txt", "U9.5 OU91\nU9.3 5h2a\nU8.4 \xe2\x80\xae"
                "AB\n"}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "Read next: U9.5 (Q), expected 1C9P\n",
     "sigtable: r.txt:1: U9.5 reads OU91, which is no signature: an analyser shows 0-9 A C F H P U\n"
     "sigtable: r.txt:3: U8.4 reads ?AB, which holds a control character and is no signature\n",
     1},
    {"CompareNoGateStops",
     {{"b.txt", open_board()}, {"r.txt", "U9.5 0000\nU9.3 -\nU9.6 8U4F\n"}},
     {"--compare", "b.txt", "r.txt"},
     "",
     "r.txt:1: U9.5 reads 0000, expected 1C9P\nr.txt:3: U9.6 reads 8U4F, expected 3UF7\n"
     "No gate at U9.3: the analyser's start or stop does not arrive.\n"
     "Check them, and the clock, with a logic probe.\n",
     "",
     1},
    {"ProbeStartPinInSmallLetters",
     {},
     {"--probe", "board.txt", "u1.8"},
     SETUP_RIGHT + "f0a4\n3h9a\n" + EXAMPLE_OUTPUTS_RIGHT + "a6f1\n52uh\n0000\nc91f\n0ap6\n6u28\nh3c7\n",
     SETUP_PROMPT + "Probe U1.8 (3Y), expected F0A4: \nProbe U3.7 (/Y7), expected 3H9A: \n" +
         EXAMPLE_LATER_PROMPTS +
         "Probe U1.3 (1Y), expected A6F1: \nProbe U1.6 (2Y), expected 52UH: \nProbe U1.11 (4Y), expected "
         "0000: \n"
         "Probe U2.8 (QC), expected C91F: \nProbe U2.9 (QB), expected 0AP6: \nProbe U2.11 (QD), expected "
         "6U28: \n"
         "Probe U2.12 (QA), expected H3C7: \nEvery output reads right.\n",
     "",
     0},
    {"CompareReadingsInSmallLetters",
     {{"r.txt", "u3.7 0000\n"}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "r.txt:1: U3.7 reads 0000, expected 3H9A\nRead next: U1.14 (VCC), expected U759\n",
     "",
     1},
    // As an editor on another system saves a file of UTF-8.
    {"CompareReadingsAfterAByteOrderMark",
     {{"r.txt", "\xEF\xBB\xBFU3.7 0000\n"}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "r.txt:1: U3.7 reads 0000, expected 3H9A\nRead next: U1.14 (VCC), expected U759\n",
     "",
     1},
    {"PinsThatDifferOnlyInCaseAreNotGuessed",
     {{"b.txt", CASE_BOARD}},
     {"--probe", "b.txt", "u1.a"},
     "",
     "",
     "sigtable: u1.a is not a pin of b.txt\n",
     1},
    {"PinsThatDifferOnlyInCaseFoundAsWritten",
     {{"b.txt", CASE_BOARD}},
     {"--probe", "b.txt", "U1.A"},
     "2222\n1111\n",
     "Probe U1.A, expected 2222: \nProbe U1.a, expected 1111: \nEvery output reads right.\n",
     "",
     0},
    {"CompareRefusesToWriteOnTheReadings",
     {{"r.txt", "U3.7 0000\n"}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "",
     "sigtable: - is the readings file; the search's output is not written over it\n",
     1,
     "exec >>r.txt"},
    {"CompareRefusesToWriteOnTheStructure",
     {{"r.txt", "U3.7 0000\n"}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "",
     "sigtable: - is the structure file; the search's output is not written over it\n",
     1,
     "exec >>board.txt"},
    {"ProbeRefusesToWriteOnTheStructure",
     {},
     {"--probe", "board.txt"},
     "0000\n",
     "",
     "sigtable: - is the structure file; the search's output is not written over it\n",
     1,
     "exec >>board.txt"},
    // A name, a reading and a file name with control bytes: none reaches standard output raw, and no
    // line break in a name makes a line of its own.
    {"ControlBytesShownInCompare",
     {{"b.txt", open_board("I3UF7", "Q\033[2J")}, {"r\n.txt", "U9.5 \033]0;x\a\n"}},
     {"--compare", "b.txt", "r\n.txt"},
     "",
     "Read next: U9.5 (Q?[2J), expected 1C9P\n",
     "sigtable: r?.txt:1: U9.5 reads ?]0;x?, which holds a control character and is no signature\n",
     1},
    {"ControlBytesShownInProbe",
     {{"b.txt", open_board("I3UF7", "Q\033[2J\177")}},
     {"--probe", "b.txt"},
     "1111\n5H2A\n3UF7\n",
     "Probe U9.5 (Q?[2J?), expected 1C9P: \nWrong.\nNow the inputs of U9.\nProbe U9.3 (CLK), expected 5H2A: "
     "\n"
     "Probe U9.6 (D), expected 3UF7: \nSuspect: U9\nIts output 5 (Q?[2J?) reads 1111, expected 1C9P.\n"
     "Its inputs 3, 6 read right.\nOr a short on that net, with J1.1.\n",
     "",
     1},
    // The command to type again names the file as a shell takes it.
    {"NoOutputKnownNamesTheFileForTheShell",
     {{"b\n.txt", NO_OUTPUT_BOARD}},
     {"--probe", "b\n.txt"},
     "",
     "No output of the board is known: give the pin to start at, as sigtable --probe 'b'$'\\n''.txt' PIN.\n",
     "",
     1},
    {"NoOutputKnownQuotesWhatTheShellWouldTake",
     {{"a&b($HOME).txt", NO_OUTPUT_BOARD}},
     {"--probe", "a&b($HOME).txt"},
     "",
     "No output of the board is known: give the pin to start at, as sigtable --probe 'a&b($HOME).txt' PIN.\n",
     "",
     1},
    {"NoOutputKnownKeepsANameThatLooksLikeAnOption",
     {{"-b.txt", NO_OUTPUT_BOARD}},
     {"--probe", "--", "-b.txt"},
     "",
     "No output of the board is known: give the pin to start at, as sigtable --probe -- -b.txt PIN.\n",
     "",
     1},
    {"CompareLaterWrongReadingOfAPinStartsNothing",
     {{"r.txt", "U3.7 3H9A\nU3.7 0000\n" + OUTPUTS_TAIL + INSIDE_READINGS + "U1.14 U759\n"}},
     {"--compare", "board.txt", "r.txt"},
     "",
     "r.txt:2: U3.7 reads 0000, expected 3H9A\nEvery output reads right.\n",
     "sigtable: r.txt:2: U3.7 reads 0000, but its net read 3H9A at line 1 (U3.7)\n",
     1},
};

class Board : public testing::TestWithParam<board_case> {};

TEST_P(Board, Run) {
  const board_case &c = GetParam();
  run_case run{c.files, c.args, c.input, c.out, c.err, c.status};
  run.files.emplace("board.txt", read_file(SIGTABLE_EXAMPLES "/board.txt"));
  run.shell_prefix = c.shell_prefix;
  temporary_folder dir;
  check_run(dir, run);
}

INSTANTIATE_TEST_SUITE_P(FaultFinding, Board, testing::ValuesIn(BOARD_CASES), case_name<board_case>);

// A ring of 1,000 chips, each fed by the one before, every reading wrong: the verdict names a handful of
// them and counts the rest, and the wrong readings are listed one a line.
TEST(Bounded, LoopOfManyChipsNamesAHandful) {
  constexpr int CHIPS = 1000;
  std::string board;
  std::string readings;
  std::string out;
  long line = 0;
  auto reading = [&](const std::string &where) {
    readings += where + " 0000\n";
    out += "r.txt:" + std::to_string(++line) + ": " + where + " reads 0000, expected 5A5A\n";
  };
  for (int c = 0; c < CHIPS; ++c) {
    std::string n = "L" + std::to_string(c);
    board += (c == 0 ? "" : "$") + n + "\nMfg\nCounter\nFunction\n" +
             pin_file("1", "", "L" + std::to_string((c + CHIPS - 1) % CHIPS) + ".2", "I5A5A") +
             pin_file("2", "", "L" + std::to_string((c + 1) % CHIPS) + ".1", "O5A5A");
    reading(n + ".1");
    reading(n + ".2");
  }
  board += pin_file("3", "", "J1.1", "O5A5A") + "$";
  reading("L" + std::to_string(CHIPS - 1) + ".3");
  std::string suspects;
  std::string inputs;
  for (int k = 0; k < 8; ++k) {
    std::string c = std::to_string(CHIPS - 1 - k);
    std::string from = std::to_string(CHIPS - 2 - k);
    suspects.append(k == 0 ? "L" : ", L").append(c);
    inputs.append(k == 0 ? "L" : ", L").append(c).append(".1 from L").append(from).append(".2");
  }
  out += "Suspect: " + suspects + " and " + std::to_string(CHIPS - 8) + " more\n" +
         "Their wrong inputs all come from one another: the fault is inside this loop.\n" +
         "Wrong inputs: " + inputs + " and " + std::to_string(CHIPS - 8) + " more.\n";
  temporary_folder dir;
  check_run(
      dir,
      run_case{{{"b.txt", board}, {"r.txt", readings}}, {"--compare", "b.txt", "r.txt"}, "", out, "", 1});
}

// A ring of 16,000 chips, each selected by the one before and each a driver of the one bus that each
// reads, every reading wrong: the loop is found with one step from each chip to the bus, not one to
// each of its drivers, in memory that grows with the board.
TEST(Bounded, LoopThroughABusOfManyDriversNamesAHandful) {
  constexpr int CHIPS = 16000;
  auto name = [](int c) {
    const char *digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return std::string{'B', digits[c / 1296], digits[c / 36 % 36], digits[c % 36]};
  };
  std::string board;
  std::string readings;
  for (int c = 0; c < CHIPS; ++c) {
    board += (c == 0 ? "" : "$") + name(c) + "\nMfg\nLatch\nFunction\n" +
             pin_file("1", "/CE", name((c + CHIPS - 1) % CHIPS) + ".3", "I5A5A") +
             pin_file("2", "", "D", "B5A5A") + pin_file("3", "", name((c + 1) % CHIPS) + ".1", "O5A5A") +
             pin_file("4", "", "D", "I5A5A");
    for (const char *p : {".1", ".2", ".3", ".4"}) {
      readings += name(c) + p + " 0000\n";
    }
  }
  board += pin_file("5", "", "J1.1", "O5A5A") + "$";
  readings += name(CHIPS - 1) + ".5 0000\n";
  temporary_folder dir;
  write_file(dir.at("b.txt"), board);
  write_file(dir.at("r.txt"), readings);
#ifdef SIGTABLE_UNDER_SANITIZER
  const std::string limit; // the sanitizers reserve far more address space than that
#else
  const std::string limit = "ulimit -v 1048576";
#endif
  run_result r = run_binary(dir.path, "", 60.0, {SIGTABLE_BIN, "--compare", "b.txt", "r.txt"}, limit);
  EXPECT_NE(r.out.find("\nSuspect: BCCF, BCCE, BCCD, BCCC, BCCB, BCCA, BCC9, BCC8 and 15992 more\n"
                       "Their wrong inputs all come from one another: the fault is inside this loop.\n"),
            std::string::npos)
      << r.out.substr(r.out.size() > 600 ? r.out.size() - 600 : 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
}

// A readings line without end is one bad line: read in memory far smaller than the line, and the lines
// after it are read as ever.
TEST(Bounded, EndlessLineReadInFlatMemory) {
#ifdef SIGTABLE_UNDER_SANITIZER
  GTEST_SKIP() << "the sanitizers reserve far more address space than ulimit -v leaves";
#endif
  temporary_folder dir;
  write_file(dir.at("board.txt"), read_file(SIGTABLE_EXAMPLES "/board.txt"));
  // 64 MiB of address space against a line of 300 MB.
  std::string script = "ulimit -v 65536 && { printf 'U3.7 0000\\n'; head -c 300000000 /dev/zero; "
                       "printf '\\nU3.1 1111\\nU1.14 U759\\n'; } | \"$0\" --compare board.txt -";
  run_result r = run_binary(dir.path, "", 60.0, {"/bin/sh", "-c", script, SIGTABLE_BIN});
  EXPECT_EQ(r.out, "-:1: U3.7 reads 0000, expected 3H9A\n-:3: U3.1 reads 1111, expected H3C7\n"
                   "Read next: U3.3 (C), expected C91F\n");
  EXPECT_EQ(r.err, "sigtable: -:2: a line of more than 65536 bytes, not a reading\n");
  EXPECT_EQ(r.status, 1);
}

// /dev/zero never ends: its one line is warned of at once, and the run reads on in flat memory until
// it is stopped.
TEST(Bounded, DevZeroWarnedOfAtOnce) {
#ifdef SIGTABLE_UNDER_SANITIZER
  GTEST_SKIP() << "the sanitizers reserve far more address space than ulimit -v leaves";
#endif
  temporary_folder dir;
  write_file(dir.at("board.txt"), read_file(SIGTABLE_EXAMPLES "/board.txt"));
  run_result r =
      run_binary(dir.path, "", 2.0, {SIGTABLE_BIN, "--compare", "board.txt", "/dev/zero"}, "ulimit -v 65536");
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "sigtable: /dev/zero:1: a line of more than 65536 bytes, not a reading\n");
}

} // namespace
