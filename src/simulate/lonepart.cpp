// One part run on its own, for checking a model by its truth table.
#include "simulate/lonepart.h"

#include <algorithm>

namespace sigtable::simulate {

namespace {

int pin_at(const model &m, std::string_view pin) {
  auto found = std::find(m.pins.begin(), m.pins.end(), pin);
  return found == m.pins.end() ? -1 : static_cast<int>(found - m.pins.begin());
}

} // namespace

lone_part make_lone_part(const model &m, bool floating_high) {
  lone_part part;
  part.m = &m;
  part.storage = power_on(m, floating_high);
  part.levels.assign(m.pins.size(), LEVEL_FLOAT);
  part.driven.assign(m.pins.size(), LEVEL_FLOAT);
  return part;
}

void set_pin(lone_part &part, std::string_view pin, signal_level level) {
  int k = pin_at(*part.m, pin);
  if (k >= 0) {
    part.levels[static_cast<std::size_t>(k)] = level;
  }
}

void settle_lone_part(lone_part &part) {
  // A pin that the part drives and nothing else does reads what the part drives, as on a board.
  for (int round = 0; round < 8; ++round) {
    if (!run_model(*part.m, part.storage, part.levels.data(), part.driven.data(), part.scratch) &&
        round > 0) {
      break;
    }
  }
}

signal_level driven_level(const lone_part &part, std::string_view pin) {
  int k = pin_at(*part.m, pin);
  return k < 0 ? LEVEL_FLOAT : part.driven[static_cast<std::size_t>(k)];
}

void set_rom_image(lone_part &part, std::vector<unsigned char> image) {
  part.image = std::move(image);
  part.storage.image = &part.image;
}

} // namespace sigtable::simulate
