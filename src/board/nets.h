// The board built from a structure file's chips and pins in one walk.
#ifndef SIGTABLE_NETS_H
#define SIGTABLE_NETS_H

#include "board/board.h"

namespace sigtable::board {

// The board of the structure file MODEL, which outlives it: its chips, pins and nets. Linear in the pins and
// items. Throws std::bad_alloc when memory runs out.
board_record make_board(const structure::structure_file &model);

} // namespace sigtable::board

#endif
