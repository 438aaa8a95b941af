// A chip's part kept only when the two have the same pins, and which pins share a gate.
#ifndef SIGTABLE_CHIPPART_H
#define SIGTABLE_CHIPPART_H

#include "parts/parts.h"
#include "structure/chipfile.h"

#include <cstdint>
#include <string_view>

namespace sigtable::parts {

// True when the mode MODE (in capitals) is one whose pin must be a pin of the chip's part.
inline bool is_gate_mode(int mode) {
  return mode == 'I' || mode == 'O' || mode == 'B' || mode == 'X';
}

// The part of chip C of S when the two have the same pins: every pin of C with mode I, O, B or X is a
// pin of the part that its name finds, and every pin of the part that is not a no-connect is a pin of
// C; null otherwise.
const symbol_part *part_of_chip(part_book &book, const structure::structure_file &s,
                                const structure::chip &c);

// True when the pins numbered A and B of P share a unit: one of them is drawn in unit 0, or both in
// one unit.
bool same_unit(const symbol_part &p, std::string_view a, std::string_view b);

// The smallest unit above 0 that draws pin NUMBER of P; 0 when it is drawn in unit 0 or not at all,
// since a chip without gates counts as one whole.
std::uint32_t unit_of(const symbol_part &p, std::string_view number);

} // namespace sigtable::parts

#endif
