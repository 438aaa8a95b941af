// Finds a chip's symbol in the libraries by the name rules, and reads its pins and units with the
// design's s-expression reader; the index is left to partindex, which chip's pins agree with a symbol
// to chippart.
#include "design/design.h"
#include "design/sexpr.h"
#include "parts/partindex.h"
#include "parts/parts.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace {

// The first atom of the list being read, after its head; the rest of the list is skipped.
std::string firstatom(sexprreader &r) {
  sexprtoken t;
  bool islist = false;
  std::string found;
  bool got = false;
  while (nextitem(r, &t, &islist)) {
    if (islist) {
      skiplist(r);
    } else if (!got) {
      found = atomtext(t);
      got = true;
    }
  }
  return found;
}

// A symbol as it is read: its part, and the number of each unit met so far, without leading zeros,
// which its pins name by their place in UNITS from 1 until they are put in the numbers' order.
struct reading {
  part p;
  std::vector<std::string> units;
  std::string parent; // the symbol it extends; empty for none
};

// (pin TYPE SHAPE (at ...) (length ...) (name "N" ...) (number "M" ...)) of UNIT.
void readpin(sexprreader &r, reading &s, std::uint32_t unit) {
  partpin q;
  q.unit = unit;
  sexprtoken t;
  bool islist = false;
  bool typed = false;
  while (nextitem(r, &t, &islist)) {
    if (!islist) {
      q.type = typed ? q.type : findtype(atomtext(t));
      typed = true;
    } else if (t.text == "name") {
      q.name = firstatom(r);
    } else if (t.text == "number") {
      q.number = firstatom(r);
    } else {
      skiplist(r);
    }
  }
  if (!q.number.empty()) {
    s.p.pins.push_back(q);
  }
}

// The unit that a drawing's name NAME_UNIT_STYLE gives, as its place in S's units; 0, every unit's,
// for unit 0 and a name of no such form.
std::uint32_t unitnumber(reading &s, std::string_view name) {
  std::size_t style = name.rfind('_');
  std::size_t unit =
      style == std::string_view::npos || style == 0 ? std::string_view::npos : name.rfind('_', style - 1);
  if (unit == std::string_view::npos) {
    return 0;
  }
  std::string_view digits = name.substr(unit + 1, style - unit - 1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isdigitbyte)) {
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
void orderunits(reading &s) {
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
  for (partpin &q : s.p.pins) {
    q.unit = q.unit == 0 ? 0 : rank[q.unit - 1];
  }
}

// (symbol "NAME_UNIT_STYLE" ... (pin ...) ...)
void readunit(sexprreader &r, reading &s) {
  sexprtoken t;
  bool islist = false;
  std::uint32_t unit = 0;
  bool named = false;
  while (nextitem(r, &t, &islist)) {
    if (!islist) {
      unit = named ? unit : unitnumber(s, atomtext(t));
      named = true;
    } else if (t.text == "pin") {
      readpin(r, s, unit);
    } else {
      skiplist(r);
    }
  }
}

long lineat(const std::string &text, std::size_t offset, long line) {
  return static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n')) + line;
}

// The outcome of reading a symbol: read, a fault told, or a library that changed since it was indexed.
enum symbolread { SYMBOL_READ, SYMBOL_FAILED, SYMBOL_MOVED };

// The symbol at PLACE into S, its text read first; SYMBOL_FAILED, after a warning, when its text is no
// s-expression.
symbolread readsymbol(partbook &book, symbolplace place, reading &s) {
  std::size_t offset = 0;
  if (!holdtext(book, place.library)) {
    return SYMBOL_FAILED;
  }
  if (!placeholds(book, place, &offset)) {
    return SYMBOL_MOVED;
  }
  const std::string &text = book.texts[place.library];
  sexprreader r = openreader(text.data() + offset, text.size() - offset);
  r.kind = "a symbol library";
  sexprtoken t;
  bool islist = false;
  if (!nextitem(r, &t, &islist) || !islist || t.text != "symbol") {
    return SYMBOL_MOVED;
  }
  bool named = false;
  while (nextitem(r, &t, &islist)) {
    if (!islist) {
      s.p.name = named ? s.p.name : atomtext(t);
      named = true;
    } else if (t.text == "extends") {
      s.parent = firstatom(r);
    } else if (t.text == "symbol") {
      readunit(r, s);
    } else if (t.text == "pin") {
      readpin(r, s, 0);
    } else {
      skiplist(r);
    }
  }
  if (r.failed) {
    book.warn(book.names[place.library], lineat(text, offset, r.fault.line), r.fault.text);
    return SYMBOL_FAILED;
  }
  return SYMBOL_READ;
}

// The line of the symbol at PLACE, for a warning of it.
long lineof(const partbook &book, symbolplace place) {
  const std::string &text = book.texts[place.library];
  std::size_t at = book.index[place.library].tops[place.top].second;
  return lineat(text, std::min(at, text.size()), 1);
}

// The pins of the symbol at PLACE into S: its own, or, through each extends in turn, those of the one
// that draws it, which stands in its own library.
symbolread readdrawn(partbook &book, symbolplace place, reading &s) {
  symbolread got = readsymbol(book, place, s);
  std::vector<std::uint32_t> chain{place.top};
  std::string path = s.p.name;
  while (got == SYMBOL_READ && !s.parent.empty()) {
    symbolplace from;
    if (!symbolin(book, place.library, s.parent, &from)) {
      book.warn(book.names[place.library], lineof(book, place),
                "symbol " + s.p.name + " extends " + s.parent + ", which its library does not hold");
      return SYMBOL_FAILED;
    }
    path += " extends " + s.parent;
    if (std::find(chain.begin(), chain.end(), from.top) != chain.end()) {
      book.warn(book.names[place.library], lineof(book, place), "symbol " + path + ": a cycle of extends");
      return SYMBOL_FAILED;
    }
    chain.push_back(from.top);
    reading drawn;
    got = readsymbol(book, from, drawn);
    s.p.pins = std::move(drawn.p.pins);
    s.units = std::move(drawn.units);
    s.parent = std::move(drawn.parent);
  }
  return got;
}

std::uint64_t placekey(symbolplace place) {
  return static_cast<std::uint64_t>(place.library) << 32U | place.top;
}

// The part at PLACE, read once; null when it cannot be read. A library that changed since it was
// indexed is indexed again, and MOVED tells.
const part *readpart(partbook &book, symbolplace place, bool *moved) {
  auto kept = book.read.find(placekey(place));
  if (kept != book.read.end()) {
    return kept->second;
  }
  reading s;
  s.p.library = place.library;
  symbolread got = readdrawn(book, place, s);
  if (got == SYMBOL_MOVED) {
    reindex(book, place.library);
    *moved = true;
    return nullptr;
  }
  const part *found = nullptr;
  if (got == SYMBOL_READ) {
    orderunits(s);
    part &p = s.p;
    std::sort(p.pins.begin(), p.pins.end(), [](const partpin &a, const partpin &b) {
      return a.number != b.number ? a.number < b.number : a.unit < b.unit;
    });
    p.pins.erase(std::unique(p.pins.begin(), p.pins.end(),
                             [](const partpin &a, const partpin &b) {
                               return a.number == b.number && a.unit == b.unit;
                             }),
                 p.pins.end());
    book.parts.push_back(std::move(p));
    found = &book.parts.back();
  }
  book.read.emplace(placekey(place), found);
  return found;
}

bool hasdigit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), isdigitbyte);
}

// The numbers of P's pins that are not no-connects, each once.
std::vector<std::string_view> connectedpins(const part &p) {
  std::vector<std::string_view> numbers;
  for (const partpin &q : p.pins) {
    if ((q.type & ~TYPE_NOCONNECTED) != TYPE_NOCONNECT && (numbers.empty() || numbers.back() != q.number)) {
      numbers.push_back(q.number);
    }
  }
  return numbers;
}

// The symbol that TEXT (in capitals) names with one package suffix more or less, when every symbol so
// named has the same pins: the first of them in the libraries' order. Null for none.
const part *suffixpart(partbook &book, const std::string &text, bool *moved) {
  std::set<std::pair<std::uint32_t, std::uint32_t>> places;
  for (std::string_view less : {lessoneletter(text), withoutsuffix(text)}) {
    symbolplace found;
    if (less.size() < text.size() && symbolnamed(book, less, &found)) {
      places.emplace(found.library, found.top);
    }
  }
  if (const std::vector<symbolplace> *more = symbolsstemmed(book, text)) {
    for (symbolplace place : *more) {
      places.emplace(place.library, place.top);
    }
  }
  const part *first = nullptr;
  for (auto [library, top] : places) {
    const part *p = readpart(book, symbolplace{library, top}, moved);
    if (p == nullptr || (first != nullptr && connectedpins(*p) != connectedpins(*first))) {
      return nullptr;
    }
    first = first == nullptr ? p : first;
  }
  return first;
}

// The part that the name rules find for NAME and MAKER, each only when it holds a digit; null for
// none, and for a library that changed as it was read, which MOVED tells.
const part *findbyrules(partbook &book, std::string_view name, std::string_view maker, bool *moved) {
  std::vector<std::string> texts;
  for (std::string_view text : {name, maker}) {
    if (hasdigit(text)) {
      texts.push_back(capitals(text));
    }
  }
  for (const std::string &text : texts) {
    symbolplace found;
    if (symbolnamed(book, text, &found)) {
      return readpart(book, found, moved);
    }
  }
  std::string number;
  std::string type;
  for (const std::string &text : texts) {
    symbolplace found;
    if (seriesnumber(text, &number, &type) && symbolnamed(book, number, &found)) {
      return readpart(book, found, moved);
    }
  }
  for (const std::string &text : texts) {
    const part *p = suffixpart(book, text, moved);
    if (p != nullptr || *moved) {
      return p;
    }
  }
  for (const std::string &text : texts) {
    auto found = seriesnumber(text, &number, &type) ? book.bytype.find(type) : book.bytype.end();
    if (found != book.bytype.end()) {
      return readpart(book, found->second.front(), moved);
    }
  }
  return nullptr;
}

} // namespace

bool seriesnumber(std::string_view text, std::string *number, std::string *type) {
  std::size_t at = 0;
  while (at < text.size() && isletterbyte(text[at])) {
    ++at;
  }
  if (text.substr(at, 2) != "74" && text.substr(at, 2) != "54") {
    return false;
  }
  std::size_t family = at + 2;
  std::size_t digits = family;
  while (digits < text.size() && isletterbyte(text[digits])) {
    ++digits;
  }
  std::size_t suffix = digits;
  while (suffix < text.size() && isdigitbyte(text[suffix])) {
    ++suffix;
  }
  if (suffix - digits < 2 ||
      !std::all_of(text.begin() + static_cast<long>(suffix), text.end(), isletterbyte)) {
    return false;
  }
  *number = capitals(text.substr(at, suffix - at));
  *type = std::string(text.substr(digits, suffix - digits));
  return true;
}

const part *findpart(partbook &book, std::string_view name, std::string_view maker) {
  if (!hasparts(book) || (!hasdigit(name) && !hasdigit(maker))) {
    return nullptr;
  }
  std::string key = capitals(name) + '\n' + capitals(maker);
  auto kept = book.found.find(key);
  if (kept != book.found.end()) {
    return kept->second;
  }
  indexbook(book);
  bool moved = false;
  const part *found = findbyrules(book, name, maker, &moved);
  // Once more over the text that was read, indexed again; a library that changes all the time is read
  // no more.
  if (moved) {
    moved = false;
    found = findbyrules(book, name, maker, &moved);
  }
  book.found.emplace(key, moved ? nullptr : found);
  return moved ? nullptr : found;
}

std::pair<const partpin *, const partpin *> pinsnumbered(const part &p, std::string_view number) {
  auto first = std::lower_bound(p.pins.begin(), p.pins.end(), number,
                                [](const partpin &q, std::string_view n) { return q.number < n; });
  auto last = first;
  while (last != p.pins.end() && last->number == number) {
    ++last;
  }
  return {p.pins.data() + (first - p.pins.begin()), p.pins.data() + (last - p.pins.begin())};
}
