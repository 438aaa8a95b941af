// The board as the checking and fault-finding engines see it: its chips, pins and nets by index, and
// the few byte tests they share. nets.cpp makes it from the structure file.
#ifndef SIGTABLE_BOARD_H
#define SIGTABLE_BOARD_H

#include "reader/hugepages.h"
#include "structure/chipfile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sigtable::board {

// The lines of a chip's four fields, and of a pin's five.
constexpr long CHIP_LINES = 4;
constexpr long PIN_LINES = 5;

// No pin, chip or net.
constexpr std::uint32_t NOWHERE_ON_BOARD = ~std::uint32_t{0};

// What one item of a connections field names.
enum item_kind {
  ITEM_NOTHING, // prose, a bare number, NC: joins nothing
  ITEM_PIN,     // a pin of the file
  ITEM_NO_PIN,  // a chip of the file, but a pin that it does not have
  ITEM_POINT,   // NAME.PIN outside the file's chips
  ITEM_LABEL,   // a net label
};

// The records of a structure file by index, as the board keeps them: record I at [I].
template <typename T> struct records {
  const T *data = nullptr;
  std::size_t count = 0;
  const T *operator[](std::size_t i) const { return data + i; }
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
};

// One item of a connections field, as it stands there.
struct connection_item {
  const char *text;
  std::size_t length;
  item_kind kind;
  std::uint32_t target; // for ITEM_PIN the pin named, else NOWHERE_ON_BOARD
};

// The pins and chips of a list by index, in file order, and the nets that join the pins.
struct board_record {
  // The structure file that the board was made of, which outlives it.
  const structure::structure_file *file = nullptr;
  records<structure::chip> chips;
  records<structure::pin> pins;
  reader::huge_buffer<std::uint32_t> chip_of; // of each pin, its chip
  std::vector<std::uint32_t> first_pin; // of each chip, the index of its first pin; one more at the end, so
                                        // that chip C has the pins first_pin[C] up to first_pin[C + 1]
  std::vector<long> chip_line;          // of each chip, the line of its system number, from 1
  reader::huge_vector<std::uint32_t> net_of; // of each pin, its net
  // The pins of net K: net_pins[net_start[K]] up to net_start[K + 1].
  reader::huge_vector<std::uint32_t> net_start;
  reader::huge_vector<std::uint32_t> net_pins; // in file order within each net
  std::vector<bool> net_names_leaf;            // of each net: one of its pins names a point or a label
  // The pins that pin P's items name, in the order of its items: links[link_start[P]] up to
  // links[link_start[P + 1]].
  reader::huge_buffer<std::uint32_t> link_start;
  reader::huge_vector<std::uint32_t> links;
  std::vector<bool> names_missing_pin; // of each pin: one of its items names a chip's missing pin
  // Of each pin its signature's bytes without the blanks around them as one number, equal only for equal
  // signatures, 0 for none (a blank-only signature is none).
  reader::huge_buffer<std::uint64_t> pin_signatures;
  reader::huge_buffer<unsigned char> pin_modes; // of each pin its mode character in capitals
  // The lookups of system and pin numbers, filled by make_board and used by find_pin. pin_number_keys
  // holds each pin's number as one key (0 when it is empty). chip_table and pin_table are hash tables:
  // a chip's slot holds its number's bytes and its index; a pin's slot holds its chip and its number's
  // bytes, with the pin's index at the same place in pin_table_index. Only chips with many pins have
  // their pins in pin_table.
  reader::huge_buffer<std::uint32_t> pin_number_keys;
  // Of each chip too small for pin_table: its pins are numbered 1, 2, 3 … in file order, so that pin N
  // is its Nth pin and is found without looking through the others.
  std::vector<bool> chip_numbered_in_order;
  std::vector<std::uint64_t> chip_table;
  // Of each chip, the first chip with its system number (itself unless the number repeats an earlier
  // one); NOWHERE_ON_BOARD when it has no system number.
  reader::huge_vector<std::uint32_t> first_chip;
  // Of each chip its system number's key, 0 when the number does not fit a key: whether the chip after
  // one just found is the one wanted is told by a look here, without the table.
  reader::huge_vector<std::uint32_t> chip_number_keys;
  std::vector<std::uint64_t> pin_table;
  std::vector<std::uint32_t> pin_table_index;
};

// How many nets B has.
inline std::size_t net_count(const board_record &b) {
  return b.net_start.empty() ? 0 : b.net_start.size() - 1;
}

// The text of field F of B's structure file, and that text without the blanks around it.
template <std::size_t N> std::string_view field_text(const board_record &b, structure::field<N> f) {
  return field_text(*b.file, f);
}
template <std::size_t N> std::string_view field_view(const board_record &b, structure::field<N> f) {
  return field_view(*b.file, f);
}

// Frees the memory of what only the check reads of B (the pins that each pin's items name, and which
// pins name a missing pin), so that the state that a search or the learning makes next reuses those
// pages, touched already, rather than fresh ones.
inline void drop_links(board_record &b) {
  reader::huge_buffer<std::uint32_t>().swap(b.link_start);
  reader::huge_vector<std::uint32_t>().swap(b.links);
  std::vector<bool>().swap(b.names_missing_pin);
}

// True when pin P of B has a signature: one that holds more than blanks.
inline bool has_signature(const board_record &b, std::uint32_t p) {
  return b.pin_signatures[p] != 0;
}

// True when pin P of B is of mode X: the set-up cuts it from its net, and its signature is its own.
inline bool is_cut_pin(const board_record &b, std::uint32_t p) {
  return b.pin_modes[p] == 'X';
}

// True when the A_LENGTH bytes at A and the B_LENGTH at B are one signature: capitals and small letters
// alike.
inline bool same_signature(const char *a, std::size_t a_length, const char *b, std::size_t b_length) {
  if (a_length != b_length) {
    return false;
  }
  for (std::size_t i = 0; i < b_length; ++i) {
    if (structure::capital(a[i]) != structure::capital(b[i])) {
      return false;
    }
  }
  return true;
}

} // namespace sigtable::board

#endif
