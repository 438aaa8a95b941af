// A chip's symbol found by the name rules, and the pins of a symbol by number.
#ifndef SIGTABLE_PARTBOOK_H
#define SIGTABLE_PARTBOOK_H

#include "parts/parts.h"

#include <string>
#include <string_view>
#include <utility>

namespace sigtable::parts {

// A 74- or 54-series number in capitals without its maker's prefix and package suffix (SN74LS00N:
// 74LS00), and its type number (00); false for text that is none.
bool series_number(std::string_view text, std::string *number, std::string *type);

// The part of a chip by its name, then its maker's number, each only when it holds a digit: a symbol
// of that name (capitals and small letters alike), then the series number of either, then that name
// with one package suffix more or less when every symbol so found has the same pins, then the same
// type number in another family; null for none. The pin rule is left to part_of_chip.
const symbol_part *find_part(part_book &book, std::string_view name, std::string_view maker);

// The pins of P numbered NUMBER, one for each unit that draws it; none when P has no such pin.
std::pair<const part_pin *, const part_pin *> pins_numbered(const symbol_part &p, std::string_view number);

} // namespace sigtable::parts

#endif
