// What a pin's or a chip's name tells the search of where to look first: the inputs that enable,
// select or clock a chip, the address lines, the memories. How the search goes is left to probe.
#ifndef SIGTABLE_PROBENAMES_H
#define SIGTABLE_PROBENAMES_H

#include "find/search.h"

#include <cstdint>
#include <string_view>

namespace sigtable::find {

// True when NAME is one that enables, selects or clocks a chip: marked active low (/, ~, a KiCad
// overbar), or E, EN, G, CE, CS, OE, WE, RD, WR, C, CK, CLK, CP, S or LE, with or without a number, a
// letter, or a number and a letter after it; capitals and small letters alike. A gate's number before
// it is left out: 1/G, 2OE.
bool is_enable_name(std::string_view name);

// True when NAME, without its active-low mark, is one of those names: a select or an enable, not any
// input that is active low (/DCD, /CTS).
bool is_select_name(std::string_view name);

// True when NAME is an address line's: A and a number.
bool is_address_name(std::string_view name);

// True when pin P enables, selects or clocks its chip: by its name in the chip's part where the search
// has one, else by its name in the structure file.
bool is_enable_pin(const search_state &s, std::uint32_t p);

// True when pin P selects or enables its chip, as is_select_name tells, by the same name that
// is_enable_pin goes by.
bool is_select_pin(const search_state &s, std::uint32_t p);

// True when chip C is a memory: its name or function says RAM, ROM or flash, or it has eight address
// inputs or more.
bool is_memory(const board::board_record &b, std::uint32_t c);

// The order in which the sweep reads a chip's pins: address lines by their numbers, then the lines
// that enable, select or clock (ADDRESS_RANKS), then the rest.
constexpr int ADDRESS_RANKS = 100000;
int sweep_rank(const board::board_record &b, std::uint32_t p);

} // namespace sigtable::find

#endif
