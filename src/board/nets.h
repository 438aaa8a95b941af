// The board's nets: which pins of a structure file are wired together, as their connections say, and the
// lookups of the chips and pins that a text names. The board's record itself is left to board.h.
//
// A connections field is a list of items separated by blanks, tabs, commas or semicolons; text in
// parentheses is a remark, skipped, and separates items too. An item NAME.PIN whose NAME is the system
// number of a chip in the file names that chip's pin PIN; any other NAME.PIN is a point outside the
// file's chips (a connector, a part the file does not describe). An item of capitals, digits and
// / _ - + ~ # with at least one capital, other than NC and N/C, is a net label. Pins that name the same
// point or label are wired to it; anything else joins nothing.
#ifndef SIGTABLE_NETS_H
#define SIGTABLE_NETS_H

#include "board/board.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sigtable::board {

// The board of the structure file S, which outlives it: its chips, pins and nets. Linear in the pins and
// items. Throws std::bad_alloc when memory runs out.
board_record make_board(const structure::structure_file &s);

// The items of pin Q's connections (Q is pin index INDEX of B), in the order they stand.
void read_items(const board_record &b, std::uint32_t index, std::vector<connection_item> &items);

// The label of the net of pin INDEX: the first among its own items, else among those of its net's pins
// in file order; empty when none names one. An imported file gives the label to every pin of its net.
std::string net_label_of(const board_record &b, std::uint32_t index);

// The pin that the LEN bytes at TEXT name as NAME.PIN; NOWHERE_ON_BOARD when they name none. NAME is the
// bytes before the first dot, PIN those after it, compared byte for byte with the first chip of that
// system number and its first pin of that number. An item names a pin only when it is also written as
// the rules above say; this finds a chip of any system number, such as one typed by a user.
std::uint32_t find_pin(const board_record &b, const char *text, std::size_t len);

// The first chip of system number NAME (LEN bytes), or the first pin of chip C numbered NUMBER;
// NOWHERE_ON_BOARD when there is none.
std::uint32_t find_chip(const board_record &b, const char *name, std::size_t len);
std::uint32_t find_pin_of(const board_record &b, std::uint32_t c, const char *number, std::size_t len);

// The first chip with the system number of chip C, and the first pin of its chip with the number of
// pin INDEX: C or INDEX itself unless its number repeats an earlier one (an empty number never does).
std::uint32_t find_first_chip(const board_record &b, std::uint32_t c);
std::uint32_t find_first_pin(const board_record &b, std::uint32_t index);

// The lines of pin INDEX: its number; its connections are 3 lines on, its mode and signature 4. Every
// field of the file is read from exactly one line.
long pin_line(const board_record &b, std::uint32_t index);

} // namespace sigtable::board

#endif
