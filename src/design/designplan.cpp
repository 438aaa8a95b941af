// The plan of the structure file: which parts are chips, their pins one of each number in natural
// order, and of each net its members and label. The text itself is left to the writer.
#include "design/designplan.h"

#include "design/design.h"
#include "design/designlabels.h"
#include "reader/seededhash.h"
#include "structure/chipfile.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace sigtable::design {

using namespace sigtable::reader;
using namespace sigtable::structure;

namespace {

// A text split as natural order reads it: the bytes before the first digit, the digits, the rest.
struct natural_parts {
  std::string_view prefix, digits, rest;
};

natural_parts split_natural(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && !is_digit_byte(s[i])) {
    ++i;
  }
  std::size_t j = i;
  while (j < s.size() && is_digit_byte(s[j])) {
    ++j;
  }
  return natural_parts{s.substr(0, i), s.substr(i, j - i), s.substr(j)};
}

// The digits compared as numbers: leading zeros do not count.
int compare_numbers(std::string_view a, std::string_view b) {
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

// A key that sorts in natural order as far as it can tell: the first four bytes before the digits, then
// the number plus one (so that a text without digits comes before one numbered 0) up to 2^24 - 2, then
// the first byte after it. Where there are four or more letters the key holds only them, since any letters
// past the fourth decide the order before the number does.
std::uint64_t natural_key(std::string_view s) {
  natural_parts p = split_natural(s);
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
struct pin_key {
  std::uint64_t key;
  std::uint32_t pin;
};

bool pin_key_less(const kicad_design &d, const pin_key &a, const pin_key &b) {
  if (a.key != b.key) {
    return a.key < b.key;
  }
  std::string_view x = d.pins[a.pin].number;
  std::string_view y = d.pins[b.pin].number;
  if (x != y) {
    return natural_less(x, y);
  }
  return a.pin < b.pin;
}

// A reference or a pin number that NAME.PIN can hold.
bool is_item_name(std::string_view s) {
  if (s.empty() || !is_letter_byte(s[0])) {
    return false;
  }
  return std::all_of(s.begin(), s.end(), [](char c) { return is_letter_byte(c) || is_digit_byte(c); });
}

bool is_number(std::string_view s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return is_letter_byte(c) || is_digit_byte(c); });
}

// True for a type that makes a part a chip: a pin that drives logic or is driven by it.
bool is_chip_type(std::uint8_t type) {
  switch (type & ~TYPE_NO_CONNECT_FLAG) {
  case TYPE_INPUT:
  case TYPE_OUTPUT:
  case TYPE_BIDIRECTIONAL:
  case TYPE_TRI_STATE:
  case TYPE_OPEN_COLLECTOR:
  case TYPE_OPEN_EMITTER:
  case TYPE_POWER_OUT:
    return true;
  default:
    return false;
  }
}

char lower_byte(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool has_prefix_ignoring_case(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
           return lower_byte(a) == lower_byte(b);
         });
}

// True for a connector, whose pins are points outside the board whatever types its symbol gives them
// (often inputs): told by its reference, J12 or CON3 in any case, or by its footprint's library, old
// or new.
bool is_connector(const design_part &p) {
  natural_parts ref = split_natural(p.reference);
  bool numbered = !ref.digits.empty() && ref.rest.empty();
  std::string letters;
  for (char c : ref.prefix) {
    letters += lower_byte(c);
  }
  if (numbered &&
      (letters == "j" || letters == "p" || letters == "cn" || letters == "con" || letters == "jp")) {
    return true;
  }
  std::size_t colon = p.footprint.find(':');
  if (colon == std::string_view::npos) {
    return false;
  }
  std::string_view library = p.footprint.substr(0, colon);
  return has_prefix_ignoring_case(library, "connector") || has_prefix_ignoring_case(library, "pin_header") ||
         has_prefix_ignoring_case(library, "socket_strip") ||
         has_prefix_ignoring_case(library, "terminalblock");
}

// Of each component its library part's description where it has none of its own, and in a KiCad 5 netlist
// the library part's pins, after those that its nets give.
void add_library_parts(kicad_design &d) {
  std::unordered_map<std::string, std::uint32_t, seeded_hash> found;
  for (std::uint32_t l = 0; l < d.library_parts.size(); ++l) {
    const library_part &from_library = d.library_parts[l];
    std::string library(from_library.library);
    found.emplace(library + '\n' + std::string(from_library.part), l);
    for (std::string_view alias : from_library.aliases) {
      found.emplace(library + '\n' + std::string(alias), l);
    }
  }
  for (std::uint32_t k = 0; k < d.parts.size(); ++k) {
    auto at = found.find(std::string(d.source_libraries[k]) + '\n' + std::string(d.source_parts[k]));
    if (at == found.end()) {
      continue;
    }
    const library_part &from_library = d.library_parts[at->second];
    design_part &p = d.parts[k];
    p.function = p.function.empty() ? from_library.function : p.function;
    for (std::size_t j = 0; d.has_library_pins && j < from_library.pins.size(); ++j) {
      design_pin q = from_library.pins[j];
      q.part = k;
      d.pins.push_back(q);
    }
  }
}

void sort_parts(kicad_design &d) {
  std::vector<std::uint64_t> keys(d.parts.size());
  for (std::size_t k = 0; k < d.parts.size(); ++k) {
    keys[k] = natural_key(d.parts[k].reference);
  }
  d.part_order.resize(d.parts.size());
  for (std::uint32_t k = 0; k < d.parts.size(); ++k) {
    d.part_order[k] = k;
  }
  std::sort(d.part_order.begin(), d.part_order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (keys[a] != keys[b]) {
      return keys[a] < keys[b];
    }
    std::string_view x = d.parts[a].reference;
    std::string_view y = d.parts[b].reference;
    return x != y ? natural_less(x, y) : a < b;
  });
}

// Q, a later pin of the same number as KEPT, adds what KEPT lacks.
void merge_pin(kicad_design &d, design_pin &kept, const design_pin &q, design_notes &notes) {
  if (kept.net == NO_DESIGN) {
    kept.net = q.net;
  } else if (q.net != NO_DESIGN && q.net != kept.net) {
    add_warning(notes.other, notes.others, notes.limit, q.line,
                std::string(d.parts[kept.part].reference) + ": pin " + std::string(kept.number) +
                    " stands on two nets; it is kept on the first");
  }
  kept.function = kept.function.empty() ? q.function : kept.function;
  kept.type = kept.type == TYPE_NONE ? q.type : kept.type;
}

// The pins by part in part_order, each part's in natural order, one of each number.
void sort_pins(kicad_design &d, design_notes &notes) {
  std::vector<std::uint32_t> place(d.parts.size());
  for (std::uint32_t i = 0; i < d.part_order.size(); ++i) {
    place[d.part_order[i]] = i;
  }
  std::vector<std::uint32_t> start(d.parts.size() + 1, 0);
  for (const design_pin &q : d.pins) {
    ++start[place[q.part] + 1];
  }
  for (std::size_t i = 0; i < d.parts.size(); ++i) {
    start[i + 1] += start[i];
  }
  std::vector<pin_key> keys(d.pins.size());
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::uint32_t i = 0; i < d.pins.size(); ++i) {
    keys[fill[place[d.pins[i].part]]++] = pin_key{natural_key(d.pins[i].number), i};
  }
  d.pin_order.clear();
  d.pin_start.assign(1, 0);
  for (std::size_t i = 0; i < d.parts.size(); ++i) {
    auto first = keys.begin() + start[i];
    auto last = keys.begin() + start[i + 1];
    std::sort(first, last, [&](const pin_key &a, const pin_key &b) { return pin_key_less(d, a, b); });
    for (auto j = first; j != last; ++j) {
      design_pin &q = d.pins[j->pin];
      if (j != first && (j - 1)->key == j->key && d.pins[d.pin_order.back()].number == q.number) {
        merge_pin(d, d.pins[d.pin_order.back()], q, notes);
      } else {
        d.pin_order.push_back(j->pin);
      }
    }
    d.pin_start.push_back(static_cast<std::uint32_t>(d.pin_order.size()));
  }
}

std::string quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// Which parts are chips and which are written, and which pins REF.PIN can name.
void choose_chips(kicad_design &d, design_notes &notes) {
  for (std::uint32_t i = 0; i < d.part_order.size(); ++i) {
    design_part &p = d.parts[d.part_order[i]];
    p.named = is_item_name(p.reference);
    for (std::uint32_t j = d.pin_start[i]; j < d.pin_start[i + 1]; ++j) {
      p.chip = p.chip || is_chip_type(d.pins[d.pin_order[j]].type);
    }
    p.chip = p.chip && !is_connector(p);
    bool written = p.chip && p.named && p.reference.size() <= 4;
    if (p.chip && !written) {
      add_warning(
          notes.left_out, notes.left_outs, notes.limit, p.line,
          std::string(p.reference) +
              (p.named ? ": a reference longer than a system number's 4 characters: the chip is left out, "
                         "and its pins stay in the connections as outside points"
                       : ": no system number that connections can name (a letter, then letters and "
                         "digits): the chip is left out, and its nets carry labels"));
    }
    if (written) {
      d.chips.push_back(i);
    }
    for (std::uint32_t j = d.pin_start[i]; j < d.pin_start[i + 1]; ++j) {
      design_pin &q = d.pins[d.pin_order[j]];
      q.named = p.named && is_number(q.number) && (!written || q.number.size() <= 4);
      if (written && !q.named) {
        add_warning(notes.left_out, notes.left_outs, notes.limit, q.line,
                    std::string(p.reference) + ": pin " + quoted(q.number) +
                        " is left out: a pin number is 1 to 4 letters and digits");
      }
    }
  }
}

} // namespace

bool natural_less(std::string_view a, std::string_view b) {
  natural_parts x = split_natural(a);
  natural_parts y = split_natural(b);
  if (x.prefix != y.prefix) {
    return x.prefix < y.prefix;
  }
  if (x.digits.empty() != y.digits.empty()) {
    return x.digits.empty();
  }
  if (int n = compare_numbers(x.digits, y.digits)) {
    return n < 0;
  }
  if (x.rest != y.rest) {
    return x.rest < y.rest;
  }
  return a < b;
}

void add_warning(std::vector<design_warning> &list, long &count, std::size_t limit, long line,
                 std::string text) {
  ++count;
  if (list.size() < limit) {
    list.push_back(design_warning{line, std::move(text)});
  }
}

bool plan_design(kicad_design &d, design_notes &notes, design_fault *fault) {
  add_library_parts(d);
  bool typed =
      std::any_of(d.pins.begin(), d.pins.end(), [](const design_pin &q) { return q.type != TYPE_NONE; });
  if (!typed) {
    *fault =
        design_fault{0, d.board ? "no pad has a pin type (a board of KiCad 5 or earlier, or one not updated "
                                  "from its schematic): update it from the schematic in KiCad 6 or later "
                                  "and save it, or export the schematic's netlist and import that"
                                : "no pin has a type: export the netlist with KiCad 5 or later, in its "
                                  "KiCad format"};
    return false;
  }
  sort_parts(d);
  sort_pins(d, notes);
  choose_chips(d, notes);
  bool left_out = std::any_of(d.parts.begin(), d.parts.end(), [](const design_part &p) { return p.chip; });
  if (d.chips.empty() && left_out) {
    *fault = design_fault{0, "no chip that a structure file can hold: every chip's reference is longer than "
                             "a system number's 4 characters or no name that connections can name (a "
                             "letter, then letters and digits); renumber the chips in the design and export "
                             "again"};
    return false;
  }
  if (d.chips.empty()) {
    *fault =
        design_fault{0, "no chip: no part has an input, output, bidirectional, tri-state, open collector, "
                        "open emitter or power output pin; give the chips' pins their types in the "
                        "symbols and export again, or write the structure file by hand"};
    return false;
  }
  plan_labels(d);
  return true;
}

} // namespace sigtable::design
