// What a structure file's connections, numbers and signatures say against each other: one finding a line
// as STRUCTURE:LINE: TEXT. Which file is read, and where the findings go, is left to the form.
#ifndef SIGTABLE_FINDINGS_H
#define SIGTABLE_FINDINGS_H

#include "board/board.h"
#include "parts/parts.h"

#include <cstdio>

namespace sigtable::check {

// Writes every finding of the board B, read from the file NAME, to OUT in the order of its lines;
// gives back how many there were. With PARTS, each chip's pins are checked against the part that its
// name finds there too.
long write_findings(const char *name, const board::board_record &b, FILE *out,
                    parts::part_book *parts = nullptr);

} // namespace sigtable::check

#endif
