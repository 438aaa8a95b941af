// The examination of a wrong bus by its drivers' selects.
#ifndef SIGTABLE_PROBEBUS_H
#define SIGTABLE_PROBEBUS_H

#include "find/search.h"

#include <cstdint>

namespace sigtable::find {

// Starts the examination of the bus of the wrong pin W.
void start_bus(search_state &s, std::uint32_t w);

// One step of the examination of the bus on top of the stack. True when it asked for a pin.
bool examine_bus(search_state &s);

// True when no input of pin D's chip that enables, selects or clocks it for D reads wrong.
bool selects_right(const search_state &s, std::uint32_t d);

} // namespace sigtable::find

#endif
