// The simulated run of a board in its set-up: its nets settled clock by clock, zero delay in rounds,
// and the analyser's register fed each net's level inside the gate, over two windows. The wiring is
// left to layout, the set-up's text to setup, what is written of the result to the forms.
#ifndef SIGTABLE_SIMULATION_H
#define SIGTABLE_SIMULATION_H

#include "simulate/layout.h"
#include "simulate/register.h"
#include "simulate/setup.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sigtable::simulate {

// Clocks that a run waits for a start, or for a stop after its start.
constexpr std::uint64_t GATE_LIMIT = std::uint64_t{1} << 24U;

// Rounds that a step's nets have to settle in.
constexpr int SETTLE_ROUNDS = 1000;

// What one net came to, and, when it has no signature, why.
enum net_outcome : std::uint8_t {
  NET_SIGNED,
  NET_NO_MODEL,  // a part without a model drives it
  NET_UNSETTLED, // it does not settle
  NET_FLOATS,    // it floats at some clock
  NET_UNKNOWN,   // its level is unknown at some clock
  NET_CHANGES,   // the two windows differ
};

struct simulation_result {
  bool gated = false;
  std::string no_gate;              // when not gated, why: "the start (U2.11 falling) never came in ..."
  std::vector<net_outcome> outcome; // of each net
  std::vector<signature_register> signature;    // of each net that has one
  std::vector<std::uint32_t> unmodelled_driver; // of each net, the first chip without a model that drives it
  std::uint64_t clocks = 0;                     // the clocks run
};

// Runs the board of LAYOUT in set-up S, IMAGES holding the image of each of S's ROMs in order. Throws
// std::bad_alloc when memory runs out.
simulation_result simulate_board(const simulation_layout &layout, const setup &s,
                                 const std::vector<std::vector<unsigned char>> &images);

} // namespace sigtable::simulate

#endif
