// The pins next to a wrong net on its packages, read for a bridge before a verdict is given.
#ifndef SIGTABLE_PROBENEIGHBOURS_H
#define SIGTABLE_PROBENEIGHBOURS_H

#include "find/search.h"

#include <array>
#include <cstdint>

namespace sigtable::find {

// The pins next to pin P as a DIP numbers them, not across its ends, NOWHERE_ON_BOARD where there is
// none: its chip's package taken to have as many pins as its largest number, made even.
std::array<std::uint32_t, 2> dip_neighbours(const board::board_record &b, std::uint32_t p);

// One step of the reading of the nets next to the held verdict's wrong net: a bridge found, or the
// verdict given when none is. True when it asked for a pin.
bool read_neighbours(search_state &s);

} // namespace sigtable::find

#endif
