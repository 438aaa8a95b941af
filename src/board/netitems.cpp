// Scans a connections field into its items and tells what each names as far as the chips tell. Joining
// them into nets is left to nets.
#include "board/netitems.h"

#include "board/netkeys.h"
#include "board/nets.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What each byte may be in an item, looked up once per byte.
constexpr unsigned CHAR_SEPARATOR = 1U; // ends an item
constexpr unsigned CHAR_REMARK = 2U;    // begins a remark, which ends an item
constexpr unsigned CHAR_LETTER = 4U;    // may begin a NAME
constexpr unsigned CHAR_NAME = 8U;      // may stand in NAME.PIN: a letter, a digit or the dot
constexpr unsigned CHAR_LABEL = 16U;    // may stand in a label
constexpr unsigned CHAR_CAPITAL = 32U;  // a label holds one at least
constexpr unsigned CHAR_DOT = 64U;      // parts NAME from PIN
constexpr unsigned CHAR_END = 128U;     // the field's terminator, after which nothing counts

constexpr std::array<unsigned char, 256> makeclasses() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    unsigned k = 0;
    bool capital = c >= 'A' && c <= 'Z';
    bool letter = capital || (c >= 'a' && c <= 'z');
    bool digit = c >= '0' && c <= '9';
    bool sign = c == '/' || c == '_' || c == '-' || c == '+' || c == '~' || c == '#';
    k |= c == ' ' || c == '\t' || c == ',' || c == ';' ? CHAR_SEPARATOR : 0U;
    k |= c == '(' ? CHAR_REMARK : 0U;
    k |= letter ? CHAR_LETTER : 0U;
    k |= letter || digit || c == '.' ? CHAR_NAME : 0U;
    k |= capital || digit || sign ? CHAR_LABEL : 0U;
    k |= capital ? CHAR_CAPITAL : 0U;
    k |= c == '.' ? CHAR_DOT : 0U;
    k |= c == '\0' ? CHAR_END : 0U;
    classes[static_cast<std::size_t>(c)] = static_cast<unsigned char>(k);
  }
  return classes;
}

constexpr std::array<unsigned char, 256> CHAR_CLASSES = makeclasses();

unsigned classof(char c) {
  return CHAR_CLASSES[static_cast<unsigned char>(c)];
}

// What the LEN bytes at TEXT name, and for a pin which one.
connitem classifyitem(const board &b, const char *field, const itemspan &span) {
  lastchip last;
  itemname name{};
  classifyname(b, field, span, last, &name);
  connitem item{field + span.start, span.len, name.kind, NOWHERE_ON_BOARD};
  if (name.kind == ITEM_NOPIN) {
    item.target = findnumber(b, name.chip, name.number);
    item.kind = item.target != NOWHERE_ON_BOARD ? ITEM_PIN : ITEM_NOPIN;
  }
  return item;
}

// The first chip of the system number KEY, from LAST when it is one of the chips found last.
std::uint32_t recentchip(const board &b, std::uint64_t key, lastchip &last) {
  for (std::size_t i = 0; i < RECENT_CHIPS; ++i) {
    if (last.key[i] == key) {
      return last.chip[i];
    }
  }
  const std::uint32_t chip = findchipnear(b, key, last.own);
  last.key[last.next] = key;
  last.chip[last.next] = chip;
  last.next = (last.next + 1) % RECENT_CHIPS;
  return chip;
}

} // namespace

bool nextitem(const char *field, std::size_t n, std::size_t *pos, itemspan *item) {
  std::size_t i = *pos;
  unsigned k = 0;
  while (i < n && ((k = classof(field[i])) & (CHAR_SEPARATOR | CHAR_REMARK)) != 0) {
    ++i;
    if ((k & CHAR_REMARK) != 0) {
      while (i < n && field[i] != ')' && field[i] != '\0') {
        ++i;
      }
      i += i < n && field[i] == ')' ? 1 : 0;
    }
  }
  if (i == n || field[i] == '\0') {
    *pos = i;
    return false;
  }
  // In one look at each byte: where the item ends, where its dots stand, and what all its bytes fit.
  // Tallied in locals: through ITEM, every byte read could be the item itself, and each would be stored.
  const std::size_t start = i;
  unsigned seen = 0;
  unsigned every = ~0U;
  std::size_t dots = 0;
  std::size_t dot = 0;
  for (; i < n && ((k = classof(field[i])) & (CHAR_SEPARATOR | CHAR_REMARK | CHAR_END)) == 0; ++i) {
    seen |= k;
    every &= k;
    bool isdot = (k & CHAR_DOT) != 0;
    dots += isdot ? 1 : 0;
    dot = isdot ? i : dot;
  }
  *item = itemspan{start, i - start, seen, every, dots, dot};
  *pos = i;
  return true;
}

void classifyname(const board &b, const char *field, const itemspan &span, lastchip &last, itemname *name) {
  *name = itemname{ITEM_NOTHING, NOWHERE_ON_BOARD, 0};
  const char *text = field + span.start;
  const std::size_t len = span.len;
  const std::size_t dot = span.dot - span.start;
  const unsigned seen = span.seen;
  const std::size_t dots = span.dots;
  bool namebytes = dots == 1 && (span.every & CHAR_NAME) != 0;
  bool labelbytes = (span.every & CHAR_LABEL) != 0;
  if (dots == 0) {
    bool nc = (len == 2 && std::memcmp(text, "NC", 2) == 0) || (len == 3 && std::memcmp(text, "N/C", 3) == 0);
    name->kind = labelbytes && (seen & CHAR_CAPITAL) != 0 && !nc ? ITEM_LABEL : ITEM_NOTHING;
    return;
  }
  if (!namebytes || dot == 0 || dot + 1 == len || (classof(text[0]) & CHAR_LETTER) == 0) {
    return;
  }
  name->chip = recentchip(b, numberkey(text, dot), last);
  name->kind = name->chip != NOWHERE_ON_BOARD ? ITEM_NOPIN : ITEM_POINT;
  name->number = static_cast<std::uint32_t>(numberkey(text + dot + 1, len - dot - 1));
}

void readitems(const board &b, std::uint32_t index, std::vector<connitem> &items) {
  items.clear();
  const std::string_view field = fieldtext(b, b.pins[index]->pconn);
  std::size_t pos = 0;
  itemspan span{};
  while (nextitem(field.data(), field.size(), &pos, &span)) {
    items.push_back(classifyitem(b, field.data(), span));
  }
}

namespace {

// The first label among the items of pin INDEX, or none (empty).
std::string firstlabel(const board &b, std::uint32_t index, std::vector<connitem> &items) {
  readitems(b, index, items);
  for (const connitem &item : items) {
    if (item.kind == ITEM_LABEL) {
      return {item.text, item.len};
    }
  }
  return {};
}

} // namespace

std::string netlabelof(const board &b, std::uint32_t index) {
  std::vector<connitem> items;
  std::string label = firstlabel(b, index, items);
  const std::uint32_t net = b.netof[index];
  for (std::uint32_t k = b.netstart[net]; label.empty() && k < b.netstart[net + 1]; ++k) {
    label = b.netpins[k] == index ? label : firstlabel(b, b.netpins[k], items);
  }
  return label;
}
