// The items of a connections field: where each stands, and what it names as far as the chips tell.
//
// A connections field is a list of items separated by blanks, tabs, commas or semicolons; text in
// parentheses is a remark, skipped, and separates items too. An item NAME.PIN whose NAME is the system
// number of a chip in the file names that chip's pin PIN; any other NAME.PIN is a point outside the
// file's chips (a connector, a part the file does not describe). An item of capitals, digits and
// / _ - + ~ # with at least one capital, other than NC and N/C, is a net label. Pins that name the same
// point or label are wired to it; anything else joins nothing.
#ifndef SIGTABLE_NETITEMS_H
#define SIGTABLE_NETITEMS_H

#include "board/board.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sigtable::board {

// One item of a field as the scan found it: where it stands, and what its bytes are.
struct item_span {
  std::size_t start;
  std::size_t length;
  unsigned seen;    // the classes that any of its bytes has
  unsigned every;   // the classes that all of its bytes have
  std::size_t dots; // how many dots it holds,
  std::size_t dot;  // and where in the field the last of them stands
};

// The next item of the SIZE bytes of FIELD from *POSITION on, into *ITEM; false after the last. The field
// ends at its terminator, when it has one before SIZE.
bool next_connection_item(const char *field, std::size_t size, std::size_t *position, item_span *item);

// What an item names as far as the chips tell: nothing, a label, a point, or a chip, whose pin is looked
// up once every pin is known.
struct item_name {
  item_kind kind;
  std::uint32_t chip;   // for ITEM_NO_PIN, the chip named
  std::uint32_t number; // and the key of the pin number, 0 for one that no pin can have
};

// The chips found last, by their numbers' keys. The items of neighbouring pins mostly name the same few
// chips again and again (a chip's inputs name the chip before, its outputs the one after, whose inputs
// name them in turn), so those are not looked up again; after them, the chip after OWN is tried first.
// Key 0 names no chip.
constexpr std::size_t RECENT_CHIPS = 4;
struct recent_chips {
  std::array<std::uint64_t, RECENT_CHIPS> key{};
  std::array<std::uint32_t, RECENT_CHIPS> chip{NOWHERE_ON_BOARD, NOWHERE_ON_BOARD, NOWHERE_ON_BOARD,
                                               NOWHERE_ON_BOARD};
  std::size_t next = 0;                 // the place that the next chip found takes
  std::uint32_t own = NOWHERE_ON_BOARD; // the chip whose pins' items are read, if any
};

// What the item SPAN of FIELD names, into *NAME, with LAST remembering the chips found last. Written
// through NAME rather than returned, which measured slower on this hot path.
void classify_name(const board_record &b, const char *field, const item_span &span, recent_chips &last,
                   item_name *name);

// The items of the connections field of pin INDEX of B, in the order they stand.
void read_items(const board_record &b, std::uint32_t index, std::vector<connection_item> &items);

// The label of the net of pin INDEX: the first among its own items, else among those of its net's pins
// in file order; empty when none names one. An imported file gives the label to every pin of its net.
std::string net_label_of(const board_record &b, std::uint32_t index);

} // namespace sigtable::board

#endif
