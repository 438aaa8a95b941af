// The sweep that reads the board's chips from the inside, once its outputs read right.
#ifndef SIGTABLE_PROBESWEEP_H
#define SIGTABLE_PROBESWEEP_H

#include "find/search.h"

#include <cstdint>
#include <vector>

namespace sigtable::find {

// True when pin P is one that the sweep reads: an output or a bus pin, with a signature.
bool is_swept_pin(const board::board_record &b, std::uint32_t p);

// The pins that the sweep reads, chip by chip in the sweep's order.
std::vector<std::uint32_t> sweep_pins(const search_state &s);

} // namespace sigtable::find

#endif
