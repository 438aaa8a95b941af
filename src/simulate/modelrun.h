// A model run over one part: the levels read at its pins in, the levels it drives out, its storage kept
// between runs. Which parts run when, and the nets, are left to the simulation.
#ifndef SIGTABLE_MODELRUN_H
#define SIGTABLE_MODELRUN_H

#include "simulate/models.h"

#include <cstdint>
#include <vector>

namespace sigtable::simulate {

// No level read yet at a pin: its first read is no edge.
constexpr std::uint8_t NOT_READ_YET = 0xFF;

// What one part keeps between runs.
struct part_storage {
  std::vector<trits> slots;                 // of each slot; the states' persist
  std::vector<std::vector<trits>> memories; // of each memory, its words
  const std::vector<unsigned char> *image = nullptr;
  std::vector<std::uint8_t> last_read; // of each model pin, the level read at the run before
  bool floating_high = false;
  std::uint64_t writes = 0;         // how many times a memory's word changed
  std::vector<signal_level> drives; // of each out statement's pins, what it drives
  bool fresh = true;                // not run yet: every statement runs
};

// The storage of a part of model M at power-on: states 0, memories unknown, no pin read yet.
part_storage power_on(const model &m, bool floating_high);

// Scratch space that runs reuse, so that a run takes no memory of its own; CHANGED and BEFORE tell, after a
// run, the pins whose drive changed and what each drove before.
struct run_scratch {
  std::vector<std::uint8_t> reads;
  std::vector<trits> stack;
  std::vector<std::uint32_t> touched; // the drives that changed
  std::vector<std::uint16_t> changed;
  std::vector<signal_level> before;
};

// Runs M over a part: LEVELS holds the level of each model pin's net; DRIVEN holds the level that the
// part drives at each model pin, LEVEL_FLOAT where it drives none (all of them before the first run),
// and is given it anew where it changes, those pins in SCRATCH. True when one changed.
bool run_model(const model &m, part_storage &storage, const signal_level *levels, signal_level *driven,
               run_scratch &scratch);

// What a model without storage (no states, memories or image) drives for each mix of the levels read
// at its pins, each found by one run and kept: the parts of such a model look their drives up. The
// index is the read pins' levels in base 3 (low 0, high 1, unknown 2), the first read pin lowest; an
// entry holds each model pin's level in 2 bits, pin 0 lowest, or DRIVES_NOT_FOUND.
struct drive_table {
  std::vector<std::uint64_t> drives;
};

constexpr std::uint64_t DRIVES_NOT_FOUND = ~std::uint64_t{0};

// The table for M, empty when M keeps storage or reads too many pins for one.
drive_table table_of(const model &m);

// What M drives for the mix INDEX, run the first time it is asked for.
std::uint64_t table_drives(const model &m, drive_table &table, std::uint32_t index, run_scratch &scratch);

} // namespace sigtable::simulate

#endif
