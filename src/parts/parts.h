// The parts of KiCad's symbol libraries (.kicad_sym): which pins each symbol has, their types, and
// which unit (gate) draws each. The libraries are given by name and read through the book's `load` only
// when the first part is looked up; where they come from, and where the warnings go, is left to the
// form.
#ifndef SIGTABLE_PARTS_H
#define SIGTABLE_PARTS_H

#include "reader/seededhash.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sigtable::parts {

// One pin of a symbol, once for each unit that draws it (its body styles are one): unit 0 is every
// unit's. TYPE is the design reader's pin_type.
struct part_pin {
  std::string number;
  std::string name;
  std::uint8_t type = 0;
  std::uint32_t unit = 0; // the units of a part in the order of their numbers, from 1, however large
};

// A symbol whose pins are known; a symbol that extends another has its parent's pins.
struct symbol_part {
  std::string name;           // as the library has it
  std::uint32_t library = 0;  // its library
  std::vector<part_pin> pins; // sorted by number, then unit
};

// What one library's text says of its symbols: the names of its top-level ones and the offset of each
// one's '(', or why it says nothing.
struct library_index {
  std::vector<std::pair<std::string, std::size_t>> tops;
  std::string fault;       // why it has no symbols; empty when it was read as a library
  bool unreadable = false; // the fault is the reading's, not the text's: the next run tries again
};

// A symbol by its library and its place among the library's top-level symbols.
struct symbol_place {
  std::uint32_t library = 0;
  std::uint32_t top = 0;
};

// The symbols of the libraries `names`, read in one thread as the lookups need them. `load` fills the
// text of library K and gives false, with errno, when it cannot be read. `recall`, when set, gives
// library K's index as an earlier run kept it, or false when it kept none that still holds;
// `keep_index`, when set, is handed the whole index each time a library was indexed anew. Nothing
// recalled is trusted: a symbol's place is checked against the text before the symbol is read, and a
// library whose text says otherwise is indexed again from that text. `warn` is given a library's name,
// a line (0 for none) and what is wrong, once for each fault.
struct part_book {
  std::vector<std::string> names;
  std::function<bool(std::uint32_t, std::string &)> load;
  std::function<bool(std::uint32_t, library_index &)> recall;
  std::function<void(const std::vector<library_index> &)> keep_index;
  std::function<void(const std::string &, long, const std::string &)> warn;
  std::vector<library_index> index;
  std::vector<std::string> texts;
  bool indexed = false;
  // Every symbol by the seeded hash of its name in capitals, sorted by hash and, within one hash, by
  // library: a sorted vector, not a table with a record for each name, so that a run that looks up
  // only a few names makes it quickly.
  std::vector<std::pair<std::uint64_t, symbol_place>> by_name;
  // Of each 74- or 54-series type number ("00" of 74LS00), its symbols in library order.
  std::unordered_map<std::string, std::vector<symbol_place>, reader::seeded_hash> by_type;
  // Of each name in capitals without its package suffix, the symbols so named, made when first needed.
  std::unordered_map<std::string, std::vector<symbol_place>, reader::seeded_hash> by_stem;
  bool stemmed = false;
  // Each library's symbols by their names as it has them, for the parents of extends, made when first
  // needed.
  std::vector<std::unordered_map<std::string, std::uint32_t, reader::seeded_hash>> by_library;
  // The part found for each chip's name and maker's number.
  std::unordered_map<std::string, const symbol_part *, reader::seeded_hash> found;
  std::unordered_map<std::uint64_t, const symbol_part *> read; // of each symbol read, by its place
  std::deque<symbol_part> parts;
};

// A book is empty when it has no library: no chip has a part.
inline bool has_parts(const part_book &book) {
  return !book.names.empty();
}

} // namespace sigtable::parts

#endif
