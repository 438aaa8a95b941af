// Where a chip's pins disagree with the part that its name finds in KiCad's libraries: a pin whose mode
// the part must draw but does not, and a mode that the pin's type does not allow. The findings' lines
// and their order are left to findings.cpp.
#ifndef SIGTABLE_PARTFINDINGS_H
#define SIGTABLE_PARTFINDINGS_H

#include "board/board.h"
#include "parts/parts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sigtable::check {

// The findings of pin INDEX of B against its chip's part P, each a text appended to OUT.
void part_findings(const board::board_record &b, std::uint32_t index, const parts::symbol_part &p,
                   std::vector<std::string> &out);

} // namespace sigtable::check

#endif
