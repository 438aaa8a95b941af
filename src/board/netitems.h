// The items of a connections field: where each stands, and what it names as far as the chips tell.
#ifndef SIGTABLE_NETITEMS_H
#define SIGTABLE_NETITEMS_H

#include "board/board.h"

#include <cstddef>
#include <cstdint>

// One item of a field as the scan found it: where it stands, and what its bytes are.
struct itemspan {
  std::size_t start;
  std::size_t len;
  unsigned seen;    // the classes that any of its bytes has
  unsigned every;   // the classes that all of its bytes have
  std::size_t dots; // how many dots it holds,
  std::size_t dot;  // and where in the field the last of them stands
};

// The next item of the N bytes of FIELD from *POS on, into *ITEM; false after the last. The field ends
// at its terminator, when it has one before N.
bool nextitem(const char *field, std::size_t n, std::size_t *pos, itemspan *item);

// What the LEN bytes at TEXT name as far as the chips tell: nothing, a label, a point, or a chip, whose
// pin is looked up once every pin is known.
struct itemname {
  itemkind kind;
  std::uint32_t chip;   // for ITEM_NOPIN, the chip named
  std::uint32_t number; // and the key of the pin number, 0 for one that no pin can have
};

// The chip found last, by its number's key: the items of neighbouring pins mostly name the same chip,
// and are then not looked up again.
struct lastchip {
  std::uint64_t key = 0;
  std::uint32_t chip = NOWHERE_ON_BOARD;
};

// What the item SPAN of FIELD names, LAST remembering the chip found last.
itemname classifyname(const board &b, const char *field, const itemspan &span, lastchip &last);

#endif
