// Finds a chip's symbol in the libraries by the name rules, and reads its pins and units with the
// s-expression reader. The index is left to partindex.cpp, and whether a chip's pins agree with a
// symbol to part_of_chip.
#include "parts/partbook.h"

#include "parts/partindex.h"
#include "parts/parts.h"
#include "reader/pintype.h"
#include "reader/sexpr.h"
#include "structure/chipfile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace sigtable::parts {

using namespace sigtable::reader;
using namespace sigtable::structure;

namespace {

// The first atom of the list being read, after its head; the rest of the list is skipped.
std::string first_atom_text(sexpr_reader &r) {
  sexpr_token t;
  bool is_list = false;
  std::string found;
  bool got = false;
  while (next_list_item(r, &t, &is_list)) {
    if (is_list) {
      skip_list(r);
    } else if (!got) {
      found = atom_text(t);
      got = true;
    }
  }
  return found;
}

// A symbol as it is read: its part, and the number of each unit met so far, without leading zeros.
// Until they are put in the numbers' order, its pins give their unit as its place in `units`, from 1.
struct symbol_reading {
  symbol_part p;
  std::vector<std::string> units;
  std::string parent; // the symbol it extends; empty for none
};

// (pin TYPE SHAPE (at ...) (length ...) (name "N" ...) (number "M" ...)) of UNIT.
void read_pin(sexpr_reader &r, symbol_reading &s, std::uint32_t unit) {
  part_pin q;
  q.unit = unit;
  sexpr_token t;
  bool is_list = false;
  bool typed = false;
  while (next_list_item(r, &t, &is_list)) {
    if (!is_list) {
      q.type = typed ? q.type : find_type(atom_text(t));
      typed = true;
    } else if (t.text == "name") {
      q.name = first_atom_text(r);
    } else if (t.text == "number") {
      q.number = first_atom_text(r);
    } else {
      skip_list(r);
    }
  }
  if (!q.number.empty()) {
    s.p.pins.push_back(q);
  }
}

// The unit that a drawing's name NAME_UNIT_STYLE gives, as its place in S's units; 0, every unit's,
// for unit 0 and a name of no such form.
std::uint32_t unit_number(symbol_reading &s, std::string_view name) {
  std::size_t style = name.rfind('_');
  std::size_t unit =
      style == std::string_view::npos || style == 0 ? std::string_view::npos : name.rfind('_', style - 1);
  if (unit == std::string_view::npos) {
    return 0;
  }
  std::string_view digits = name.substr(unit + 1, style - unit - 1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit_byte)) {
    return 0;
  }
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.empty()) {
    return 0;
  }
  auto known = std::find(s.units.begin(), s.units.end(), digits);
  if (known == s.units.end()) {
    s.units.emplace_back(digits);
    return static_cast<std::uint32_t>(s.units.size());
  }
  return static_cast<std::uint32_t>(known - s.units.begin() + 1);
}

// The units of S's pins renumbered from 1 in the order of their numbers, which have no leading zeros:
// the shorter first, then by their digits.
void order_units(symbol_reading &s) {
  std::vector<std::uint32_t> order(s.units.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) {
    order[k] = k;
  }
  std::sort(order.begin(), order.end(), [&s](std::uint32_t a, std::uint32_t b) {
    const std::string &x = s.units[a];
    const std::string &y = s.units[b];
    return x.size() != y.size() ? x.size() < y.size() : x < y;
  });
  std::vector<std::uint32_t> rank(order.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) {
    rank[order[k]] = k + 1;
  }
  for (part_pin &q : s.p.pins) {
    q.unit = q.unit == 0 ? 0 : rank[q.unit - 1];
  }
}

// (symbol "NAME_UNIT_STYLE" ... (pin ...) ...)
void read_unit(sexpr_reader &r, symbol_reading &s) {
  sexpr_token t;
  bool is_list = false;
  std::uint32_t unit = 0;
  bool named = false;
  while (next_list_item(r, &t, &is_list)) {
    if (!is_list) {
      unit = named ? unit : unit_number(s, atom_text(t));
      named = true;
    } else if (t.text == "pin") {
      read_pin(r, s, unit);
    } else {
      skip_list(r);
    }
  }
}

long line_at_offset(const std::string &text, std::size_t offset, long line) {
  return static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n')) + line;
}

// The outcome of reading a symbol: read, a fault told, or a library that changed since it was indexed.
enum symbol_read { SYMBOL_READ, SYMBOL_FAILED, SYMBOL_MOVED };

// Reads the symbol at PLACE into S, its library's text first; SYMBOL_FAILED, after a warning, when its
// text is no s-expression.
symbol_read read_symbol(part_book &book, symbol_place place, symbol_reading &s) {
  std::size_t offset = 0;
  if (!hold_library_text(book, place.library)) {
    return SYMBOL_FAILED;
  }
  if (!place_holds(book, place, &offset)) {
    return SYMBOL_MOVED;
  }
  const std::string &text = book.texts[place.library];
  sexpr_reader r = open_reader(text.data() + offset, text.size() - offset);
  r.expected = "a symbol library";
  sexpr_token t;
  bool is_list = false;
  if (!next_list_item(r, &t, &is_list) || !is_list || t.text != "symbol") {
    return SYMBOL_MOVED;
  }
  bool named = false;
  while (next_list_item(r, &t, &is_list)) {
    if (!is_list) {
      s.p.name = named ? s.p.name : atom_text(t);
      named = true;
    } else if (t.text == "extends") {
      s.parent = first_atom_text(r);
    } else if (t.text == "symbol") {
      read_unit(r, s);
    } else if (t.text == "pin") {
      read_pin(r, s, 0);
    } else {
      skip_list(r);
    }
  }
  if (r.failed) {
    book.warn(book.names[place.library], line_at_offset(text, offset, r.fault.line), r.fault.text);
    return SYMBOL_FAILED;
  }
  return SYMBOL_READ;
}

// The line of the symbol at PLACE, for a warning of it.
long symbol_line(const part_book &book, symbol_place place) {
  const std::string &text = book.texts[place.library];
  std::size_t at = book.index[place.library].tops[place.top].second;
  return line_at_offset(text, std::min(at, text.size()), 1);
}

// Reads the pins of the symbol at PLACE into S: its own, or, following each extends in turn, those of
// the symbol that draws them, which stands in the same library.
symbol_read read_drawn_pins(part_book &book, symbol_place place, symbol_reading &s) {
  symbol_read got = read_symbol(book, place, s);
  std::vector<std::uint32_t> chain{place.top};
  std::string path = s.p.name;
  while (got == SYMBOL_READ && !s.parent.empty()) {
    symbol_place from;
    if (!symbol_in_library(book, place.library, s.parent, &from)) {
      book.warn(book.names[place.library], symbol_line(book, place),
                "symbol " + s.p.name + " extends " + s.parent + ", which its library does not hold");
      return SYMBOL_FAILED;
    }
    path += " extends " + s.parent;
    if (std::find(chain.begin(), chain.end(), from.top) != chain.end()) {
      book.warn(book.names[place.library], symbol_line(book, place),
                "symbol " + path + ": a cycle of extends");
      return SYMBOL_FAILED;
    }
    chain.push_back(from.top);
    symbol_reading drawn;
    got = read_symbol(book, from, drawn);
    s.p.pins = std::move(drawn.p.pins);
    s.units = std::move(drawn.units);
    s.parent = std::move(drawn.parent);
  }
  return got;
}

std::uint64_t place_key(symbol_place place) {
  return static_cast<std::uint64_t>(place.library) << 32U | place.top;
}

// The part at PLACE, read once; null when it cannot be read. A library that changed since it was
// indexed is indexed again, and MOVED tells.
const symbol_part *read_part(part_book &book, symbol_place place, bool *moved) {
  auto kept = book.read.find(place_key(place));
  if (kept != book.read.end()) {
    return kept->second;
  }
  symbol_reading s;
  s.p.library = place.library;
  symbol_read got = read_drawn_pins(book, place, s);
  if (got == SYMBOL_MOVED) {
    index_library_again(book, place.library);
    *moved = true;
    return nullptr;
  }
  const symbol_part *found = nullptr;
  if (got == SYMBOL_READ) {
    order_units(s);
    symbol_part &p = s.p;
    std::sort(p.pins.begin(), p.pins.end(), [](const part_pin &a, const part_pin &b) {
      return a.number != b.number ? a.number < b.number : a.unit < b.unit;
    });
    p.pins.erase(std::unique(p.pins.begin(), p.pins.end(),
                             [](const part_pin &a, const part_pin &b) {
                               return a.number == b.number && a.unit == b.unit;
                             }),
                 p.pins.end());
    book.parts.push_back(std::move(p));
    found = &book.parts.back();
  }
  book.read.emplace(place_key(place), found);
  return found;
}

bool has_digit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), is_digit_byte);
}

// The numbers of P's pins that are not no-connects, each once.
std::vector<std::string_view> connected_pins(const symbol_part &p) {
  std::vector<std::string_view> numbers;
  for (const part_pin &q : p.pins) {
    if ((q.type & ~TYPE_NO_CONNECT_FLAG) != TYPE_NO_CONNECT &&
        (numbers.empty() || numbers.back() != q.number)) {
      numbers.push_back(q.number);
    }
  }
  return numbers;
}

// The symbol that TEXT (in capitals) names with one package suffix more or less, when every symbol so
// named has the same pins: the first of them in the libraries' order. Null for none.
const symbol_part *part_by_suffix(part_book &book, const std::string &text, bool *moved) {
  std::set<std::pair<std::uint32_t, std::uint32_t>> places;
  for (std::string_view less : {without_last_letter(text), without_suffix(text)}) {
    symbol_place found;
    if (less.size() < text.size() && symbol_named(book, less, &found)) {
      places.emplace(found.library, found.top);
    }
  }
  if (const std::vector<symbol_place> *more = symbols_stemmed(book, text)) {
    for (symbol_place place : *more) {
      places.emplace(place.library, place.top);
    }
  }
  const symbol_part *first = nullptr;
  for (auto [library, top] : places) {
    const symbol_part *p = read_part(book, symbol_place{library, top}, moved);
    if (p == nullptr || (first != nullptr && connected_pins(*p) != connected_pins(*first))) {
      return nullptr;
    }
    first = first == nullptr ? p : first;
  }
  return first;
}

// The part that the name rules find for NAME and MAKER, each only when it holds a digit; null for
// none, and for a library that changed as it was read, which MOVED tells.
const symbol_part *find_by_rules(part_book &book, std::string_view name, std::string_view maker,
                                 bool *moved) {
  std::vector<std::string> texts;
  for (std::string_view text : {name, maker}) {
    if (has_digit(text)) {
      texts.push_back(capitals(text));
    }
  }
  for (const std::string &text : texts) {
    symbol_place found;
    if (symbol_named(book, text, &found)) {
      return read_part(book, found, moved);
    }
  }
  std::string number;
  std::string type;
  for (const std::string &text : texts) {
    symbol_place found;
    if (series_number(text, &number, &type) && symbol_named(book, number, &found)) {
      return read_part(book, found, moved);
    }
  }
  for (const std::string &text : texts) {
    const symbol_part *p = part_by_suffix(book, text, moved);
    if (p != nullptr || *moved) {
      return p;
    }
  }
  for (const std::string &text : texts) {
    auto found = series_number(text, &number, &type) ? book.by_type.find(type) : book.by_type.end();
    if (found != book.by_type.end()) {
      return read_part(book, found->second.front(), moved);
    }
  }
  return nullptr;
}

} // namespace

bool series_number(std::string_view text, std::string *number, std::string *type) {
  std::size_t at = 0;
  while (at < text.size() && is_letter_byte(text[at])) {
    ++at;
  }
  if (text.substr(at, 2) != "74" && text.substr(at, 2) != "54") {
    return false;
  }
  std::size_t family = at + 2;
  std::size_t digits = family;
  while (digits < text.size() && is_letter_byte(text[digits])) {
    ++digits;
  }
  std::size_t suffix = digits;
  while (suffix < text.size() && is_digit_byte(text[suffix])) {
    ++suffix;
  }
  if (suffix - digits < 2 ||
      !std::all_of(text.begin() + static_cast<long>(suffix), text.end(), is_letter_byte)) {
    return false;
  }
  *number = capitals(text.substr(at, suffix - at));
  *type = std::string(text.substr(digits, suffix - digits));
  return true;
}

const symbol_part *find_part(part_book &book, std::string_view name, std::string_view maker) {
  if (!has_parts(book) || (!has_digit(name) && !has_digit(maker))) {
    return nullptr;
  }
  std::string key = capitals(name) + '\n' + capitals(maker);
  auto kept = book.found.find(key);
  if (kept != book.found.end()) {
    return kept->second;
  }
  index_book(book);
  bool moved = false;
  const symbol_part *found = find_by_rules(book, name, maker, &moved);
  // Once more, over the text just read and indexed again; a library that keeps changing is not read a
  // third time.
  if (moved) {
    moved = false;
    found = find_by_rules(book, name, maker, &moved);
  }
  book.found.emplace(key, moved ? nullptr : found);
  return moved ? nullptr : found;
}

std::pair<const part_pin *, const part_pin *> pins_numbered(const symbol_part &p, std::string_view number) {
  auto first = std::lower_bound(p.pins.begin(), p.pins.end(), number,
                                [](const part_pin &q, std::string_view n) { return q.number < n; });
  auto last = first;
  while (last != p.pins.end() && last->number == number) {
    ++last;
  }
  return {p.pins.data() + (first - p.pins.begin()), p.pins.data() + (last - p.pins.begin())};
}

} // namespace sigtable::parts
