// Which inputs of a chip the search reads for one wrong output: with a part from KiCad's libraries,
// those of the gates that hold it; without, every input, as a chip is one whole.
#ifndef SIGTABLE_PROBEGATES_H
#define SIGTABLE_PROBEGATES_H

#include "find/search.h"

#include <cstdint>
#include <string>
#include <vector>

// Looks up the part of chip C, once: the first time the search examines it.
void lookpart(probesearch &s, std::uint32_t c);

// True when pin P is of the gate of output W, or of a chip without gates: an input of its chip counts
// for W then. Any pin counts for an output of another chip, or for none.
bool ingateof(const probesearch &s, std::uint32_t p, std::uint32_t w);

// Marks the gate of output W, a pin of chip C, as examined.
void markgate(probesearch &s, std::uint32_t c, std::uint32_t w);

// True when the gate of output D was examined.
bool gateexamined(const probesearch &s, std::uint32_t d);

// Where the inputs counted for output W came from, as " (gate 3 of the 74LS00 in KiCad's library)";
// empty for a chip without a part or with one gate.
std::string gatesource(const probesearch &s, std::uint32_t w);

// The chips of the gates that S.loopat holds, each once, in that order.
std::vector<std::uint32_t> loopchips(const probesearch &s);

// The gate of output D as one number: its chip, and its smallest unit; 0 for a whole chip.
std::uint64_t gatekey(const probesearch &s, std::uint32_t d);

#endif
