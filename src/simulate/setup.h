// The set-up of a simulated run, as its file writes it: the analyser's three leads and qualifier, and
// what drives the board's nets from outside. The file's text is read here; opening it, and the ROM
// images it names, is left to the forms.
#ifndef SIGTABLE_SETUP_H
#define SIGTABLE_SETUP_H

#include "simulate/layout.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sigtable::simulate {

// A lead of the analyser: the net it is on, and its edge (rising) or level (high).
struct setup_lead {
  std::uint32_t net = board::NOWHERE_ON_BOARD;
  bool rising = false; // for the qualifier: high
  std::string text;    // the net as the file writes it
  long line = 0;
};

// A binary counter over NETS (the lowest bit first; NOWHERE_ON_BOARD for a bit that no net carries),
// stepping once every EVERY clocks.
struct setup_count {
  std::vector<std::uint32_t> nets;
  std::uint64_t every = 1;
};

// The levels of NET at successive clocks, repeating.
struct setup_pattern {
  std::uint32_t net = board::NOWHERE_ON_BOARD;
  std::vector<std::uint8_t> bits;
};

// The image of chip CHIP, in FILE (as written, relative to the set-up's folder).
struct setup_rom {
  std::uint32_t chip = board::NOWHERE_ON_BOARD;
  std::string file;
  long line = 0;
};

struct setup {
  setup_lead clock;
  setup_lead start;
  setup_lead stop;
  setup_lead qualify;
  bool qualified = false;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> held; // nets held at a level
  std::vector<std::string> held_text;                       // "RUN high", as the file writes them
  std::vector<setup_count> counts;
  std::vector<setup_pattern> patterns;
  std::vector<setup_rom> roms;
};

struct setup_fault {
  long line = 0; // 0: the file as a whole
  std::string message;
};

// The set-up that TEXT writes, its nets found in LAYOUT; false at the first fault, with *FAULT.
bool read_setup(std::string_view text, const simulation_layout &layout, setup *out, setup_fault *fault);

// The set-up in one line, as the searches tell it: "clock CLK falling, start U2.11 falling, stop
// U2.11 falling" and then the qualifier, when there is one.
std::string setup_summary(const setup &s);

} // namespace sigtable::simulate

#endif
