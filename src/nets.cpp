#include "nets.h"

#include <array>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The mask of a slot's low half.
constexpr std::uint64_t LOW_HALF = 0xFFFFFFFFU;

// The lines of a chip's four fields, and of a pin's five.
constexpr long CHIP_LINES = 4;
constexpr long PIN_LINES = 5;

// Spreads keys that differ in a few bits over the whole of a table.
std::uint64_t mixkey(std::uint64_t k) {
  k ^= k >> 30U;
  k *= 0xBF58476D1CE4E5B9U;
  k ^= k >> 27U;
  k *= 0x94D049BB133111EBU;
  k ^= k >> 31U;
  return k;
}

// A power of two with room for N keys at half load.
std::size_t tablesize(std::size_t n) {
  std::size_t size = 16;
  while (size < 2 * n) {
    size *= 2;
  }
  return size;
}

template <std::size_t N> std::size_t fieldlength(const std::array<char, N> &field) {
  return strnlen(field.data(), N);
}

// Up to eight bytes, none of them zero, as one number: distinct texts give distinct numbers, and only
// the empty text gives zero.
std::uint64_t packtext(const char *text, std::size_t len) {
  std::uint64_t k = 0;
  for (std::size_t i = 0; i < len; ++i) {
    k |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return k;
}

// A system or pin number of up to four bytes as its key; zero when it cannot be one.
std::uint64_t numberkey(const char *text, std::size_t len) {
  return len <= 4 ? packtext(text, len) : 0;
}

bool isletter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isdecimal(char c) {
  return c >= '0' && c <= '9';
}

bool isnamechar(char c) {
  return isletter(c) || isdecimal(c);
}

bool isseparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';';
}

bool islabelchar(char c) {
  return (c >= 'A' && c <= 'Z') || isdecimal(c) || std::strchr("/_-+~#", c) != nullptr;
}

// Fills the lookup of system numbers and pin numbers; the first chip or pin of a number wins.
void fillnumbers(board &b) {
  b.chipkeys.assign(tablesize(b.chips.size()), 0);
  std::size_t mask = b.chipkeys.size() - 1;
  for (std::size_t c = 0; c < b.chips.size(); ++c) {
    const chip *k = b.chips[c];
    std::uint64_t key = numberkey(k->cnumsys.data(), fieldlength(k->cnumsys));
    std::size_t h = mixkey(key) & mask;
    while (key != 0 && b.chipkeys[h] != 0 && (b.chipkeys[h] & LOW_HALF) != key) {
      h = (h + 1) & mask;
    }
    if (key != 0 && b.chipkeys[h] == 0) {
      b.chipkeys[h] = static_cast<std::uint64_t>(c) << 32U | key;
    }
  }
  b.pinkeys.assign(tablesize(b.pins.size()), 0);
  b.pinat.assign(b.pinkeys.size(), NOWHERE_ON_BOARD);
  mask = b.pinkeys.size() - 1;
  for (std::size_t i = 0; i < b.pins.size(); ++i) {
    const pin *q = b.pins[i];
    std::uint64_t num = numberkey(q->pnum.data(), fieldlength(q->pnum));
    std::uint64_t key = static_cast<std::uint64_t>(b.chipof[i]) << 32U | num;
    std::size_t h = mixkey(key) & mask;
    while (num != 0 && b.pinkeys[h] != 0 && b.pinkeys[h] != key) {
      h = (h + 1) & mask;
    }
    if (num != 0 && b.pinkeys[h] == 0) {
      b.pinkeys[h] = key;
      b.pinat[h] = static_cast<std::uint32_t>(i);
    }
  }
}

// The next item of the N bytes of FIELD from *POS on, as [*START, *START + *LEN); false after the last.
bool nextitem(const char *field, std::size_t n, std::size_t *pos, std::size_t *start, std::size_t *len) {
  std::size_t i = *pos;
  while (i < n && (isseparator(field[i]) || field[i] == '(')) {
    if (field[i] == '(') {
      const auto *close = static_cast<const char *>(std::memchr(field + i, ')', n - i));
      i = close != nullptr ? static_cast<std::size_t>(close - field) + 1 : n;
    } else {
      ++i;
    }
  }
  if (i == n) {
    *pos = n;
    return false;
  }
  *start = i;
  while (i < n && !isseparator(field[i]) && field[i] != '(') {
    ++i;
  }
  *len = i - *start;
  *pos = i;
  return true;
}

bool islabel(const char *text, std::size_t len) {
  bool capital = false;
  for (std::size_t i = 0; i < len; ++i) {
    if (!islabelchar(text[i])) {
      return false;
    }
    capital = capital || isletter(text[i]);
  }
  bool nc = (len == 2 && std::memcmp(text, "NC", 2) == 0) || (len == 3 && std::memcmp(text, "N/C", 3) == 0);
  return capital && !nc;
}

// What the LEN bytes at TEXT name, and for a pin which one.
connitem classifyitem(const board &b, const char *text, std::size_t len) {
  connitem item{text, len, ITEM_NOTHING, NOWHERE_ON_BOARD};
  const auto *dot = static_cast<const char *>(std::memchr(text, '.', len));
  if (dot == nullptr) {
    item.kind = islabel(text, len) ? ITEM_LABEL : ITEM_NOTHING;
    return item;
  }
  auto namelen = static_cast<std::size_t>(dot - text);
  const char *number = dot + 1;
  std::size_t numberlen = len - namelen - 1;
  if (namelen == 0 || !isletter(text[0]) || numberlen == 0) {
    return item;
  }
  for (std::size_t i = 0; i < len; ++i) {
    if (i != namelen && !isnamechar(text[i])) {
      return item;
    }
  }
  std::uint32_t c = findchip(b, text, namelen);
  if (c == NOWHERE_ON_BOARD) {
    item.kind = ITEM_POINT;
    return item;
  }
  item.target = findpinof(b, c, number, numberlen);
  item.kind = item.target != NOWHERE_ON_BOARD ? ITEM_PIN : ITEM_NOPIN;
  return item;
}

// The points and labels that the items name, each once, as nodes after the pins.
struct leaftable {
  std::vector<std::uint32_t> slots; // a leaf's index + 1; 0 for an empty slot
  std::vector<const char *> text;
  std::vector<std::uint32_t> len;
  std::vector<std::uint64_t> hash;
};

std::uint64_t hashtext(const char *text, std::size_t len) {
  std::uint64_t h = 0xCBF29CE484222325U;
  for (std::size_t i = 0; i < len; ++i) {
    h = (h ^ static_cast<unsigned char>(text[i])) * 0x100000001B3U;
  }
  return mixkey(h);
}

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

// The pins and leaves wired together so far, as sets with a root each.
struct wiring {
  std::vector<std::uint32_t> parent;
  std::vector<std::uint32_t> size;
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
  if (a == b) {
    return;
  }
  if (w.size[a] < w.size[b]) {
    std::swap(a, b);
  }
  w.parent[b] = a;
  w.size[a] += w.size[b];
}

std::uint32_t addnode(wiring &w) {
  auto node = static_cast<std::uint32_t>(w.parent.size());
  w.parent.push_back(node);
  w.size.push_back(1);
  return node;
}

// The chips and pins in file order, and the line of each chip.
void listpins(board &b, const chip *p) {
  std::size_t chips = 0;
  std::size_t pins = 0;
  for (const chip *c = p; c != nullptr; c = c->nextchip) {
    ++chips;
    for (const pin *q = c->firstpin; q != nullptr; q = q->nextpin) {
      ++pins;
    }
  }
  // Every index and the end mark fit in 32 bits.
  if (pins >= NOWHERE_ON_BOARD || chips >= NOWHERE_ON_BOARD) {
    throw std::bad_alloc();
  }
  b.chips.reserve(chips);
  b.chipline.reserve(chips);
  b.firstpin.reserve(chips + 1);
  b.pins.reserve(pins);
  b.chipof.reserve(pins);
  long line = 1;
  for (const chip *c = p; c != nullptr; c = c->nextchip) {
    auto index = static_cast<std::uint32_t>(b.chips.size());
    b.chips.push_back(c);
    b.chipline.push_back(line);
    b.firstpin.push_back(static_cast<std::uint32_t>(b.pins.size()));
    long count = 0;
    for (const pin *q = c->firstpin; q != nullptr; q = q->nextpin) {
      b.pins.push_back(q);
      b.chipof.push_back(index);
      ++count;
    }
    // The next chip's system number stands on the line of this chip's '$'.
    line += CHIP_LINES + PIN_LINES * count;
  }
  b.firstpin.push_back(static_cast<std::uint32_t>(b.pins.size()));
}

// Joins every pin to what its items name, and keeps the pins named; gives back, of each pin, whether
// it names a point or a label.
std::vector<bool> wirepins(board &b, wiring &w) {
  const std::size_t pins = b.pins.size();
  w.parent.resize(pins);
  w.size.assign(pins, 1);
  for (std::size_t i = 0; i < pins; ++i) {
    w.parent[i] = static_cast<std::uint32_t>(i);
  }
  leaftable leaves;
  std::vector<std::uint32_t> leafnode;
  std::vector<bool> namesleaf(pins, false);
  b.namesnopin.assign(pins, false);
  b.linkstart.reserve(pins + 1);
  for (std::size_t i = 0; i < pins; ++i) {
    b.linkstart.push_back(static_cast<std::uint32_t>(b.links.size()));
    const auto &field = b.pins[i]->pconn;
    std::size_t n = fieldlength(field);
    std::size_t pos = 0;
    std::size_t start = 0;
    std::size_t len = 0;
    while (nextitem(field.data(), n, &pos, &start, &len)) {
      connitem item = classifyitem(b, field.data() + start, len);
      auto self = static_cast<std::uint32_t>(i);
      if (item.kind == ITEM_PIN) {
        b.links.push_back(item.target);
        joinnodes(w, self, item.target);
      } else if (item.kind == ITEM_NOPIN) {
        b.namesnopin[i] = true;
      } else if (item.kind == ITEM_POINT || item.kind == ITEM_LABEL) {
        std::uint32_t l = findleaf(leaves, item.text, item.len);
        if (l == leafnode.size()) {
          leafnode.push_back(addnode(w));
        }
        joinnodes(w, self, leafnode[l]);
        namesleaf[i] = true;
      }
    }
  }
  b.linkstart.push_back(static_cast<std::uint32_t>(b.links.size()));
  return namesleaf;
}

// Numbers the nets in the order of their first pins and lists each net's pins in file order.
void listnets(board &b, wiring &w, const std::vector<bool> &namesleaf) {
  const std::size_t pins = b.pins.size();
  std::vector<std::uint32_t> netofroot(w.parent.size(), NOWHERE_ON_BOARD);
  b.netof.resize(pins);
  std::uint32_t nets = 0;
  for (std::size_t i = 0; i < pins; ++i) {
    std::uint32_t root = findroot(w, static_cast<std::uint32_t>(i));
    if (netofroot[root] == NOWHERE_ON_BOARD) {
      netofroot[root] = nets++;
    }
    b.netof[i] = netofroot[root];
  }
  b.netstart.assign(static_cast<std::size_t>(nets) + 1, 0);
  b.netleaves.assign(nets, false);
  for (std::size_t i = 0; i < pins; ++i) {
    ++b.netstart[b.netof[i] + 1];
    if (namesleaf[i]) {
      b.netleaves[b.netof[i]] = true;
    }
  }
  for (std::size_t k = 0; k < nets; ++k) {
    b.netstart[k + 1] += b.netstart[k];
  }
  b.netpins.resize(pins);
  std::vector<std::uint32_t> next(b.netstart.begin(), b.netstart.end() - 1);
  for (std::size_t i = 0; i < pins; ++i) {
    b.netpins[next[b.netof[i]]++] = static_cast<std::uint32_t>(i);
  }
}

} // namespace

std::uint32_t findchip(const board &b, const char *name, std::size_t len) {
  std::uint64_t key = numberkey(name, len);
  if (key == 0) {
    return NOWHERE_ON_BOARD;
  }
  const std::size_t mask = b.chipkeys.size() - 1;
  for (std::size_t h = mixkey(key) & mask; b.chipkeys[h] != 0; h = (h + 1) & mask) {
    if ((b.chipkeys[h] & LOW_HALF) == key) {
      return static_cast<std::uint32_t>(b.chipkeys[h] >> 32U);
    }
  }
  return NOWHERE_ON_BOARD;
}

std::uint32_t findpinof(const board &b, std::uint32_t c, const char *number, std::size_t len) {
  std::uint64_t num = numberkey(number, len);
  if (num == 0) {
    return NOWHERE_ON_BOARD;
  }
  std::uint64_t key = static_cast<std::uint64_t>(c) << 32U | num;
  const std::size_t mask = b.pinkeys.size() - 1;
  for (std::size_t h = mixkey(key) & mask; b.pinkeys[h] != 0; h = (h + 1) & mask) {
    if (b.pinkeys[h] == key) {
      return b.pinat[h];
    }
  }
  return NOWHERE_ON_BOARD;
}

board creatboard(const chip *p) {
  board b;
  listpins(b, p);
  fillnumbers(b);
  wiring w;
  std::vector<bool> namesleaf = wirepins(b, w);
  listnets(b, w, namesleaf);
  return b;
}

void readitems(const board &b, std::uint32_t index, std::vector<connitem> &items) {
  items.clear();
  const auto &field = b.pins[index]->pconn;
  std::size_t n = fieldlength(field);
  std::size_t pos = 0;
  std::size_t start = 0;
  std::size_t len = 0;
  while (nextitem(field.data(), n, &pos, &start, &len)) {
    items.push_back(classifyitem(b, field.data() + start, len));
  }
}

std::uint32_t findpin(const board &b, const char *text, std::size_t len) {
  const auto *dot = static_cast<const char *>(std::memchr(text, '.', len));
  if (dot == nullptr) {
    return NOWHERE_ON_BOARD;
  }
  auto namelen = static_cast<std::size_t>(dot - text);
  std::uint32_t c = findchip(b, text, namelen);
  return c == NOWHERE_ON_BOARD ? NOWHERE_ON_BOARD : findpinof(b, c, dot + 1, len - namelen - 1);
}

long pinline(const board &b, std::uint32_t index) {
  std::uint32_t c = b.chipof[index];
  return b.chipline[c] + CHIP_LINES + PIN_LINES * static_cast<long>(index - b.firstpin[c]);
}
