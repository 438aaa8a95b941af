// Which inputs of a chip the search reads for one wrong output: with a part from KiCad's libraries,
// those of the output's own gate; without one, every input, as the chip counts as one gate.
#ifndef SIGTABLE_PROBEGATES_H
#define SIGTABLE_PROBEGATES_H

#include "find/search.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sigtable::find {

// Looks up the part of chip C, once: the first time the search examines it.
void look_up_part(search_state &s, std::uint32_t c);

// True when pin P belongs to the gate of output W, or to a chip without gates: an input of W's chip
// then counts for W. When W is of another chip, or none, every pin counts.
bool is_in_gate_of(const search_state &s, std::uint32_t p, std::uint32_t w);

// Marks the gate of output W, a pin of chip C, as examined.
void mark_gate(search_state &s, std::uint32_t c, std::uint32_t w);

// True when the gate of output D was examined.
bool is_gate_examined(const search_state &s, std::uint32_t d);

// Where the inputs counted for output W came from, as " (gate 3 of the 74LS00 in KiCad's library)";
// empty for a chip without a part or with one gate.
std::string gate_source(const search_state &s, std::uint32_t w);

// The chips of the gates that S.verdict.loop_gates holds, each once, in that order.
std::vector<std::uint32_t> loop_chips(const search_state &s);

// The gate of output D as one number: its chip, and its smallest unit; 0 for a whole chip.
std::uint64_t gate_key(const search_state &s, std::uint32_t d);

} // namespace sigtable::find

#endif
