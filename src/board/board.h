// The board as the checking and fault-finding engines see it: its chips, pins and nets by index, and
// the few tests of bytes they share. How it is made from the chip list is left to nets.
#ifndef SIGTABLE_BOARD_H
#define SIGTABLE_BOARD_H

#include "reader/hugeroom.h"
#include "structure/chipfile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The lines of a chip's four fields, and of a pin's five.
constexpr long CHIP_LINES = 4;
constexpr long PIN_LINES = 5;

// No pin, chip or net.
constexpr std::uint32_t NOWHERE_ON_BOARD = ~std::uint32_t{0};

// What one item of a connections field names.
enum itemkind {
  ITEM_NOTHING, // prose, a bare number, NC: joins nothing
  ITEM_PIN,     // a pin of the file
  ITEM_NOPIN,   // a chip of the file, but a pin that it does not have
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
struct connitem {
  const char *text;
  std::size_t len;
  itemkind kind;
  std::uint32_t target; // for ITEM_PIN the pin named, else NOWHERE_ON_BOARD
};

// The pins and chips of a list by index, in file order, and the nets that join the pins.
struct board {
  const structure *file = nullptr; // the structure file that the board was made of, which outlives it
  records<chip> chips;
  records<pin> pins;
  bigbuffer<std::uint32_t> chipof;     // of each pin, its chip
  std::vector<std::uint32_t> firstpin; // of each chip, the index of its first pin; one more at the end, so
                                       // that chip C has the pins firstpin[C] up to firstpin[C + 1]
  std::vector<long> chipline;          // of each chip, the line of its system number, from 1
  bigvector<std::uint32_t> netof;      // of each pin, its net
  bigvector<std::uint32_t> netstart;   // the pins of net K: netpins[netstart[K]] up to netstart[K + 1]
  bigvector<std::uint32_t> netpins;    // in file order within each net
  std::vector<bool> netleaves;         // of each net: one of its pins names a point or a label
  bigbuffer<std::uint32_t> linkstart;  // the pins that pin P's items name: links[linkstart[P]] up to
  bigvector<std::uint32_t> links;      // links[linkstart[P + 1]], in the order of its items
  std::vector<bool> namesnopin;        // of each pin: one of its items names a chip's missing pin
  // Of each pin its signature's bytes without the blanks around them as one number, equal only for equal
  // signatures, 0 for none (a blank-only signature is none).
  bigbuffer<std::uint64_t> pinsigs;
  bigbuffer<unsigned char> pinmodes; // of each pin its mode character in capitals
  // How system numbers and pin numbers are looked up; filled by creatboard, used by findpin. Of each
  // pin its number's bytes as one key (0 when it is empty); hash tables: a chip's slot holds its
  // number's bytes and its index, a pin's its chip and its number's bytes, with the pin's index at the
  // same place in pinat. Only the pins of chips with many pins are in the table.
  bigbuffer<std::uint32_t> pinnums;
  // Of each chip of up to a table's worth of pins: they are numbered 1, 2, 3 … in file order, so that
  // pin N is its Nth pin, found without a look through the others.
  std::vector<bool> chipinorder;
  std::vector<std::uint64_t> chipkeys;
  // Of each chip, the first chip of its system number, itself when none is looked up by it; none when it
  // has no system number.
  bigvector<std::uint32_t> chipfirst;
  // Of each chip its system number's key, 0 when it has none that a key holds: the chip after one just
  // found is told by a look here, without the table.
  bigvector<std::uint32_t> chipnums;
  std::vector<std::uint64_t> pinkeys;
  std::vector<std::uint32_t> pinat;
};

// How many nets B has.
inline std::size_t netcount(const board &b) {
  return b.netstart.empty() ? 0 : b.netstart.size() - 1;
}

// The text of field F of B's structure file, and that text without the blanks around it.
template <std::size_t N> std::string_view fieldtext(const board &b, field<N> f) {
  return fieldtext(*b.file, f);
}
template <std::size_t N> std::string_view fieldview(const board &b, field<N> f) {
  return fieldview(*b.file, f);
}

// True when pin P of B has a signature: one that holds more than blanks.
inline bool issigned(const board &b, std::uint32_t p) {
  return b.pinsigs[p] != 0;
}

// True when pin P of B is of mode X: the set-up cuts it from its net, and its signature is its own.
inline bool iscutpin(const board &b, std::uint32_t p) {
  return b.pinmodes[p] == 'X';
}

// True when the ALEN bytes at A and the LEN at B are one signature: capitals and small letters alike.
inline bool samesignature(const char *a, std::size_t alen, const char *b, std::size_t len) {
  if (alen != len) {
    return false;
  }
  for (std::size_t i = 0; i < len; ++i) {
    if (capital(a[i]) != capital(b[i])) {
      return false;
    }
  }
  return true;
}

#endif
