// The parts of KiCad's symbol libraries (.kicad_sym): which pins each symbol has, their types, and
// which unit (gate) draws each. The libraries are given by name and read through the book's LOAD only
// when the first part is looked up; where they come from, and where the warnings go, is left to the
// form.
#ifndef SIGTABLE_PARTS_H
#define SIGTABLE_PARTS_H

#include "reader/seededhash.h"
#include "structure/chipfile.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One pin of a symbol, once for each unit that draws it (its body styles are one): unit 0 is every
// unit's. TYPE is the design reader's pintype.
struct partpin {
  std::string number;
  std::string name;
  std::uint8_t type = 0;
  std::uint32_t unit = 0;
};

// A symbol whose pins are known; a symbol that extends another has its parent's pins.
struct part {
  std::string name;          // as the library has it
  std::uint32_t library = 0; // its library
  std::vector<partpin> pins; // sorted by number, then unit
};

// Where a symbol's list stands: its library and the offset of its '('.
struct symbolplace {
  std::uint32_t library = 0;
  std::size_t offset = 0;
};

// The symbols of the libraries NAMES, read as the lookups need them. LOAD fills the text of library K
// and gives false, with errno, when it cannot be read; it may be called from several threads at once.
// WARN is given a library's name, a line (0 for none) and what is wrong, once for each fault.
struct partbook {
  std::vector<std::string> names;
  std::function<bool(std::uint32_t, std::string &)> load;
  std::function<void(const std::string &, long, const std::string &)> warn;
  std::vector<std::string> texts;
  bool indexed = false;
  std::unordered_map<std::string, symbolplace, seededhash> byname; // in capitals; the first library's symbol
  // Of each 74- or 54-series type number ("00" of 74LS00), its symbols in library order.
  std::unordered_map<std::string, std::vector<symbolplace>, seededhash> bytype;
  std::unordered_map<std::string, const part *, seededhash> found; // of each chip's name and maker's number
  std::unordered_map<std::uint64_t, const part *> read;            // of each symbol read, by its place
  std::deque<part> parts;
};

// A book is empty when it has no library: no chip has a part.
inline bool hasparts(const partbook &book) {
  return !book.names.empty();
}

// A 74- or 54-series number in capitals without its maker's prefix and package suffix (SN74LS00N:
// 74LS00), and its type number (00); false for text that is none.
bool seriesnumber(std::string_view text, std::string *number, std::string *type);

// The part of a chip by its name, then its maker's number: a symbol of that name (capitals and small
// letters alike), then the series number of either, then the same type number in another family; null
// for none. The pin rule is left to chippart.
const part *findpart(partbook &book, std::string_view name, std::string_view maker);

// The pins of P numbered NUMBER, one for each unit that draws it; none when P has no such pin.
std::pair<const partpin *, const partpin *> pinsnumbered(const part &p, std::string_view number);

// True when the mode MODE (in capitals) is one whose pin must be a pin of the chip's part.
inline bool isgatemode(int mode) {
  return mode == 'I' || mode == 'O' || mode == 'B' || mode == 'X';
}

// The part of chip C of S when every pin of it with mode I, O, B or X is a pin of the part that its name
// finds; null otherwise.
const part *chippart(partbook &book, const structure &s, const chip &c);

// True when the pins numbered A and B of P share a unit: one of them is drawn in unit 0, or both in
// one unit.
bool sameunit(const part &p, std::string_view a, std::string_view b);

// The smallest unit above 0 that draws pin NUMBER of P; 0 when it is drawn in unit 0 or not at all, as
// a chip without gates is one whole.
std::uint32_t unitof(const part &p, std::string_view number);

#endif
