// The search for the faulty chip on small boards: which pins it asks for, in which order, and what it
// names, with the readings of a board that has one fault.
#include "board/netkeys.h"
#include "board/nets.h"
#include "chiplists.h"
#include "find/probe.h"
#include "find/probereading.h"
#include "find/probeverdict.h"
#include "fixtures.h"
#include "runbinary.h"
#include "structure/chipfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace sigtable::structure;
using namespace sigtable::board;
using namespace sigtable::find;

namespace {

// A board written one pin a line, "U1.3 O A6F1 U2.14 J1.1": chip and pin (and its name after a colon,
// U1.20:/CE), mode, signature ("-" for none), then the connections. The pins of a chip stand together.
std::string board_text(const std::vector<std::string> &pins) {
  std::string text;
  std::string current;
  for (const std::string &line : pins) {
    std::istringstream in(line);
    std::string where;
    std::string mode;
    std::string signature;
    in >> where >> mode >> signature;
    std::string conn;
    std::getline(in, conn);
    std::string name;
    if (where.find(':') != std::string::npos) {
      name = where.substr(where.find(':') + 1);
      where.resize(where.find(':'));
    }
    std::size_t dot = where.find('.');
    std::string system_number = where.substr(0, dot);
    if (system_number != current) {
      text += (current.empty() ? "" : "$") + system_number + "\nMfg\nName\nFunction\n";
      current = system_number;
    }
    text.append(where, dot + 1).append("\n" + name + "\nFunction\n").append(conn).append("\n").append(mode);
    text.append(signature == "-" ? "" : signature).append("\n");
  }
  return text + "$";
}

// The search run to its end, each pin answered from WRONG (by SYSTEMNUMBER.PINNUMBER, "" for no
// reading) or else with its own signature; the pins asked, separated by blanks, then the verdict's lines.
std::string run_search(const board_record &b, const std::string &start,
                       const std::map<std::string, std::string> &wrong) {
  std::uint32_t first = start.empty() ? NOWHERE_ON_BOARD : find_pin(b, start.data(), start.size());
  EXPECT_TRUE(start.empty() || first != NOWHERE_ON_BOARD) << start;
  search_state s = start_search(b, first);
  std::string asked;
  for (std::uint32_t p = next_pin(s); p != NOWHERE_ON_BOARD; p = next_pin(s)) {
    std::string where = pin_label(b, p);
    asked += (asked.empty() ? "" : " ") + where;
    auto got = wrong.find(where);
    std::string reading = got != wrong.end() ? got->second : std::string(field_text(b, b.pins[p]->signature));
    take_reading(s, reading.data(), reading.size());
    if (asked.size() > 10000) {
      ADD_FAILURE() << "the search does not end";
      break;
    }
  }
  std::string text = asked + "\n";
  for (const std::string &line : verdict_lines(s)) {
    text += line + "\n";
  }
  return text;
}

struct search_case {
  const char *name;
  std::vector<std::string> pins;
  // SYSTEMNUMBER.PINNUMBER of the pin to begin with, or empty to let the search choose.
  std::string start;
  // Only the pins that differ from their signature need an entry. Both "" and a lone blank count
  // as no reading, and such a pin is reported as not read, never as wrong.
  std::map<std::string, std::string> wrong;
  std::string expected; // the pins asked, then the verdict
};

void PrintTo(const search_case &c, std::ostream *os) {
  *os << c.name;
}

// A chain U1 -> U2 -> U3 to connector J1, each chip with one input and one output.
const std::vector<std::string> CHAIN = {
    "U1.1 I 1111 J2.1 (from outside)",
    "U1.2 O 2222 U2.1",
    "U2.1 I 2222 U1.2",
    "U2.2 O 3333 U3.1",
    "U3.1 I 3333 U2.2",
    "U3.2 O 4444 J1.1",
};

// U3 reads U1, and U1 and U2 feed each other.
const std::vector<std::string> TWO_LOOP = {
    "U3.1 I 1111 U1.3", "U3.2 O 2222 J1.1", "U1.1 I 3333 U2.3", "U1.2 I 5555 J2.1",
    "U1.3 O 1111 U3.1", "U2.1 I 1111 U1.3", "U2.3 O 3333 U1.1",
};

// A processor on a jig: its data pin U1.2 is cut from the bus that the memory U2 drives and U3 reads.
const std::vector<std::string> JIG = {
    "U1.1 O 1111 U2.1 (A0)",    "U1.2 X 0000 U2.2 U3.1 (D0, held by the jig)",
    "U1.3 I 5555 J2.1 (clock)", "U2.1 I 1111 U1.1",
    "U2.2 B 8U2F U1.2 U3.1",    "U3.1 I 8U2F U1.2 U2.2",
    "U3.2 O 2222 J1.1",
};

// Three memories drive the data bus D5, which U4 reads; each is selected from outside.
const std::vector<std::string> BUS3 = {
    "U1.1:/CE I 1111 J2.1", "U1.2 B 5555 D5", "U2.1:/CE I 1111 J2.1", "U2.2 B 5555 D5",
    "U3.1:/CE I 1111 J2.2", "U3.2 B 5555 D5", "U4.1 I 5555 D5",       "U4.2 O 6666 J1.1",
};

// U2 drives U3 alone, which lights an LED: no output of the board sees them. U1 is the board's output.
const std::vector<std::string> HIDDEN = {
    "U1.1 I 1111 J2.1", "U1.2 O 2222 J1.1", "U2.1 I 1111 J2.1",
    "U2.2 O 3333 U3.1", "U3.1 I 3333 U2.2", "U3.2 O 4444 (to the LED)",
};

// In file order a ring U4, U5 that nothing from outside reaches, then U3 fed by U2, fed by U1, fed
// from outside; a power pin whose signature is all zeros checks no set-up.
const std::vector<std::string> LAYERS = {
    "U4.1 I 5555 U5.2", "U4.2 O 6666 U5.1",  "U5.1 I 6666 U4.2", "U5.2 O 5555 U4.1",
    "U3.1 I 3333 U2.2", "U3.2 O 4444 (LED)", "U2.1 I 2222 U1.2", "U2.2 O 3333 U3.1",
    "U1.1 I 1111 J2.1", "U1.2 O 2222 U2.1",  "U1.3 P 0000 GND",
};

const search_case SEARCH_CASES[] = {
    {"WrongOutputRightInputs",
     {"U1.1 I 1111 J2.1", "U1.2 I 2222 J2.2", "U1.3 O 3333 J1.1", "U1.4 P 0000 GND"},
     "",
     {{"U1.3", "0000"}},
     "U1.3 U1.1 U1.2\nSuspect: U1\nIts output 3 reads 0000, expected 3333.\nIts inputs 1, 2 read right.\n"
     "Or a short on that net, with J1.1.\nU1.3 reads 0000, as GND does: stuck low, or shorted to it.\n"},
    // The memory drives the bus, not the processor's cut data pin, which is neither asked nor shorted;
    // the board in free-run is read first where the processor drives it.
    {"CutPinIsNoDriver",
     JIG,
     "",
     {{"U3.2", "1"}, {"U3.1", "0"}, {"U2.2", "0"}},
     "U1.1 U2.2 U2.1\nSuspect: U2\nIts output 2 reads 0, expected 8U2F.\nIts input 1 reads right.\n"
     "Or a short on that net, with U3.1.\n"},
    {"CutStartPinPointsAtTheSetUp",
     JIG,
     "U1.2",
     {{"U1.2", "1111"}},
     "U1.2\nSuspect: the set-up, at U1.2\n"
     "U1.2 reads 1111, expected 0000, and the set-up cuts it from its net: check what holds it.\n"},
    // The selects that two drivers share are read once: U1 and U2 are selected from one net.
    {"BusOfThreeDriversNamesThemAll",
     BUS3,
     "",
     {{"U4.2", "0"}, {"U4.1", "7"}, {"U1.2", "7"}, {"U2.2", "7"}, {"U3.2", "7"}},
     "U4.2 U4.1 U1.2 U1.1 U3.1\nSuspect: U1, U2 or U3, which drive D5\n"
     "Pull the socketed ones one at a time, or lift each one's pin on D5, and read it again.\n"
     "U4.1 reads 7, expected 5555, and the selects of each of them read right.\n"
     "Or a short on that net, with U4.1.\n"},
    // A bus whose only drivers are two pins of one chip: that chip is named once, and read whole.
    {"BusOfTwoPinsOfOneChipNamesItOnce",
     {"U1.1 I 1111 J2.1", "U1.3 B 5555 D", "U1.5 B 5555 D", "U2.1 I 5555 D", "U2.2 O 6666 J1.1"},
     "",
     {{"U2.2", "0"}, {"U2.1", "7"}, {"U1.3", "7"}, {"U1.5", "7"}},
     "U2.2 U2.1 U1.3 U1.1\nSuspect: U1\nIts output 3 reads 7, expected 5555.\nIts input 1 reads right.\n"
     "Or a short on that net, with U1.5, U2.1.\n"},
    // One of them has a wrong select: it is followed at once, and the others are not read.
    // No chip drives the select: read wrong at another of its pins too, it comes from outside.
    {"BusDriverWithAWrongInputFollowed",
     BUS3,
     "",
     {{"U4.2", "0"},
      {"U4.1", "7"},
      {"U1.2", "7"},
      {"U2.2", "7"},
      {"U3.2", "7"},
      {"U1.1", "9"},
      {"U2.1", "9"}},
     "U4.2 U4.1 U1.2 U1.1 U2.1\nSuspect: outside the board, on the net of U1.1\n"
     "U1.1 (/CE) reads 9, expected 1111, and no chip of the board drives its net.\n"},
    // Read right at another of its pins, the select is open at the one that reads wrong.
    {"WrongPinOfANetNoChipDrivesIsAnOpen",
     BUS3,
     "",
     {{"U4.2", "0"}, {"U4.1", "7"}, {"U1.2", "7"}, {"U2.2", "7"}, {"U3.2", "7"}, {"U1.1", "9"}},
     "U4.2 U4.1 U1.2 U1.1 U2.1\nSuspect: an open between U2.1 and U1.1\n"
     "U2.1 (/CE) reads right and U1.1 (/CE) reads wrong on the same net: a cracked trace, a socket or "
     "a solder joint between them.\n"},
    // A driver of the bus that reads right where the bus reads wrong tells of an open.
    {"BusDriverReadingRightIsAnOpen",
     BUS3,
     "",
     {{"U4.2", "0"}, {"U4.1", "7"}},
     "U4.2 U4.1 U1.2\nSuspect: an open between U1.2 and U4.1\n"
     "U1.2 reads right and U4.1 reads wrong on the same net: a cracked trace, a socket or a solder joint "
     "between them.\n"},
    // The board's output reads right: the sweep inside the board finds U2.
    {"HiddenFaultFoundByTheSweep",
     HIDDEN,
     "",
     {{"U2.2", "7"}, {"U3.1", "7"}, {"U3.2", "8"}},
     "U1.2 U2.2 U2.1\nSuspect: U2\nIts output 2 reads 7, expected 3333.\nIts input 1 reads right.\n"
     "Or a short on that net, with U3.1.\n"},
    {"SweepNearestTheInputsFirstLoopsLast",
     LAYERS,
     "",
     {},
     "U1.2 U2.2 U3.2 U4.2 U5.2\nEvery output reads right.\n"},
    // A wrong reading that is a power net's: stuck at it, high for a net whose signature is not zeros.
    {"WrongReadingOfAPowerNetIsStuck",
     {"U1.1 I 1111 J2.1", "U1.2 O 2222 J1.1", "U1.3 P 755U VCC", "U1.4 P 0000 GND"},
     "",
     {{"U1.3", "755u"}, {"U1.2", "755U"}},
     "U1.3 U1.2 U1.1\nSuspect: U1\nIts output 2 reads 755U, expected 2222.\nIts input 1 reads right.\n"
     "Or a short on that net, with J1.1.\nU1.2 reads 755U, as VCC does: stuck high, or shorted to it.\n"},
    // U1's two outputs, bridged where they stand side by side at U2's inputs, read alike there.
    {"SameWrongReadingOnTwoNetsIsABridge",
     {"U1.1 I 1111 J2.1", "U1.2 O 2222 U2.1", "U1.3 O 3333 U2.2", "U2.1 I 2222 U1.2", "U2.2 I 3333 U1.3",
      "U2.3 O 4444 J1.1"},
     "",
     {{"U2.3", "0"}, {"U2.1", "C2H9"}, {"U2.2", "C2H9"}, {"U1.2", "C2H9"}},
     "U2.3 U2.1 U2.2 U1.2 U1.1\nSuspect: a bridge between U2.1 and U2.2\n"
     "U2.1 and U2.2 read the same wrong C2H9, and U2.1 stands next to U2.2: solder, or a splash of it, "
     "between them.\n"},
    // One net reads what its neighbour reads right: the neighbour's driver wins the bridge.
    {"WrongReadingThatIsTheNeighboursIsABridge",
     {"U1.1 I 1111 J2.1", "U1.2 O 2222 U2.1", "U1.3 O 3333 U2.2", "U2.1 I 2222 U1.2", "U2.2 I 3333 U1.3",
      "U2.3 O 4444 J1.1"},
     "",
     {{"U2.3", "0"}, {"U2.1", "3333"}, {"U1.2", "3333"}},
     "U2.3 U2.1 U2.2 U1.2 U1.1\nSuspect: a bridge between U2.1 and U2.2\n"
     "U2.1 reads 3333, expected 2222, which U2.2 next to it reads right: solder, or a splash of it, "
     "between them.\n"},
    // The same, but the two nets meet at no package side by side: the bridge line of the verdict tells.
    {"SameWrongReadingOnTwoNetsApartIsAChipAndABridgeLine",
     {"U1.1 I 1111 J2.1", "U1.2 O 2222 U2.1", "U1.3 O 3333 U2.3", "U2.1 I 2222 U1.2", "U2.3 I 3333 U1.3",
      "U2.4 O 4444 J1.1"},
     "",
     {{"U2.4", "0"}, {"U2.1", "C2H9"}, {"U2.3", "C2H9"}, {"U1.2", "C2H9"}},
     "U2.4 U2.1 U2.3 U1.2 U1.1\nSuspect: U1\nIts output 2 reads C2H9, expected 2222.\nIts input 1 reads "
     "right.\n"
     "Or a short on that net, with U2.1.\nU2.1 and U2.3 read the same wrong C2H9: their nets may be "
     "bridged.\n"},
    // U3 drives the bus from U6's output and U6 reads the bus: that loop leads out to U2 alone, which
    // drives the bus with right inputs.
    {"LoopThroughABusLeadsToItsRightDriver",
     {"U6.1 I 5555 D1", "U6.2 O 6666 U3.1", "U6.3 O 7777 J1.1", "U2.1 I 1111 J2.1", "U2.2 B 5555 D1",
      "U3.1:/CE I 6666 U6.2", "U3.2 B 5555 D1"},
     "",
     {{"U6.3", "0"}, {"U6.1", "1"}, {"U2.2", "1"}, {"U3.2", "1"}, {"U3.1", "2"}, {"U6.2", "2"}},
     "U6.3 U6.1 U2.2 U3.1 U2.1\nSuspect: U2\nIts output 2 reads 1, expected 5555.\n"
     "Its input 1 reads right.\nOr a short on that net, with U6.1, U3.2.\n"},
    // U3's wrong input comes from U5, which reads the bus that U3 drives: the bus is not examined a
    // second time from U5, and only the drivers whose inputs read right are named.
    {"LoopThroughABusNamesItsRightDriversOnly",
     {"U2.1 I 4444 IN1", "U2.11 B 1111 D", "U3.1:/CS I 3333 U5.2", "U3.11 B 1111 D", "U9.1 I 4444 IN1",
      "U9.11 B 1111 D", "U5.1 I 1111 D", "U5.2 O 3333 U3.1"},
     "U2.11",
     {{"U2.11", "2"}, {"U3.11", "2"}, {"U9.11", "2"}, {"U3.1", "5"}, {"U5.2", "5"}, {"U5.1", "2"}},
     "U2.11 U3.1 U5.2 U5.1\nSuspect: U2 or U9, which drive D\n"
     "Pull the socketed ones one at a time, or lift each one's pin on D, and read it again.\n"
     "U2.11 reads 2, expected 1111, and the selects of each of them read right.\n"
     "Or a short on that net, with U5.1.\n"},
    {"WrongInputFollowedBackTwoChips",
     CHAIN,
     "",
     {{"U3.2", "0"}, {"U3.1", "0"}, {"U2.2", "0"}, {"U2.1", "0"}, {"U1.2", "1"}},
     "U3.2 U3.1 U2.2 U2.1 U1.2 U1.1\nSuspect: U1\nIts output 2 reads 1, expected 2222.\n"
     "Its input 1 reads right.\nOr a short on that net, with U2.1.\n"},
    // The driver reads right where its input reads wrong: the fault lies between them.
    {"DriverRightIsAnOpen",
     CHAIN,
     "",
     {{"U3.2", "7"}, {"U3.1", "0"}},
     "U3.2 U3.1 U2.2\nSuspect: an open between U2.2 and U3.1\n"
     "U2.2 reads right and U3.1 reads wrong on the same net: a cracked trace, a socket or a solder joint "
     "between them.\n"},
    // A driver given no reading leaves its chip to be examined, as a wrong one does.
    {"DriverSkippedExaminesItsChip",
     CHAIN,
     "",
     {{"U3.2", "7"}, {"U3.1", "0"}, {"U2.2", ""}},
     "U3.2 U3.1 U2.2 U2.1\nSuspect: U2\nIts output 2 was not read: U3.1 reads 0, expected 3333.\n"
     "Its input 1 reads right.\nOr an open between U2.2 and U3.1.\nOr a short on that net, with U3.1.\n"},
    {"LoopOfTwoChipsEnteredFromAThird",
     TWO_LOOP,
     "",
     {{"U3.2", "0"}, {"U3.1", "0"}, {"U1.3", "0"}, {"U1.1", "0"}, {"U2.3", "0"}, {"U2.1", "0"}},
     "U3.2 U3.1 U1.3 U1.1 U1.2 U2.3 U2.1\nSuspect: U1, U2\n"
     "Their wrong inputs all come from one another: the fault is inside this loop.\n"
     "Wrong inputs: U1.1 from U2.3, U2.1 from U1.3.\n"},
    {"InputDrivenFromOutside",
     CHAIN,
     "",
     {{"U3.2", "0"}, {"U3.1", "0"}, {"U2.2", "0"}, {"U2.1", "0"}, {"U1.2", "0"}, {"U1.1", "9"}},
     "U3.2 U3.1 U2.2 U2.1 U1.2 U1.1\nSuspect: outside the board, on the net of U1.1\n"
     "U1.1 reads 9, expected 1111, and no chip of the board drives its net.\n"},
    {"WrongOutputOfNoChip",
     {"U1.1 I 1111 J1.1 J2.1", "U1.2 O 2222 J1.2"},
     "U1.1",
     {{"U1.1", "0"}},
     "U1.1\nSuspect: outside the board, on the net of U1.1\n"
     "U1.1 reads 0, expected 1111, and no chip of the board drives its net.\n"},
    {"UnreadInputIsNotWrong",
     {"U1.1 I 1111 J2.1", "U1.2 I 2222 J2.2", "U1.3 O 3333 J1.1"},
     "",
     {{"U1.3", "0"}, {"U1.1", " "}},
     "U1.3 U1.1 U1.2\nSuspect: U1\nIts output 3 reads 0, expected 3333.\nIts input 2 reads right.\n"
     "Its input 1 was not read.\nOr a short on that net, with J1.1.\n"},
    // A net of many pins names a handful of the others in the short and counts the rest.
    {"ShortOnALargeNetNamesAHandful",
     {"U1.1 I 1111 J2.1", "U1.2 O 2222 BUS", "U2.1 I 2222 BUS", "U2.2 I 2222 BUS", "U2.3 I 2222 BUS",
      "U2.4 I 2222 BUS", "U2.5 I 2222 BUS", "U2.6 I 2222 BUS", "U2.7 I 2222 BUS", "U2.8 I 2222 BUS",
      "U2.9 I 2222 BUS", "U2.10 I 2222 BUS", "U2.11 O 3333 J1.1"},
     "",
     {{"U2.11", "7"},
      {"U2.1", "0"},
      {"U2.2", "0"},
      {"U2.3", "0"},
      {"U2.4", "0"},
      {"U2.5", "0"},
      {"U2.6", "0"},
      {"U2.7", "0"},
      {"U2.8", "0"},
      {"U2.9", "0"},
      {"U2.10", "0"},
      {"U1.2", "0"}},
     "U2.11 U2.1 U2.2 U2.3 U2.4 U2.5 U2.6 U2.7 U2.8 U2.9 U2.10 U1.2 U1.1\nSuspect: U1\nIts output 2 reads 0, "
     "expected 2222.\n"
     "Its input 1 reads right.\n"
     "Or a short on that net, with U2.1, U2.2, U2.3, U2.4, U2.5, U2.6, U2.7, U2.8 and 2 more.\n"},
    {"BusPinDrivesAfterTheOutputs",
     {"U1.1 B 5555 U2.2 U3.1", "U1.2 O 7777 J1.1", "U2.1 I 1111 J2.1", "U2.2 O 5555 U1.1 U3.1",
      "U3.1 I 5555 U1.1 U2.2", "U3.2 O 6666 J1.2"},
     "",
     {{"U1.2", "7"}, {"U1.1", "0"}, {"U2.2", "0"}},
     "U1.2 U1.1 U2.2 U2.1\nSuspect: U2\nIts output 2 reads 0, expected 5555.\n"
     "Its input 1 reads right.\nOr a short on that net, with U1.1, U3.1.\n"},
    // The bus pin that drives its net is no input of its own chip: not asked, not followed.
    {"BusPinIsNotItsOwnWrongInput",
     {"U1.1 B 5555 U2.1", "U1.2 I 1111 J2.1", "U2.1 I 5555 U1.1", "U2.2 O 6666 J1.1"},
     "",
     {{"U2.2", "7"}, {"U2.1", "0"}, {"U1.1", "0"}},
     "U2.2 U2.1 U1.1 U1.2\nSuspect: U1\nIts output 1 reads 0, expected 5555.\nIts input 2 reads right.\n"
     "Or a short on that net, with U2.1.\n"},
    {"LoopThatLeadsOutIsNotNamed",
     {"U3.1 I 1111 U1.3", "U3.2 O 2222 J1.1", "U1.1 I 3333 U2.3", "U1.3 O 1111 U3.1", "U2.1 I 1111 U1.3",
      "U2.2 I 4444 U4.2", "U2.3 O 3333 U1.1", "U4.1 I 4444 U4.2", "U4.2 O 4444 U2.2 U4.1"},
     "",
     {{"U3.2", "0"},
      {"U3.1", "0"},
      {"U1.3", "0"},
      {"U1.1", "0"},
      {"U2.3", "0"},
      {"U2.1", "0"},
      {"U2.2", "0"},
      {"U4.2", "0"},
      {"U4.1", "0"}},
     "U3.2 U3.1 U1.3 U1.1 U2.3 U2.1 U2.2 U4.2 U4.1\nSuspect: U4\n"
     "Its wrong inputs all come from its own outputs: the fault is inside this loop.\n"
     "Wrong inputs: U4.1 from U4.2.\n"},
    {"EveryOutputRight",
     {"U1.1 I 1111 J2.1", "U1.2 O 2222 J1.1", "U1.3 O 3333 J1.2 J1.3", "U1.4 O 4444 J1.4"},
     "",
     {{"U1.3", "3333"}, {"U1.4", "  4444\t"}},
     "U1.2 U1.3 U1.4\nEvery output reads right.\n"},
    {"UnreadOutputsNamed",
     {"U1.1 I 1111 J2.1", "U1.2 O 2222 J1.1", "U1.3 O 3333 J1.2"},
     "",
     {{"U1.2", ""}},
     "U1.2 U1.3\nEvery output reads right.\nBut U1.2 was not read.\n"},
    // The set-up's power pin first, the board's outputs next, then the other outputs inside it.
    {"OnlyOutputsThatLeaveTheBoardAndFeedNoInputFirst",
     {"U1.1 I 1111 J2.1", "U1.2 O 2222 (wired to nothing)", "U1.3 O 3333 U2.1 J1.1", "U1.4 O 4444 GND",
      "U1.5 O - J1.5", "U1.6 P 4444 J1.6", "U2.1 I 3333 U1.3", "U2.2 O 5555 J1.2"},
     "",
     {},
     "U1.6 U1.4 U2.2 U1.2 U1.3\nEvery output reads right.\n"},
    {"FirstOutputOfTheNetDrivesIt",
     {"U1.1 I 1111 J2.1", "U1.2 O 2222 J1.1", "U1.3 O 2222 J1.1", "U2.1 I 3333 J1.1", "U2.2 O 4444 J1.2"},
     "",
     {{"U2.2", "7"}, {"U2.1", "0"}, {"U1.2", "0"}},
     "U2.2 U2.1 U1.2 U1.1\nSuspect: U1\nIts output 2 reads 0, expected 2222.\n"
     "Its input 1 reads right.\nOr a short on that net, with U1.3, U2.1, J1.1.\n"},
    {"StartPinWrongIsTracedFirst",
     CHAIN,
     "U2.1",
     {{"U2.1", "0"}, {"U1.2", "0"}},
     "U2.1 U1.2 U1.1\nSuspect: U1\nIts output 2 reads 0, expected 2222.\nIts input 1 reads right.\n"
     "Or a short on that net, with U2.1.\n"},
    {"StartPinRightThenTheOutputs",
     CHAIN,
     "U2.2",
     {{"U3.2", "0"}},
     "U2.2 U3.2 U3.1\nSuspect: U3\nIts output 2 reads 0, expected 4444.\nIts input 1 reads right.\n"
     "Or a short on that net, with J1.1.\n"},
    {"ChipWithoutInputs",
     {"U1.1 O 2222 J1.1", "U1.2 P 0000 GND"},
     "",
     {{"U1.1", "0"}},
     "U1.1\nSuspect: U1\nIts output 1 reads 0, expected 2222.\nIt has no inputs to read.\n"
     "Or a short on that net, with J1.1.\n"},
    {"ManyInputsNamedAHandful",
     {"U1.1 I 1111 J2.1", "U1.2 I 1111 J2.2", "U1.3 I 1111 J2.3", "U1.4 I 1111 J2.4", "U1.5 I 1111 J2.5",
      "U1.6 I 1111 J2.6", "U1.7 I 1111 J2.7", "U1.8 I 1111 J2.8", "U1.9 I 1111 J2.9", "U1.10 I 1111 J2.10",
      "U1.11 O 3333 J1.1"},
     "",
     {{"U1.11", "0"}},
     "U1.11 U1.1 U1.2 U1.3 U1.4 U1.5 U1.6 U1.7 U1.8 U1.9 U1.10\nSuspect: U1\n"
     "Its output 11 reads 0, expected 3333.\nIts inputs 1, 2, 3, 4, 5, 6, 7, 8 and 2 more read right.\n"
     "Or a short on that net, with J1.1.\n"},
    {"ShortListCut",
     {"U1.1 O 2222 J1.1 L", "U2.1 I 2222 L", "U2.2 I 2222 L", "U2.3 I 2222 L", "U2.4 I 2222 L",
      "U2.5 I 2222 L", "U2.6 I 2222 L", "U2.7 I 2222 L", "U2.8 I 2222 L", "U2.9 I 2222 L", "U2.10 I 2222 L",
      "U3.1 O 1111 J1.2"},
     "U2.1",
     {{"U2.1", "0"}, {"U1.1", "0"}},
     "U2.1 U1.1\nSuspect: U1\nIts output 1 reads 0, expected 2222.\nIt has no inputs to read.\n"
     "Or a short on that net, with U2.1, U2.2, U2.3, U2.4, U2.5, U2.6, U2.7, U2.8 and 3 more.\n"},
};

class Search : public testing::TestWithParam<search_case> {};

TEST_P(Search, AsksThesePinsAndNamesThis) {
  const search_case &c = GetParam();
  chip_list root = read_text(board_text(c.pins));
  board_record b = make_board(root);
  EXPECT_EQ(run_search(b, c.start, c.wrong), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Procedure, Search, testing::ValuesIn(SEARCH_CASES), case_name<search_case>);

// WRONG with each reading given to every pin of its net that has none there: a board whose nets carry
// one signal each, as a fault inside a chip leaves them.
std::map<std::string, std::string> over_nets(const board_record &b,
                                             std::map<std::string, std::string> wrong) {
  std::map<std::string, std::string> spread = wrong;
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    auto at = wrong.find(pin_label(b, p));
    for (std::uint32_t k = b.net_start[b.net_of[p]]; at != wrong.end() && k < b.net_start[b.net_of[p] + 1];
         ++k) {
      spread.emplace(pin_label(b, b.net_pins[k]), at->second);
    }
  }
  return spread;
}

// The example's counter U2 at fault: its output 12 feeds its own input 1, so every wrong input leads
// back into U2.
TEST(Search, ExampleCounterLoopsIntoItself) {
  chip_list root = read_text(read_file(SIGTABLE_EXAMPLES "/board.txt"));
  board_record b = make_board(root);
  std::map<std::string, std::string> wrong = {{"U3.7", "0000"},  {"U3.1", "1111"}, {"U3.2", "2222"},
                                              {"U3.3", "3333"},  {"U3.6", "4444"}, {"U1.9", "5555"},
                                              {"U2.12", "1111"}, {"U1.8", "4444"}};
  EXPECT_EQ(
      run_search(b, "", over_nets(b, wrong)),
      "U1.14 U3.7 U3.3 U2.8 U2.1 U2.14 U2.2 U2.3 U3.4 U3.5 U3.6 U1.8 U1.1 U1.2 U1.4 U1.5 U1.9 U1.10 U1.12 "
      "U1.13 U3.1 U3.2\n"
      "Suspect: U2\n"
      "Its wrong inputs all come from its own outputs: the fault is inside this "
      "loop.\n"
      "Wrong inputs: U2.1 (CKB) from U2.12 (QA).\nOr an open between U2.12 and U2.1.\n");
}

struct reading_case {
  const char *expected;
  const char *reading;
  bool right;
};

const reading_case READING_CASES[] = {
    {"A6F1", "A6F1", true},   {"A6F1", "a6f1", true},   {"A6F1", " \tA6F1 ", true}, {"A6F1", "A6F", false},
    {"A6F1", "A6F10", false}, {"A6F1", "A6 F1", false}, {"", "anything", true},     {"  H3C7", "h3c7", true},
};

TEST(Reading, RightWhenItIsTheSignatureBlanksAndCaseAside) {
  for (const reading_case &c : READING_CASES) {
    chip_fields cf;
    pin_fields fields;
    fields.signature = c.expected;
    cf.pins = {fields};
    hand_list list = build_list({cf});
    board_record b = make_board(list);
    EXPECT_EQ(reads_right(b, *b.pins[0], c.reading, std::strlen(c.reading)), c.right)
        << c.expected << " / " << c.reading;
  }
}

// As the board holds a pin's mode, which is what the search reads.
TEST(Reading, ModeIgnoresCase) {
  const std::pair<char, int> modes[] = {{'o', 'O'}, {'i', 'I'}, {'b', 'B'},
                                        {'P', 'P'}, {'n', 'N'}, {'x', 'X'}};
  for (const auto &[written, read] : modes) {
    chip_fields cf;
    pin_fields fields;
    fields.mode = static_cast<unsigned char>(written);
    cf.pins = {fields};
    hand_list list = build_list({cf});
    board_record b = make_board(list);
    ASSERT_EQ(b.pins.size(), 1U);
    EXPECT_EQ(b.pin_modes[0], read) << written;
  }
}

} // namespace
