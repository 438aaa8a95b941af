// The plan of the structure file: which parts are chips, their pins one of each number in natural
// order, and of each net its members and label. The text itself is left to the writer.
#include "design/design.h"
#include "reader/seededhash.h"
#include "structure/chipfile.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// A text split as natural order reads it: the bytes before the first digit, the digits, the rest.
struct naturalparts {
  std::string_view prefix, digits, rest;
};

naturalparts splitnatural(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && !isdigitbyte(s[i])) {
    ++i;
  }
  std::size_t j = i;
  while (j < s.size() && isdigitbyte(s[j])) {
    ++j;
  }
  return naturalparts{s.substr(0, i), s.substr(i, j - i), s.substr(j)};
}

// The digits compared as numbers: leading zeros do not count.
int comparenumbers(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a[0] == '0') {
    a.remove_prefix(1);
  }
  while (b.size() > 1 && b[0] == '0') {
    b.remove_prefix(1);
  }
  if (a.size() != b.size()) {
    return a.size() < b.size() ? -1 : 1;
  }
  return a.compare(b);
}

// A key whose order is natural order as far as it goes: the first four bytes before the digits, the
// number (one more, so that none comes first) up to 2^24 - 2, and the first byte after it. Where the
// letters run to four or more the key holds them alone, since letters past the fourth come before the
// number.
std::uint64_t naturalkey(std::string_view s) {
  naturalparts p = splitnatural(s);
  constexpr std::size_t PREFIX_KEPT = 4;
  if (p.prefix.size() >= PREFIX_KEPT) {
    p.digits = std::string_view();
    p.rest = std::string_view();
  }
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < PREFIX_KEPT; ++i) {
    prefix = prefix << 8U | (i < p.prefix.size() ? static_cast<unsigned char>(p.prefix[i]) : 0U);
  }
  constexpr std::uint64_t NUMBER_TOP = (1U << 24U) - 1;
  std::uint64_t number = 0;
  for (char c : p.digits) {
    number = std::min(NUMBER_TOP, number * 10 + static_cast<std::uint64_t>(c - '0'));
  }
  number = p.digits.empty() ? 0 : std::min(NUMBER_TOP, number + 1);
  std::uint64_t rest = p.rest.empty() ? 0 : static_cast<unsigned char>(p.rest[0]);
  return prefix << 32U | number << 8U | rest;
}

// The pins of each part in natural order of number, the design's order among equal numbers.
struct pinkey {
  std::uint64_t key;
  std::uint32_t pin;
};

bool pinkeyless(const design &d, const pinkey &a, const pinkey &b) {
  if (a.key != b.key) {
    return a.key < b.key;
  }
  std::string_view x = d.pins[a.pin].number;
  std::string_view y = d.pins[b.pin].number;
  if (x != y) {
    return naturalless(x, y);
  }
  return a.pin < b.pin;
}

// A reference or a pin number that NAME.PIN can hold.
bool isname(std::string_view s) {
  if (s.empty() || !isletterbyte(s[0])) {
    return false;
  }
  return std::all_of(s.begin(), s.end(), [](char c) { return isletterbyte(c) || isdigitbyte(c); });
}

bool isnumber(std::string_view s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return isletterbyte(c) || isdigitbyte(c); });
}

// A chip has a pin that drives or is driven as logic.
bool ischiptype(std::uint8_t type) {
  switch (type & ~TYPE_NOCONNECTED) {
  case TYPE_INPUT:
  case TYPE_OUTPUT:
  case TYPE_BIDIRECTIONAL:
  case TYPE_TRISTATE:
  case TYPE_OPENCOLLECTOR:
  case TYPE_OPENEMITTER:
  case TYPE_POWEROUT:
    return true;
  default:
    return false;
  }
}

char lowerbyte(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsnocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(),
                                                 [](char a, char b) { return lowerbyte(a) == lowerbyte(b); });
}

// A connector's pins are points outside the board whatever their types, which its symbol may give as
// inputs: by its reference, J12 or CON3 in any case, or by the library of its footprint, old or new.
bool isconnector(const designpart &p) {
  naturalparts ref = splitnatural(p.ref);
  bool numbered = !ref.digits.empty() && ref.rest.empty();
  std::string letters;
  for (char c : ref.prefix) {
    letters += lowerbyte(c);
  }
  if (numbered &&
      (letters == "j" || letters == "p" || letters == "cn" || letters == "con" || letters == "jp")) {
    return true;
  }
  std::size_t colon = p.footprint.find(':');
  if (colon == std::string_view::npos) {
    return false;
  }
  std::string_view lib = p.footprint.substr(0, colon);
  return startsnocase(lib, "connector") || startsnocase(lib, "pin_header") ||
         startsnocase(lib, "socket_strip") || startsnocase(lib, "terminalblock");
}

// Of each component its libpart's description where it has none of its own, and in a KiCad 5 netlist
// the libpart's pins, after those that its nets give.
void addlibparts(design &d) {
  std::unordered_map<std::string, std::uint32_t, seededhash> found;
  for (std::uint32_t l = 0; l < d.libparts.size(); ++l) {
    const libpart &lp = d.libparts[l];
    std::string lib(lp.lib);
    found.emplace(lib + '\n' + std::string(lp.part), l);
    for (std::string_view alias : lp.aliases) {
      found.emplace(lib + '\n' + std::string(alias), l);
    }
  }
  for (std::uint32_t k = 0; k < d.parts.size(); ++k) {
    auto at = found.find(std::string(d.partlibs[k]) + '\n' + std::string(d.partparts[k]));
    if (at == found.end()) {
      continue;
    }
    const libpart &lp = d.libparts[at->second];
    designpart &p = d.parts[k];
    p.function = p.function.empty() ? lp.function : p.function;
    for (std::size_t j = 0; d.libpins && j < lp.pins.size(); ++j) {
      designpin q = lp.pins[j];
      q.part = k;
      d.pins.push_back(q);
    }
  }
}

void sortparts(design &d) {
  std::vector<std::uint64_t> keys(d.parts.size());
  for (std::size_t k = 0; k < d.parts.size(); ++k) {
    keys[k] = naturalkey(d.parts[k].ref);
  }
  d.partorder.resize(d.parts.size());
  for (std::uint32_t k = 0; k < d.parts.size(); ++k) {
    d.partorder[k] = k;
  }
  std::sort(d.partorder.begin(), d.partorder.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (keys[a] != keys[b]) {
      return keys[a] < keys[b];
    }
    std::string_view x = d.parts[a].ref;
    std::string_view y = d.parts[b].ref;
    return x != y ? naturalless(x, y) : a < b;
  });
}

// Q, a later pin of the same number as KEPT, adds what KEPT lacks.
void mergepin(design &d, designpin &kept, const designpin &q, designnotes &notes) {
  if (kept.net == NO_DESIGN) {
    kept.net = q.net;
  } else if (q.net != NO_DESIGN && q.net != kept.net) {
    addwarning(notes.other, notes.others, notes.limit, q.line,
               std::string(d.parts[kept.part].ref) + ": pin " + std::string(kept.number) +
                   " stands on two nets; it is kept on the first");
  }
  kept.function = kept.function.empty() ? q.function : kept.function;
  kept.type = kept.type == TYPE_NONE ? q.type : kept.type;
}

// The pins by part in PARTORDER, each part's in natural order, one of each number.
void sortpins(design &d, designnotes &notes) {
  std::vector<std::uint32_t> place(d.parts.size());
  for (std::uint32_t i = 0; i < d.partorder.size(); ++i) {
    place[d.partorder[i]] = i;
  }
  std::vector<std::uint32_t> start(d.parts.size() + 1, 0);
  for (const designpin &q : d.pins) {
    ++start[place[q.part] + 1];
  }
  for (std::size_t i = 0; i < d.parts.size(); ++i) {
    start[i + 1] += start[i];
  }
  std::vector<pinkey> keys(d.pins.size());
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::uint32_t i = 0; i < d.pins.size(); ++i) {
    keys[fill[place[d.pins[i].part]]++] = pinkey{naturalkey(d.pins[i].number), i};
  }
  d.pinorder.clear();
  d.pinstart.assign(1, 0);
  for (std::size_t i = 0; i < d.parts.size(); ++i) {
    auto first = keys.begin() + start[i];
    auto last = keys.begin() + start[i + 1];
    std::sort(first, last, [&](const pinkey &a, const pinkey &b) { return pinkeyless(d, a, b); });
    for (auto j = first; j != last; ++j) {
      designpin &q = d.pins[j->pin];
      if (j != first && (j - 1)->key == j->key && d.pins[d.pinorder.back()].number == q.number) {
        mergepin(d, d.pins[d.pinorder.back()], q, notes);
      } else {
        d.pinorder.push_back(j->pin);
      }
    }
    d.pinstart.push_back(static_cast<std::uint32_t>(d.pinorder.size()));
  }
}

std::string quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// Which parts are chips and which are written, and which pins REF.PIN can name.
void choosechips(design &d, designnotes &notes) {
  for (std::uint32_t i = 0; i < d.partorder.size(); ++i) {
    designpart &p = d.parts[d.partorder[i]];
    p.named = isname(p.ref);
    for (std::uint32_t j = d.pinstart[i]; j < d.pinstart[i + 1]; ++j) {
      p.chip = p.chip || ischiptype(d.pins[d.pinorder[j]].type);
    }
    p.chip = p.chip && !isconnector(p);
    bool written = p.chip && p.named && p.ref.size() <= 4;
    if (p.chip && !written) {
      addwarning(notes.leftout, notes.leftouts, notes.limit, p.line,
                 std::string(p.ref) +
                     (p.named
                          ? ": a reference longer than a system number's 4 characters: the chip is left out, "
                            "and its pins stay in the connections as outside points"
                          : ": no system number that connections can name (a letter, then letters and "
                            "digits): the chip is left out, and its nets carry labels"));
    }
    if (written) {
      d.chips.push_back(i);
    }
    for (std::uint32_t j = d.pinstart[i]; j < d.pinstart[i + 1]; ++j) {
      designpin &q = d.pins[d.pinorder[j]];
      q.named = p.named && isnumber(q.number) && (!written || q.number.size() <= 4);
      if (written && !q.named) {
        addwarning(notes.leftout, notes.leftouts, notes.limit, q.line,
                   std::string(p.ref) + ": pin " + quoted(q.number) +
                       " is left out: a pin number is 1 to 4 letters and digits");
      }
    }
  }
}

} // namespace

bool naturalless(std::string_view a, std::string_view b) {
  naturalparts x = splitnatural(a);
  naturalparts y = splitnatural(b);
  if (x.prefix != y.prefix) {
    return x.prefix < y.prefix;
  }
  if (x.digits.empty() != y.digits.empty()) {
    return x.digits.empty();
  }
  if (int n = comparenumbers(x.digits, y.digits)) {
    return n < 0;
  }
  if (x.rest != y.rest) {
    return x.rest < y.rest;
  }
  return a < b;
}

void addwarning(std::vector<designwarning> &list, long &count, std::size_t limit, long line,
                std::string text) {
  ++count;
  if (list.size() < limit) {
    list.push_back(designwarning{line, std::move(text)});
  }
}

bool plandesign(design &d, designnotes &notes, designfault *fault) {
  addlibparts(d);
  bool typed =
      std::any_of(d.pins.begin(), d.pins.end(), [](const designpin &q) { return q.type != TYPE_NONE; });
  if (!typed) {
    *fault =
        designfault{0, d.board ? "no pad has a pin type (a board of KiCad 5 or earlier, or one not updated "
                                 "from its schematic): update it from the schematic in KiCad 6 or later "
                                 "and save it, or export the schematic's netlist and import that"
                               : "no pin has a type: export the netlist with KiCad 5 or later, in its "
                                 "KiCad format"};
    return false;
  }
  sortparts(d);
  sortpins(d, notes);
  choosechips(d, notes);
  bool leftout = std::any_of(d.parts.begin(), d.parts.end(), [](const designpart &p) { return p.chip; });
  if (d.chips.empty() && leftout) {
    *fault = designfault{0, "no chip that a structure file can hold: every chip's reference is longer than "
                            "a system number's 4 characters or no name that connections can name (a "
                            "letter, then letters and digits); renumber the chips in the design and export "
                            "again"};
    return false;
  }
  if (d.chips.empty()) {
    *fault =
        designfault{0, "no chip: no part has an input, output, bidirectional, tri-state, open collector, "
                       "open emitter or power output pin; give the chips' pins their types in the "
                       "symbols and export again, or write the structure file by hand"};
    return false;
  }
  planlabels(d);
  return true;
}
