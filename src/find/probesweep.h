// The sweep that reads the board's chips from the inside once its outputs read right.
#ifndef SIGTABLE_PROBESWEEP_H
#define SIGTABLE_PROBESWEEP_H

#include "find/search.h"

#include <cstdint>
#include <vector>

// True when pin P is one that the sweep reads: an output or a bus pin, with a signature.
bool issweptpin(const board &b, std::uint32_t p);

// The pins that the sweep reads, chip by chip in the sweep's order.
std::vector<std::uint32_t> sweeppins(const probesearch &s);

#endif
