// The record of one search for a faulty chip, shared by the search and its loop verdict. How the
// search goes is left to probe, the loop to probeloop.
#ifndef SIGTABLE_SEARCH_H
#define SIGTABLE_SEARCH_H

#include "board/board.h"
#include "parts/parts.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// What a reading says, and so what is known of a pin.
enum netstate : unsigned char {
  NET_UNREAD,  // not read yet
  NET_RIGHT,   // read, as expected
  NET_WRONG,   // read, not as expected
  NET_SKIPPED, // asked, but given no reading: neither right nor wrong, and not asked again
};

enum verdictkind {
  VERDICT_NONE,     // not found yet
  VERDICT_ALLRIGHT, // every output of the board was read, and none reads wrong
  VERDICT_NOOUTPUT, // nothing to read: no pin to start at, and no output of the board
  VERDICT_CHIP,     // one chip: right inputs, a wrong output
  VERDICT_OPEN,     // a driver that reads right, a pin of its net that reads wrong
  VERDICT_OUTSIDE,  // a wrong net that no chip of the board drives
  VERDICT_LOOP,     // a loop of chips from which no wrong input leads out
};

// A chip under examination: its inputs are read first, then its wrong inputs followed.
struct probeframe {
  std::uint32_t chip;
  std::uint32_t entry;                     // the wrong pin whose net this chip drives
  std::uint32_t next;                      // the pin of the chip to look at next
  bool following = false;                  // its inputs are all read
  std::uint32_t output = NOWHERE_ON_BOARD; // its pin on that net: the gate whose inputs are read
};

struct probesearch {
  const board *b = nullptr;
  std::uint32_t start = NOWHERE_ON_BOARD;   // the pin read first, or none
  std::uint32_t asking = NOWHERE_ON_BOARD;  // the pin whose reading is awaited
  std::uint32_t tracing = NOWHERE_ON_BOARD; // the wrong pin whose driver's reading is awaited
  bigvector<unsigned char> pinstate;        // of each pin, what its own reading says: a netstate
  bigvector<std::uint32_t> readat;          // of each net, the pin of its first reading, or none
  bigvector<unsigned char> netreads;        // of each net, a bit 1 << netstate for each its readings gave
  // Of each pin, where its own reading stands in READINGS; none when it is the pin's signature as the
  // file has it, as most are.
  bigvector<std::uint32_t> readingat;
  std::string readings;             // the other readings taken, each its length's bytes and then its own
  bigvector<std::uint32_t> driver;  // of each net, its driving pin or none
  std::vector<bool> hasinput;       // of each net: it holds a pin of mode I or B
  std::vector<bool> examined;       // of each chip
  std::vector<std::uint32_t> order; // the chips examined, in that order
  // The parts of KiCad's libraries, or none; of each chip, its part once looked up, when it was first
  // examined; of each entry of ORDER, the output it was examined for; the gates examined of chips with
  // a part, as chip and unit.
  partbook *parts = nullptr;
  std::vector<const part *> partof;
  std::vector<bool> partlooked;
  std::vector<std::uint32_t> examinedfor;
  std::unordered_set<std::uint64_t> gates;
  std::vector<probeframe> stack; // the chips being examined, the latest on top
  bool started = false;
  std::uint32_t nextoutput = 0; // the pin to look at next among the board's outputs
  verdictkind verdict = VERDICT_NONE;
  std::uint32_t suspect = NOWHERE_ON_BOARD;  // VERDICT_CHIP: the chip
  std::uint32_t rightpin = NOWHERE_ON_BOARD; // VERDICT_OPEN: the driver that reads right
  // VERDICT_CHIP: the wrong pin it drives; VERDICT_OUTSIDE: the pin; VERDICT_OPEN: the wrong reading's
  // pin.
  std::uint32_t wrongpin = NOWHERE_ON_BOARD;
  std::vector<std::uint32_t> loop;   // VERDICT_LOOP: the chips, in the order examined
  std::vector<std::uint32_t> loopat; // VERDICT_LOOP: their gates, as places in ORDER
};

#endif
