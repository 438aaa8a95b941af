// The board as the simulation wires it: its nets with the cut pins and the planted faults, the model
// of each chip, and the nets by the names a set-up gives them. The run itself is left to simulation.
#ifndef SIGTABLE_LAYOUT_H
#define SIGTABLE_LAYOUT_H

#include "board/board.h"
#include "reader/seededhash.h"
#include "simulate/models.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sigtable::simulate {

enum fault_kind : std::uint8_t { FAULT_LOW, FAULT_HIGH, FAULT_OPEN, FAULT_BRIDGE };

// A fault planted on the board: PIN's net stuck low or high, PIN cut from its net, or PIN's net bridged
// to OTHER's.
struct planted_fault {
  fault_kind kind = FAULT_LOW;
  std::uint32_t pin = board::NOWHERE_ON_BOARD;
  std::uint32_t other = board::NOWHERE_ON_BOARD;
};

// No level forced on a net.
constexpr std::uint8_t NOT_FORCED = 0xFF;

struct simulation_layout {
  const board::board_record *b = nullptr;
  std::uint32_t net_count = 0;
  std::vector<std::uint32_t> pin_net;    // of each pin, its net in the simulation
  std::vector<bool> wired_and;           // of each net: two nets bridged, low when either is driven low
  std::vector<std::uint8_t> stuck;       // of each net, the level a fault holds it at, or NOT_FORCED
  std::vector<bool> cut;                 // of each pin: cut from its net, its own net alone
  std::vector<const model *> chip_model; // of each chip, its model or null
  std::vector<bool> chip_floats_high;    // of each chip: its floating inputs read high
  // Labels and outside points: their net.
  std::unordered_map<std::string, std::uint32_t, reader::seeded_hash> named;
};

// The fault that TEXT writes (PIN=low, PIN=high, PIN=open, PIN+PIN) on the pins of B; false with *WHY
// when it names no pin of B or is no fault.
bool parse_fault(const board::board_record &b, std::string_view text, planted_fault *fault, std::string *why);

// The simulation's wiring of B with FAULTS, each chip's model found in LIBRARY. Throws std::bad_alloc
// when memory runs out.
simulation_layout lay_out(const board::board_record &b, const model_library &library,
                          const std::vector<planted_fault> &faults);

// The net that TEXT names: a pin (an X pin or a cut one: its own net), a label or an outside point;
// NOWHERE_ON_BOARD for none.
std::uint32_t named_net(const simulation_layout &layout, std::string_view text);

// The pin's system number and pin number, as U6.30.
std::string pin_text(const board::board_record &b, std::uint32_t p);

} // namespace sigtable::simulate

#endif
