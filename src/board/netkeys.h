// How the board finds the chips and pins that its numbers name: each number's bytes packed into one
// key, and open hash tables of the keys, filled once as the board is made.
#ifndef SIGTABLE_NETKEYS_H
#define SIGTABLE_NETKEYS_H

#include "board/board.h"
#include "reader/seededhash.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace sigtable::board {

// A power of two with room for N keys at half load.
std::size_t table_size(std::size_t n);

// A system or pin number of up to four bytes as its key; zero when it cannot be one (too long, or
// holding a NUL byte, which no field holds).
std::uint64_t number_key(const char *text, std::size_t length);

// Fill the lookups of the system numbers, with each chip's first of its number, and of the pin numbers
// of large chips; the first chip or pin of a number wins. The chips, and then the pins, must be listed
// first.
void fill_chips(board_record &b);
void fill_pins(board_record &b);

// The first chip of the system number KEY; NOWHERE_ON_BOARD when there is none.
std::uint32_t find_chip_by_key(const board_record &b, std::uint64_t key);

// The same for KEY, 0 for none, with the chip after NEAR looked at first: a walk in file order, down
// the pins or down readings, most often comes to it next, and the table's slots are out of the cache.
std::uint32_t find_chip_near(const board_record &b, std::uint64_t key, std::uint32_t near);

// The first pin of chip C with the number key PIN_NUMBER_KEY; NOWHERE_ON_BOARD when it has none.
std::uint32_t find_pin_by_number(const board_record &b, std::uint32_t c, std::uint32_t pin_number_key);

// The pin that the LENGTH bytes at TEXT name as NAME.PIN; NOWHERE_ON_BOARD when they name none. NAME is the
// bytes before the first dot, PIN those after it, compared byte for byte with the first chip of that
// system number and its first pin of that number. An item names a pin only when it is also written as
// netitems.h says; this finds a chip of any system number, such as one typed by a user.
std::uint32_t find_pin(const board_record &b, const char *text, std::size_t length);

// The first chip of system number NAME (LENGTH bytes), or the first pin of chip C numbered NUMBER;
// NOWHERE_ON_BOARD when there is none.
std::uint32_t find_chip(const board_record &b, const char *name, std::size_t length);
std::uint32_t find_pin_of(const board_record &b, std::uint32_t c, const char *number, std::size_t length);

// The first chip with the system number of chip C, and the first pin of its chip with the number of
// pin INDEX: C or INDEX itself unless its number repeats an earlier one (an empty number never does).
std::uint32_t find_first_chip(const board_record &b, std::uint32_t c);
std::uint32_t find_first_pin(const board_record &b, std::uint32_t index);

// The lines of pin INDEX: its number; its connections are 3 lines on, its mode and signature 4. Every
// field of the file is read from exactly one line.
long pin_line(const board_record &b, std::uint32_t index);

} // namespace sigtable::board

#endif
