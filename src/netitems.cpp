#include "netitems.h"

#include "netkeys.h"

#include <array>
#include <cstring>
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
    classes[static_cast<std::size_t>(c)] = static_cast<unsigned char>(k);
  }
  return classes;
}

constexpr std::array<unsigned char, 256> CHAR_CLASSES = makeclasses();

unsigned classof(char c) {
  return CHAR_CLASSES[static_cast<unsigned char>(c)];
}

// What the LEN bytes at TEXT name, and for a pin which one.
connitem classifyitem(const board &b, const char *text, std::size_t len) {
  lastchip last;
  itemname name = classifyname(b, text, len, last);
  connitem item{text, len, name.kind, NOWHERE_ON_BOARD};
  if (name.kind == ITEM_NOPIN) {
    item.target = findnumber(b, name.chip, name.number);
    item.kind = item.target != NOWHERE_ON_BOARD ? ITEM_PIN : ITEM_NOPIN;
  }
  return item;
}

} // namespace

// The next item of the N bytes of FIELD from *POS on, as [*START, *START + *LEN); false after the last.
bool nextitem(const char *field, std::size_t n, std::size_t *pos, std::size_t *start, std::size_t *len) {
  std::size_t i = *pos;
  while (i < n && (classof(field[i]) & (CHAR_SEPARATOR | CHAR_REMARK)) != 0) {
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
  while (i < n && (classof(field[i]) & (CHAR_SEPARATOR | CHAR_REMARK)) == 0) {
    ++i;
  }
  *len = i - *start;
  *pos = i;
  return true;
}

itemname classifyname(const board &b, const char *text, std::size_t len, lastchip &last) {
  itemname name{ITEM_NOTHING, NOWHERE_ON_BOARD, 0};
  // In one look at each byte: where the one dot stands, and whether all others fit a name or a label.
  std::size_t dot = len;
  std::size_t dots = 0;
  unsigned seen = 0;
  unsigned every = ~0U;
  for (std::size_t i = 0; i < len; ++i) {
    unsigned k = classof(text[i]);
    seen |= k;
    every &= k;
    bool isdot = (k & CHAR_DOT) != 0;
    dots += isdot ? 1 : 0;
    dot = isdot ? i : dot;
  }
  bool namebytes = dots == 1 && (every & CHAR_NAME) != 0;
  bool labelbytes = (every & CHAR_LABEL) != 0;
  if (dots == 0) {
    bool nc = (len == 2 && std::memcmp(text, "NC", 2) == 0) || (len == 3 && std::memcmp(text, "N/C", 3) == 0);
    name.kind = labelbytes && (seen & CHAR_CAPITAL) != 0 && !nc ? ITEM_LABEL : ITEM_NOTHING;
    return name;
  }
  if (!namebytes || dot == 0 || dot + 1 == len || (classof(text[0]) & CHAR_LETTER) == 0) {
    return name;
  }
  std::uint64_t key = numberkey(text, dot);
  if (key != last.key) {
    last.key = key;
    last.chip = key != 0 ? findchipkey(b, key) : NOWHERE_ON_BOARD;
  }
  name.chip = last.chip;
  name.kind = name.chip != NOWHERE_ON_BOARD ? ITEM_NOPIN : ITEM_POINT;
  name.number = static_cast<std::uint32_t>(numberkey(text + dot + 1, len - dot - 1));
  return name;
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
