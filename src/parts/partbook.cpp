// Finds a chip's symbol in the libraries by the name rules, and reads its pins and units with the
// design's s-expression reader; which chip's pins agree with it is left to chippart.
#include "parts/parts.h"
#include "reader/pintype.h"
#include "reader/sexpr.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace {

std::string capitals(std::string_view text) {
  std::string s(text);
  for (char &c : s) {
    c = static_cast<char>(capital(c));
  }
  return s;
}

constexpr std::string_view SYMBOL_HEAD = "(symbol \"";

// The quoted name that begins at AT (past its quote), its escapes undone; AT ends past its quote.
std::string quotedname(const std::string &text, std::size_t &at) {
  std::string name;
  while (at < text.size() && text[at] != '"' && text[at] != '\n') {
    if (text[at] == '\\' && at + 1 < text.size()) {
      ++at;
    }
    name += text[at++];
  }
  ++at;
  return name;
}

// True when NAME is the name KiCad gives a unit's drawing of symbol TOP: TOP_UNIT_STYLE.
bool isunitname(std::string_view name, std::string_view top) {
  if (top.empty() || name.size() <= top.size() + 1 || name.compare(0, top.size(), top) != 0 ||
      name[top.size()] != '_') {
    return false;
  }
  std::string_view rest = name.substr(top.size() + 1);
  std::size_t bar = rest.find('_');
  auto digits = [](std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isdigitbyte); };
  return bar != std::string_view::npos && digits(rest.substr(0, bar)) && digits(rest.substr(bar + 1));
}

// True when TEXT begins, past a byte-order mark and blanks, as a symbol library does.
bool islibrary(const std::string &text) {
  std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < text.size() && std::strchr(" \t\r\n", text[at]) != nullptr) {
    ++at;
  }
  return text.compare(at, 17, "(kicad_symbol_lib") == 0;
}

// What one library's text says of its symbols: the names and places of its top-level ones, or why it
// says nothing.
struct libnames {
  std::vector<std::pair<std::string, std::size_t>> tops;
  std::string fault;
};

// The top-level symbols of TEXT. Only their heads are looked for, so that a library costs one pass of
// memmem: a unit's drawing is told from a symbol by its name.
void findtops(const std::string &text, libnames &found) {
  if (!islibrary(text)) {
    found.fault = "not a KiCad symbol library (kicad_symbol_lib ...)";
    return;
  }
  std::string top;
  const char *base = text.data();
  std::size_t at = 0;
  while (at < text.size()) {
    const void *hit = memmem(base + at, text.size() - at, SYMBOL_HEAD.data(), SYMBOL_HEAD.size());
    if (hit == nullptr) {
      break;
    }
    std::size_t head = static_cast<std::size_t>(static_cast<const char *>(hit) - base);
    at = head + SYMBOL_HEAD.size();
    std::string name = quotedname(text, at);
    if (!isunitname(name, top)) {
      top = name;
      found.tops.emplace_back(std::move(name), head);
    }
  }
}

// Reads the libraries from the one NEXT gives on, each into FOUND, in room that each takes over from
// the one before.
void readnames(const partbook &book, std::atomic<std::uint32_t> &next, std::vector<libnames> &found) {
  std::string room;
  for (std::uint32_t k = next++; k < book.names.size(); k = next++) {
    if (book.load(k, room)) {
      findtops(room, found[k]);
    } else {
      found[k].fault = std::strerror(errno);
    }
  }
}

// The names of every library, each read once and none held. A folder of them is read by a few threads
// at once, as most of the time is the reading; what they found is taken in the libraries' order, so
// that the first library's symbol of a name is the one found, and the warnings come in that order.
void indexbook(partbook &book) {
  if (book.indexed) {
    return;
  }
  book.indexed = true;
  book.texts.resize(book.names.size());
  std::vector<libnames> found(book.names.size());
  std::atomic<std::uint32_t> next{0};
  std::atomic<bool> nomemory{false};
  auto work = [&] {
    try {
      readnames(book, next, found);
    } catch (const std::bad_alloc &) {
      nomemory = true;
      next = static_cast<std::uint32_t>(book.names.size());
    }
  };
  std::size_t threads =
      std::min<std::size_t>({std::thread::hardware_concurrency(), 8, book.names.size() / 8});
  std::vector<std::thread> helpers;
  helpers.reserve(threads);
  // A thread that cannot be had leaves its share to the others.
  try {
    for (std::size_t t = 1; t < threads; ++t) {
      helpers.emplace_back(work);
    }
  } catch (const std::system_error &) {
  }
  work();
  for (std::thread &t : helpers) {
    t.join();
  }
  if (nomemory) {
    throw std::bad_alloc();
  }
  for (std::uint32_t k = 0; k < found.size(); ++k) {
    if (!found[k].fault.empty()) {
      book.warn(book.names[k], 0, found[k].fault);
    }
    for (auto &[name, head] : found[k].tops) {
      symbolplace place{k, head};
      std::string number;
      std::string type;
      if (seriesnumber(name, &number, &type)) {
        book.bytype[type].push_back(place);
      }
      book.byname.emplace(capitals(name), place);
    }
  }
}

// The text of library K, read again when a symbol of it is first read; false when it cannot be.
bool holdtext(partbook &book, std::uint32_t k) {
  if (!book.texts[k].empty() || book.load(k, book.texts[k])) {
    return true;
  }
  book.warn(book.names[k], 0, std::strerror(errno));
  return false;
}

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

// (pin TYPE SHAPE (at ...) (length ...) (name "N" ...) (number "M" ...)) of UNIT.
void readpin(sexprreader &r, part &p, std::uint32_t unit) {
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
    p.pins.push_back(q);
  }
}

// The unit that a drawing's name NAME_UNIT_STYLE gives; 0, every unit's, for a name of no such form.
std::uint32_t unitnumber(std::string_view name) {
  std::size_t style = name.rfind('_');
  std::size_t unit =
      style == std::string_view::npos || style == 0 ? std::string_view::npos : name.rfind('_', style - 1);
  if (unit == std::string_view::npos) {
    return 0;
  }
  std::string_view digits = name.substr(unit + 1, style - unit - 1);
  std::uint32_t n = 0;
  for (char c : digits) {
    if (!isdigitbyte(c) || n > 100000) {
      return 0;
    }
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

// (symbol "NAME_UNIT_STYLE" ... (pin ...) ...)
void readunit(sexprreader &r, part &p) {
  sexprtoken t;
  bool islist = false;
  std::uint32_t unit = 0;
  bool named = false;
  while (nextitem(r, &t, &islist)) {
    if (!islist) {
      unit = named ? unit : unitnumber(atomtext(t));
      named = true;
    } else if (t.text == "pin") {
      readpin(r, p, unit);
    } else {
      skiplist(r);
    }
  }
}

long lineat(const std::string &text, std::size_t offset, long line) {
  return static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n')) + line;
}

// The symbol at PLACE into P, and the symbol it extends into *PARENT (empty for none); false, after a
// warning, when its text is no s-expression.
bool readsymbol(partbook &book, symbolplace place, part &p, std::string *parent) {
  const std::string &text = book.texts[place.library];
  sexprreader r = openreader(text.data() + place.offset, text.size() - place.offset);
  sexprtoken t;
  bool islist = false;
  // A library changed since its names were read may have something else there.
  if (!nextitem(r, &t, &islist) || !islist || t.text != "symbol") {
    return false;
  }
  bool named = false;
  while (nextitem(r, &t, &islist)) {
    if (!islist) {
      p.name = named ? p.name : atomtext(t);
      named = true;
    } else if (t.text == "extends") {
      *parent = firstatom(r);
    } else if (t.text == "symbol") {
      readunit(r, p);
    } else if (t.text == "pin") {
      readpin(r, p, 0);
    } else {
      skiplist(r);
    }
  }
  if (r.failed) {
    book.warn(book.names[place.library], lineat(text, place.offset, r.fault.line), r.fault.text);
    return false;
  }
  return true;
}

// The symbol named NAME in library K, which a symbol of it extends; false when it has none.
bool findparent(const partbook &book, std::uint32_t k, const std::string &name, symbolplace *place) {
  const std::string &text = book.texts[k];
  std::string head = std::string(SYMBOL_HEAD) + name + "\"";
  std::size_t at = text.find(head);
  if (at == std::string::npos) {
    return false;
  }
  *place = symbolplace{k, at};
  return true;
}

// The part at PLACE, read once; null when it cannot be read.
const part *readpart(partbook &book, symbolplace place) {
  std::uint64_t key = static_cast<std::uint64_t>(place.library) << 40U | place.offset;
  auto kept = book.read.find(key);
  if (kept != book.read.end()) {
    return kept->second;
  }
  part p;
  p.library = place.library;
  std::string parent;
  bool read = holdtext(book, place.library) && readsymbol(book, place, p, &parent);
  // A symbol extends one that stands in its own library, and is drawn by it; a chain of them is cut
  // short where it would go round.
  for (int depth = 0; read && !parent.empty(); ++depth) {
    symbolplace from;
    if (depth == 8 || !findparent(book, place.library, parent, &from)) {
      book.warn(book.names[place.library], lineat(book.texts[place.library], place.offset, 1),
                "symbol " + p.name + " extends " + parent + ", which its library does not hold");
      read = false;
      break;
    }
    part drawn;
    parent.clear();
    read = readsymbol(book, from, drawn, &parent);
    p.pins = std::move(drawn.pins);
  }
  const part *found = nullptr;
  if (read) {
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
  book.read.emplace(key, found);
  return found;
}

// The place of the symbol that the name rules find for NAME and MAKER; false for none.
bool findplace(const partbook &book, std::string_view name, std::string_view maker, symbolplace *place) {
  const std::string_view texts[] = {name, maker};
  for (std::string_view text : texts) {
    auto found = text.empty() ? book.byname.end() : book.byname.find(capitals(text));
    if (found != book.byname.end()) {
      *place = found->second;
      return true;
    }
  }
  std::string number;
  std::string type;
  for (std::string_view text : texts) {
    auto found = seriesnumber(text, &number, &type) ? book.byname.find(number) : book.byname.end();
    if (found != book.byname.end()) {
      *place = found->second;
      return true;
    }
  }
  for (std::string_view text : texts) {
    auto found = seriesnumber(text, &number, &type) ? book.bytype.find(type) : book.bytype.end();
    if (found != book.bytype.end()) {
      *place = found->second.front();
      return true;
    }
  }
  return false;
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
  if (!hasparts(book)) {
    return nullptr;
  }
  std::string key = capitals(name) + '\n' + capitals(maker);
  auto kept = book.found.find(key);
  if (kept != book.found.end()) {
    return kept->second;
  }
  indexbook(book);
  symbolplace place;
  const part *found = findplace(book, name, maker, &place) ? readpart(book, place) : nullptr;
  book.found.emplace(key, found);
  return found;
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
