// Builds the board from the structure file in one walk: chips and pins by index, each pin's items, and
// the nets they join. Scanning the items is left to netitems.cpp, looking numbers up to netkeys.cpp.
#include "board/nets.h"

#include "board/netitems.h"
#include "board/netkeys.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace sigtable::board {

using namespace sigtable::reader;
using namespace sigtable::structure;

namespace {

// The points and labels that the items name, each once, as nodes after the pins.
struct leaf_table {
  std::vector<std::uint32_t> slots; // a leaf's index + 1; 0 for an empty slot
  std::vector<const char *> text;
  std::vector<std::uint32_t> lengths;
  std::vector<std::uint64_t> hash;
};

void grow_leaves(leaf_table &t) {
  t.slots.assign(t.slots.empty() ? 1024 : 2 * t.slots.size(), 0);
  const std::size_t mask = t.slots.size() - 1;
  for (std::size_t l = 0; l < t.text.size(); ++l) {
    std::size_t h = t.hash[l] & mask;
    while (t.slots[h] != 0) {
      h = (h + 1) & mask;
    }
    t.slots[h] = static_cast<std::uint32_t>(l + 1);
  }
}

// The leaf of the LENGTH bytes at TEXT, made when it is new.
std::uint32_t find_leaf(leaf_table &t, const char *text, std::size_t length) {
  if (2 * (t.text.size() + 1) > t.slots.size()) {
    grow_leaves(t);
  }
  std::uint64_t hash = hash_text(text, length);
  const std::size_t mask = t.slots.size() - 1;
  std::size_t h = hash & mask;
  for (; t.slots[h] != 0; h = (h + 1) & mask) {
    std::uint32_t l = t.slots[h] - 1;
    if (t.hash[l] == hash && t.lengths[l] == length && std::memcmp(t.text[l], text, length) == 0) {
      return l;
    }
  }
  t.slots[h] = static_cast<std::uint32_t>(t.text.size() + 1);
  t.text.push_back(text);
  t.lengths.push_back(static_cast<std::uint32_t>(length));
  t.hash.push_back(hash);
  return static_cast<std::uint32_t>(t.text.size() - 1);
}

// The pins and leaves wired together so far, as sets with a root each. A node's parent is never after
// it, so that a set's root is its first pin and the nets can be numbered in one pass down the pins.
struct wiring {
  huge_vector<std::uint32_t> parent;
};

std::uint32_t find_root(wiring &w, std::uint32_t x) {
  while (w.parent[x] != x) {
    w.parent[x] = w.parent[w.parent[x]];
    x = w.parent[x];
  }
  return x;
}

void join_nodes(wiring &w, std::uint32_t a, std::uint32_t b) {
  a = find_root(w, a);
  b = find_root(w, b);
  if (a != b) {
    w.parent[std::max(a, b)] = std::min(a, b);
  }
}

// What the items of the pins name, kept while the pins are read, to be joined once all are known.
struct item_namings {
  leaf_table leaves;
  recent_chips last;
  huge_vector<std::uint32_t> leaf_pin; // a pin that names a point or label, and the leaf it names
  huge_vector<std::uint32_t> leaf_of;
  // Of each item that names a chip, in the order of the items, the chip and the key of the pin number;
  // until they are joined, the board's link_start holds how many of them each pin has.
  huge_vector<std::uint32_t> named_chip;
  huge_vector<std::uint32_t> named_pin_number;
};

// The chips in file order, with their lookup.
void list_chips(board_record &b, const structure_file &s) {
  b.file = &s;
  b.chips = {s.chips.data(), s.chips.size()};
  // Every index and the end mark fit in 32 bits.
  if (b.chips.size() >= NOWHERE_ON_BOARD || s.pins.size() >= NOWHERE_ON_BOARD) {
    throw std::bad_alloc();
  }
  fill_chips(b);
}

// Notes what the items of pin I name; gives back how many of them name a chip.
std::uint32_t name_items(const board_record &b, std::uint32_t i, item_namings &n) {
  std::uint32_t chips = 0;
  const std::string_view field = field_text(b, b.pins[i]->connections);
  std::size_t position = 0;
  item_span span{};
  while (next_connection_item(field.data(), field.size(), &position, &span)) {
    item_name name{};
    classify_name(b, field.data(), span, n.last, &name);
    if (name.kind == ITEM_NO_PIN) {
      ++chips;
      n.named_chip.push_back(name.chip);
      n.named_pin_number.push_back(name.number);
    } else if (name.kind == ITEM_POINT || name.kind == ITEM_LABEL) {
      n.leaf_pin.push_back(i);
      n.leaf_of.push_back(find_leaf(n.leaves, field.data() + span.start, span.length));
    }
  }
  return chips;
}

// The first MOST bytes of TEXT, as one number.
std::uint64_t pack_field(std::string_view text, std::size_t most) {
  std::uint64_t k = 0;
  for (std::size_t i = 0; i < most && i < text.size(); ++i) {
    k |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return k;
}

// The signature's bytes without the blanks around it, as one number; 0 when it holds only blanks.
std::uint64_t pack_signature(std::string_view field) {
  const char *text = field.data();
  std::size_t length = field.size();
  trim_blanks(text, length);
  return pack_text(text, length);
}

// Notes pin Q, of chip C, as pin I: its chip, number, signature and mode, and what its items name.
void note_pin(board_record &b, const pin *q, std::uint32_t c, std::uint32_t i, item_namings &n) {
  b.chip_of[i] = c;
  b.pin_number_keys[i] = static_cast<std::uint32_t>(pack_field(field_text(b, q->number), 4));
  b.pin_signatures[i] = pack_signature(field_text(b, q->signature));
  b.pin_modes[i] = capital(static_cast<char>(q->mode));
  b.link_start[i + 1] = name_items(b, i, n);
}

// Resizes the per-pin vectors to MOST pins, keeping the pins noted so far.
void size_pins(board_record &b, std::size_t most) {
  b.chip_of.resize(most);
  b.pin_number_keys.resize(most);
  b.pin_signatures.resize(most);
  b.pin_modes.resize(most);
  b.link_start.resize(most + 1);
}

// The pins in file order, the line of each chip, and of each pin what note_pin notes: in one walk down
// the records, each looked at once.
void list_pins(board_record &b, item_namings &n) {
  const std::size_t most = b.file->pins.size();
  b.pins = {b.file->pins.data(), most};
  size_pins(b, most);
  b.link_start[0] = 0;
  // Most pins name one pin or one label.
  n.named_chip.reserve(most);
  n.named_pin_number.reserve(most);
  n.leaf_pin.reserve(most);
  n.leaf_of.reserve(most);
  long line = 1;
  b.chip_line.reserve(b.chips.size());
  b.first_pin.reserve(b.chips.size() + 1);
  std::uint32_t count = 0;
  for (std::size_t c = 0; c < b.chips.size(); ++c) {
    b.chip_line.push_back(line);
    b.first_pin.push_back(count);
    const std::uint32_t before = count;
    n.last.own = static_cast<std::uint32_t>(c);
    const chip &this_chip = *b.chips[c];
    for (const pin *q = pins_begin(*b.file, this_chip); q != pins_end(*b.file, this_chip); ++q) {
      note_pin(b, q, static_cast<std::uint32_t>(c), count, n);
      ++count;
    }
    // The next chip's system number stands on the line of this chip's '$'.
    line += CHIP_LINES + PIN_LINES * static_cast<long>(count - before);
  }
  b.first_pin.push_back(count);
}

// Joins every pin to what its items name, and keeps the pins named; gives back the pins that name a
// point or a label, once for each such item.
huge_vector<std::uint32_t> wire_pins(board_record &b, item_namings &n, wiring &w) {
  const std::size_t pins = b.pins.size();
  const std::size_t nodes = pins + n.leaves.text.size();
  w.parent.assign(nodes, 0U);
  for (std::size_t i = 0; i < nodes; ++i) {
    w.parent[i] = static_cast<std::uint32_t>(i);
  }
  for (std::size_t k = 0; k < n.leaf_pin.size(); ++k) {
    join_nodes(w, n.leaf_pin[k], static_cast<std::uint32_t>(pins + n.leaf_of[k]));
  }
  b.names_missing_pin.assign(pins, false);
  // The links are written over the chips that the items named, in the same vector: each chip is read
  // before its place is written.
  b.links = std::move(n.named_chip);
  std::size_t k = 0;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < pins; ++i) {
    for (std::uint32_t items = b.link_start[i + 1]; items > 0; --items, ++k) {
      std::uint32_t target = find_pin_by_number(b, b.links[k], n.named_pin_number[k]);
      if (target == NOWHERE_ON_BOARD) {
        b.names_missing_pin[i] = true;
        continue;
      }
      b.links[kept++] = target;
      join_nodes(w, i, target);
    }
    b.link_start[i + 1] = kept;
  }
  b.links.resize(kept);
  // The pin numbers named are no longer needed; their memory, as large as the pins and touched
  // already, is reused for the nets' pins, so that no fresh pages are faulted in for them.
  b.net_pins = std::move(n.named_pin_number);
  return std::move(n.leaf_pin);
}

// Numbers the nets in the order of their first pins and lists each net's pins in file order. A pin's
// parent stands before it and is numbered already, in the same array: one look each, and no root sought.
// The nets of LEAF_PINS, the pins that name a point or a label, are marked so.
void list_nets(board_record &b, wiring &w, const huge_vector<std::uint32_t> &leaf_pins) {
  const std::size_t pins = b.pins.size();
  b.net_of = std::move(w.parent);
  std::uint32_t nets = 0;
  for (std::uint32_t i = 0; i < pins; ++i) {
    const std::uint32_t up = b.net_of[i];
    b.net_of[i] = up == i ? nets++ : b.net_of[up];
  }
  b.net_of.resize(pins);
  // Net K's pins are counted at K + 2, so that after the running sums net K's next free place is at
  // K + 1, and once its pins are placed, its end is there.
  b.net_start.assign(static_cast<std::size_t>(nets) + 2, 0U);
  b.net_names_leaf.assign(nets, false);
  for (std::size_t i = 0; i < pins; ++i) {
    ++b.net_start[b.net_of[i] + 2];
  }
  for (std::uint32_t i : leaf_pins) {
    b.net_names_leaf[b.net_of[i]] = true;
  }
  for (std::size_t k = 1; k < b.net_start.size(); ++k) {
    b.net_start[k] += b.net_start[k - 1];
  }
  b.net_pins.assign(pins, 0U);
  for (std::uint32_t i = 0; i < pins; ++i) {
    b.net_pins[b.net_start[b.net_of[i] + 1]++] = i;
  }
  b.net_start.pop_back();
}

} // namespace

board_record make_board(const structure_file &model) {
  board_record b;
  list_chips(b, model);
  wiring w;
  huge_vector<std::uint32_t> leaf_pins;
  {
    item_namings n;
    list_pins(b, n);
    fill_pins(b);
    leaf_pins = wire_pins(b, n, w);
  }
  list_nets(b, w, leaf_pins);
  return b;
}

} // namespace sigtable::board
