// One part run on its own, its pins set by hand: how a model is checked against its truth table.
#ifndef SIGTABLE_LONEPART_H
#define SIGTABLE_LONEPART_H

#include "simulate/modelrun.h"
#include "simulate/models.h"

#include <string_view>
#include <vector>

namespace sigtable::simulate {

struct lone_part {
  const model *m = nullptr;
  part_storage storage;
  std::vector<signal_level> levels; // of each model pin, the level set at it
  std::vector<signal_level> driven; // of each model pin, the level the part drives
  std::vector<unsigned char> image;
  run_scratch scratch;
};

// Part M with every pin floating and its storage at power-on; a floating input reads high when
// FLOATING_HIGH.
lone_part make_lone_part(const model &m, bool floating_high);

// Sets pin PIN to LEVEL; a pin that the model does not name is ignored.
void set_pin(lone_part &part, std::string_view pin, signal_level level);

// Runs the part until what it drives no longer changes (at most a few runs).
void settle_lone_part(lone_part &part);

// The level the part drives at PIN; LEVEL_FLOAT when it drives none there.
signal_level driven_level(const lone_part &part, std::string_view pin);

// Gives the part IMAGE as its ROM.
void set_rom_image(lone_part &part, std::vector<unsigned char> image);

} // namespace sigtable::simulate

#endif
