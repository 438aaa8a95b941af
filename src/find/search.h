// The records of one search for a faulty chip: what it derives from the board, the parts it finds,
// where it stands, and its verdict. How the search goes is in probe.
#ifndef SIGTABLE_SEARCH_H
#define SIGTABLE_SEARCH_H

#include "board/board.h"
#include "parts/parts.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace sigtable::find {

// What a reading says, and so what is known of a pin.
enum net_state : unsigned char {
  NET_UNREAD,  // not read yet
  NET_RIGHT,   // read, as expected
  NET_WRONG,   // read, not as expected
  NET_SKIPPED, // asked, but given no reading: neither right nor wrong, and not asked again
};

enum verdict_kind {
  VERDICT_NONE,      // not found yet
  VERDICT_ALL_RIGHT, // every output of the board was read, and none reads wrong
  VERDICT_NO_OUTPUT, // nothing to read: no pin to start at, and no output of the board
  VERDICT_CHIP,      // one chip: right inputs, a wrong output
  VERDICT_OPEN,      // a driver that reads right, a pin of its net that reads wrong
  VERDICT_OUTSIDE,   // a wrong net that no chip of the board drives
  VERDICT_LOOP,      // a loop of chips from which no wrong input leads out
  VERDICT_NO_GATE,   // a reading of no signature at all: the analyser's gate never opened
  VERDICT_BUS,       // a wrong bus whose drivers' chips all read right at their inputs
  VERDICT_SETUP,     // the power pin that checks the set-up reads wrong
  VERDICT_BRIDGE,    // a wrong net and its neighbour on a package read the same wrong signature
};

// A chip under examination: the inputs that enable, select or clock it are read first and a wrong one
// followed at once, then the other inputs, then the wrong ones followed. Or a bus under examination:
// its drivers' selects are read, memories first, and a wrong one followed at once.
struct search_frame {
  std::uint32_t chip;     // NOWHERE_ON_BOARD for a bus
  std::uint32_t entry;    // the wrong pin whose net this chip drives
  std::uint32_t output;   // the chip's pin that drives that net
  std::uint32_t next;     // the pin of the chip to look at next; of a bus, the place in `drivers`
  bool following = false; // its inputs are all read; of a bus, its drivers' selects are all read
  unsigned char pass = 0; // of a chip, 0 while its enables are read, 1 while the others are
  std::uint32_t at = board::NOWHERE_ON_BOARD; // of a bus, the pin of the driver's chip to look at next
  std::vector<std::uint32_t> drivers;         // of a bus, its driving pins, one per chip, memories first
  std::unordered_set<std::uint32_t> selects;  // of a bus, the nets of its drivers' selects read so far
};

// What is derived once from the board, before the first reading: who drives each net, and what the
// set-up asks of the search.
struct board_analysis {
  reader::huge_vector<std::uint32_t> driver; // of each net, its driving pin or none
  std::vector<bool> has_input;               // of each net: it holds a pin of mode I or B
  std::vector<bool> supply;                  // of each net: it holds a pin of mode P
  std::vector<bool> bus; // of each net: no output, and two bus pins or more, each a driver
  // The first power pin whose signature is not all zeros, read before any other: the analyser's check
  // of its own start, stop and clock. None when the board has none.
  std::uint32_t setup_pin = board::NOWHERE_ON_BOARD;
  bool free_run = false; // the set-up cuts pins: the sweep starts from their chips
};

// The chips' parts from KiCad's libraries, each looked up once, the first time its chip is examined.
struct part_cache {
  parts::part_book *book = nullptr;                   // the libraries, or none
  std::vector<const parts::symbol_part *> chip_parts; // of each chip, its part, or none
  std::vector<bool> looked_up;                        // of each chip
};

// Where the search stands: the readings taken, the chips and buses examined, and what it asks next.
struct search_progress {
  std::uint32_t start = board::NOWHERE_ON_BOARD;        // the pin read first, or none
  std::uint32_t asking = board::NOWHERE_ON_BOARD;       // the pin whose reading is awaited
  std::uint32_t tracing = board::NOWHERE_ON_BOARD;      // the wrong pin whose driver's reading is awaited
  reader::huge_vector<unsigned char> pin_state;         // of each pin, what its own reading says: a net_state
  reader::huge_vector<std::uint32_t> first_reading_pin; // of each net, the pin of its first reading, or none
  // Of each net, a bit 1 << net_state for each state its readings gave.
  reader::huge_vector<unsigned char> net_readings;
  // Of each pin, where its own reading stands in `readings`; none when it is the pin's signature as the
  // file has it, as most are.
  reader::huge_vector<std::uint32_t> reading_place;
  std::string readings;             // the other readings taken, each as its length's bytes and then its text
  std::vector<bool> examined;       // of each chip
  std::vector<bool> bus_examined;   // of each net: examined as a bus once already
  std::vector<std::uint32_t> order; // the chips examined, in that order
  std::vector<std::uint32_t> outputs;      // of each chip in `order`, the output it was examined for
  std::unordered_set<std::uint64_t> gates; // the gates examined of chips with a part, as chip and unit
  std::vector<search_frame> stack;         // the chips being examined, the latest on top
  bool setup_checked = false;              // the set-up's power pin, or another pin of its net, has been read
  bool readings_given = false;             // the readings were all taken beforehand
  bool started = false;                    // the pin to start at, if any, has been read
  std::uint32_t next_output = 0;           // the pin to look at next among the board's outputs
  // The outputs and bus pins of every chip, nearest the board's inputs first: made when the board's
  // outputs read right, and read on from `next_sweep`.
  std::vector<std::uint32_t> sweep;
  bool sweep_made = false;
  std::uint32_t next_sweep = 0;
  // A verdict found, held while the nets next to its wrong net on the packages are read for a bridge:
  // its kind, and what set_verdict takes.
  verdict_kind pending_kind = VERDICT_NONE;
  std::uint32_t pending_chip = board::NOWHERE_ON_BOARD;
  std::uint32_t pending_pin = board::NOWHERE_ON_BOARD;
  std::uint32_t pending_output = board::NOWHERE_ON_BOARD;
};

// What the search ended with; VERDICT_NONE while it goes on.
struct search_verdict {
  verdict_kind kind = VERDICT_NONE;
  std::uint32_t suspect = board::NOWHERE_ON_BOARD;    // VERDICT_CHIP: the chip
  std::uint32_t output_pin = board::NOWHERE_ON_BOARD; // VERDICT_CHIP: its output that drives the wrong net
  std::uint32_t right_pin = board::NOWHERE_ON_BOARD;  // VERDICT_OPEN: the driver that reads right
  // VERDICT_CHIP: the wrong pin it drives; VERDICT_OUTSIDE, VERDICT_NO_GATE: the pin; VERDICT_OPEN: the
  // wrong reading's pin; VERDICT_BUS: the wrong pin on the bus; VERDICT_BRIDGE: the pin of the wrong
  // net next to `bridge_pin`.
  std::uint32_t wrong_pin = board::NOWHERE_ON_BOARD;
  std::uint32_t bridge_pin = board::NOWHERE_ON_BOARD; // VERDICT_BRIDGE: the neighbour that reads the same
  std::vector<std::uint32_t> loop;       // VERDICT_LOOP: the chips, in the order examined, each once
  std::vector<std::uint32_t> loop_gates; // VERDICT_LOOP: their gates, as places in the progress's `order`
};

// One search over a board, which must outlive it.
struct search_state {
  const board::board_record *b = nullptr; // the board searched
  board_analysis analysis;
  part_cache parts;
  search_progress progress;
  search_verdict verdict;
};

} // namespace sigtable::find

#endif
