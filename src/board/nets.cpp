// Builds the board from the chip list in one walk: chips and pins by index, each pin's items, the nets
// they join. The items' scan is left to netitems, the lookups of numbers to netkeys.
#include "board/nets.h"

#include "board/netitems.h"
#include "board/netkeys.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The points and labels that the items name, each once, as nodes after the pins.
struct leaftable {
  std::vector<std::uint32_t> slots; // a leaf's index + 1; 0 for an empty slot
  std::vector<const char *> text;
  std::vector<std::uint32_t> len;
  std::vector<std::uint64_t> hash;
};

void growleaves(leaftable &t) {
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

// The leaf of the LEN bytes at TEXT, made when it is new.
std::uint32_t findleaf(leaftable &t, const char *text, std::size_t len) {
  if (2 * (t.text.size() + 1) > t.slots.size()) {
    growleaves(t);
  }
  std::uint64_t hash = hashtext(text, len);
  const std::size_t mask = t.slots.size() - 1;
  std::size_t h = hash & mask;
  for (; t.slots[h] != 0; h = (h + 1) & mask) {
    std::uint32_t l = t.slots[h] - 1;
    if (t.hash[l] == hash && t.len[l] == len && std::memcmp(t.text[l], text, len) == 0) {
      return l;
    }
  }
  t.slots[h] = static_cast<std::uint32_t>(t.text.size() + 1);
  t.text.push_back(text);
  t.len.push_back(static_cast<std::uint32_t>(len));
  t.hash.push_back(hash);
  return static_cast<std::uint32_t>(t.text.size() - 1);
}

// The pins and leaves wired together so far, as sets with a root each. A node's parent is never after
// it, so that a set's root is its first pin and the nets can be numbered in one pass down the pins.
struct wiring {
  bigvector<std::uint32_t> parent;
};

std::uint32_t findroot(wiring &w, std::uint32_t x) {
  while (w.parent[x] != x) {
    w.parent[x] = w.parent[w.parent[x]];
    x = w.parent[x];
  }
  return x;
}

void joinnodes(wiring &w, std::uint32_t a, std::uint32_t b) {
  a = findroot(w, a);
  b = findroot(w, b);
  if (a != b) {
    w.parent[std::max(a, b)] = std::min(a, b);
  }
}

// What the items of the pins name, kept while the pins are read, to be joined once all are known.
struct namings {
  leaftable leaves;
  lastchip last;
  bigvector<std::uint32_t> leafpin; // a pin that names a point or label, and the leaf it names
  bigvector<std::uint32_t> leafof;
  // Of each item that names a chip, in the order of the items, the chip and the key of the pin number;
  // how many of them each pin has stands in the board's linkstart until they are joined.
  bigvector<std::uint32_t> chipat;
  bigvector<std::uint32_t> chipnumber;
};

// The chips in file order, with their lookup.
void listchips(board &b, const structure &s) {
  b.file = &s;
  b.chips = {s.chips.data(), s.chips.size()};
  // Every index and the end mark fit in 32 bits.
  if (b.chips.size() >= NOWHERE_ON_BOARD || s.pins.size() >= NOWHERE_ON_BOARD) {
    throw std::bad_alloc();
  }
  fillchips(b);
}

// Notes what the items of pin I name; gives back how many of them name a chip.
std::uint32_t nameitems(const board &b, std::uint32_t i, namings &n) {
  std::uint32_t chips = 0;
  const std::string_view field = fieldtext(b, b.pins[i]->pconn);
  std::size_t pos = 0;
  itemspan span{};
  while (nextitem(field.data(), field.size(), &pos, &span)) {
    itemname name{};
    classifyname(b, field.data(), span, n.last, &name);
    if (name.kind == ITEM_NOPIN) {
      ++chips;
      n.chipat.push_back(name.chip);
      n.chipnumber.push_back(name.number);
    } else if (name.kind == ITEM_POINT || name.kind == ITEM_LABEL) {
      n.leafpin.push_back(i);
      n.leafof.push_back(findleaf(n.leaves, field.data() + span.start, span.len));
    }
  }
  return chips;
}

// A field's first MOST bytes, as one number.
std::uint64_t packfield(std::string_view text, std::size_t most) {
  std::uint64_t k = 0;
  for (std::size_t i = 0; i < most && i < text.size(); ++i) {
    k |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return k;
}

// The signature's bytes without the blanks around it, as one number; 0 when it holds only blanks.
std::uint64_t packsignature(std::string_view field) {
  const char *text = field.data();
  std::size_t len = field.size();
  trimblanks(text, len);
  return packtext(text, len);
}

// Notes pin Q, of chip C, as pin I: its chip, number, signature and mode, and what its items name.
void notepin(board &b, const pin *q, std::uint32_t c, std::uint32_t i, namings &n) {
  b.chipof[i] = c;
  b.pinnums[i] = static_cast<std::uint32_t>(packfield(fieldtext(b, q->pnum), 4));
  b.pinsigs[i] = packsignature(fieldtext(b, q->psig));
  b.pinmodes[i] = capital(static_cast<char>(q->pmode));
  b.linkstart[i + 1] = nameitems(b, i, n);
}

// Sizes the vectors of each pin to MOST pins, keeping those noted.
void sizepins(board &b, std::size_t most) {
  b.chipof.resize(most);
  b.pinnums.resize(most);
  b.pinsigs.resize(most);
  b.pinmodes.resize(most);
  b.linkstart.resize(most + 1);
}

// The pins in file order, the line of each chip, and of each pin what notepin notes: in one walk down
// the records, each looked at once.
void listpins(board &b, namings &n) {
  const std::size_t most = b.file->pins.size();
  b.pins = {b.file->pins.data(), most};
  sizepins(b, most);
  b.linkstart[0] = 0;
  // Most pins name one pin or one label.
  n.chipat.reserve(most);
  n.chipnumber.reserve(most);
  n.leafpin.reserve(most);
  n.leafof.reserve(most);
  long line = 1;
  b.chipline.reserve(b.chips.size());
  b.firstpin.reserve(b.chips.size() + 1);
  std::uint32_t count = 0;
  for (std::size_t c = 0; c < b.chips.size(); ++c) {
    b.chipline.push_back(line);
    b.firstpin.push_back(count);
    const std::uint32_t before = count;
    n.last.own = static_cast<std::uint32_t>(c);
    const chip &ch = *b.chips[c];
    for (const pin *q = pinsbegin(*b.file, ch); q != pinsend(*b.file, ch); ++q) {
      notepin(b, q, static_cast<std::uint32_t>(c), count, n);
      ++count;
    }
    // The next chip's system number stands on the line of this chip's '$'.
    line += CHIP_LINES + PIN_LINES * static_cast<long>(count - before);
  }
  b.firstpin.push_back(count);
}

// Joins every pin to what its items name, and keeps the pins named; gives back the pins that name a
// point or a label, once for each such item.
bigvector<std::uint32_t> wirepins(board &b, namings &n, wiring &w) {
  const std::size_t pins = b.pins.size();
  const std::size_t nodes = pins + n.leaves.text.size();
  w.parent.assign(nodes, 0U);
  for (std::size_t i = 0; i < nodes; ++i) {
    w.parent[i] = static_cast<std::uint32_t>(i);
  }
  for (std::size_t k = 0; k < n.leafpin.size(); ++k) {
    joinnodes(w, n.leafpin[k], static_cast<std::uint32_t>(pins + n.leafof[k]));
  }
  b.namesnopin.assign(pins, false);
  // The pins named take the place of the chips of the items that name them, which are read first.
  b.links = std::move(n.chipat);
  std::size_t k = 0;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < pins; ++i) {
    for (std::uint32_t items = b.linkstart[i + 1]; items > 0; --items, ++k) {
      std::uint32_t target = findnumber(b, b.links[k], n.chipnumber[k]);
      if (target == NOWHERE_ON_BOARD) {
        b.namesnopin[i] = true;
        continue;
      }
      b.links[kept++] = target;
      joinnodes(w, i, target);
    }
    b.linkstart[i + 1] = kept;
  }
  b.links.resize(kept);
  // The pins' numbers named are read; their room, as large as the pins and touched already, takes the
  // nets' pins, so that no fresh pages are made for them.
  b.netpins = std::move(n.chipnumber);
  return std::move(n.leafpin);
}

// Numbers the nets in the order of their first pins and lists each net's pins in file order. A pin's
// parent stands before it and is numbered already, in the same room: one look each, and no root sought.
// The nets of LEAFPINS, the pins that name a point or a label, are marked so.
void listnets(board &b, wiring &w, const bigvector<std::uint32_t> &leafpins) {
  const std::size_t pins = b.pins.size();
  b.netof = std::move(w.parent);
  std::uint32_t nets = 0;
  for (std::uint32_t i = 0; i < pins; ++i) {
    const std::uint32_t up = b.netof[i];
    b.netof[i] = up == i ? nets++ : b.netof[up];
  }
  b.netof.resize(pins);
  // Net K's pins counted at K + 2, so that after the sums net K's next place stands at K + 1, and once
  // its pins are placed, its end there.
  b.netstart.assign(static_cast<std::size_t>(nets) + 2, 0U);
  b.netleaves.assign(nets, false);
  for (std::size_t i = 0; i < pins; ++i) {
    ++b.netstart[b.netof[i] + 2];
  }
  for (std::uint32_t i : leafpins) {
    b.netleaves[b.netof[i]] = true;
  }
  for (std::size_t k = 1; k < b.netstart.size(); ++k) {
    b.netstart[k] += b.netstart[k - 1];
  }
  b.netpins.assign(pins, 0U);
  for (std::uint32_t i = 0; i < pins; ++i) {
    b.netpins[b.netstart[b.netof[i] + 1]++] = i;
  }
  b.netstart.pop_back();
}

} // namespace

board creatboard(const structure &s) {
  board b;
  listchips(b, s);
  wiring w;
  bigvector<std::uint32_t> leafpins;
  {
    namings n;
    listpins(b, n);
    fillpins(b);
    leafpins = wirepins(b, n, w);
  }
  listnets(b, w, leafpins);
  return b;
}
