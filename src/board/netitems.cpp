// Scans a connections field into its items and finds what each names among the chips. Joining them
// into nets is left to nets.cpp.
#include "board/netitems.h"

#include "board/board.h"
#include "board/netkeys.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace sigtable::board {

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

constexpr std::array<unsigned char, 256> make_item_classes() {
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

constexpr std::array<unsigned char, 256> CHAR_CLASSES = make_item_classes();

unsigned class_of(char c) {
  return CHAR_CLASSES[static_cast<unsigned char>(c)];
}

// What the item SPAN of FIELD names, and for a pin which one.
connection_item classify_item(const board_record &b, const char *field, const item_span &span) {
  recent_chips last;
  item_name name{};
  classify_name(b, field, span, last, &name);
  connection_item item{field + span.start, span.length, name.kind, NOWHERE_ON_BOARD};
  if (name.kind == ITEM_NO_PIN) {
    item.target = find_pin_by_number(b, name.chip, name.number);
    item.kind = item.target != NOWHERE_ON_BOARD ? ITEM_PIN : ITEM_NO_PIN;
  }
  return item;
}

// The first chip of the system number KEY, from LAST when it is one of the chips found last.
std::uint32_t recent_chip(const board_record &b, std::uint64_t key, recent_chips &last) {
  for (std::size_t i = 0; i < RECENT_CHIPS; ++i) {
    if (last.key[i] == key) {
      return last.chip[i];
    }
  }
  const std::uint32_t chip = find_chip_near(b, key, last.own);
  last.key[last.next] = key;
  last.chip[last.next] = chip;
  last.next = (last.next + 1) % RECENT_CHIPS;
  return chip;
}

} // namespace

bool next_connection_item(const char *field, std::size_t size, std::size_t *position, item_span *item) {
  std::size_t i = *position;
  unsigned k = 0;
  while (i < size && ((k = class_of(field[i])) & (CHAR_SEPARATOR | CHAR_REMARK)) != 0) {
    ++i;
    if ((k & CHAR_REMARK) != 0) {
      while (i < size && field[i] != ')' && field[i] != '\0') {
        ++i;
      }
      i += i < size && field[i] == ')' ? 1 : 0;
    }
  }
  if (i == size || field[i] == '\0') {
    *position = i;
    return false;
  }
  // One look at each byte finds where the item ends, where its dots stand, and what classes its bytes
  // have. Counted in locals, not in *ITEM: the compiler cannot tell that writing the field's bytes
  // never changes *ITEM, and would store every count on every byte.
  const std::size_t start = i;
  unsigned seen = 0;
  unsigned every = ~0U;
  std::size_t dots = 0;
  std::size_t dot = 0;
  for (; i < size && ((k = class_of(field[i])) & (CHAR_SEPARATOR | CHAR_REMARK | CHAR_END)) == 0; ++i) {
    seen |= k;
    every &= k;
    bool is_dot = (k & CHAR_DOT) != 0;
    dots += is_dot ? 1 : 0;
    dot = is_dot ? i : dot;
  }
  *item = item_span{start, i - start, seen, every, dots, dot};
  *position = i;
  return true;
}

void classify_name(const board_record &b, const char *field, const item_span &span, recent_chips &last,
                   item_name *name) {
  *name = item_name{ITEM_NOTHING, NOWHERE_ON_BOARD, 0};
  const char *text = field + span.start;
  const std::size_t len = span.length;
  const std::size_t dot = span.dot - span.start;
  const unsigned seen = span.seen;
  const std::size_t dots = span.dots;
  bool has_name_bytes = dots == 1 && (span.every & CHAR_NAME) != 0;
  bool has_label_bytes = (span.every & CHAR_LABEL) != 0;
  if (dots == 0) {
    bool is_no_connect =
        (len == 2 && std::memcmp(text, "NC", 2) == 0) || (len == 3 && std::memcmp(text, "N/C", 3) == 0);
    name->kind = has_label_bytes && (seen & CHAR_CAPITAL) != 0 && !is_no_connect ? ITEM_LABEL : ITEM_NOTHING;
    return;
  }
  if (!has_name_bytes || dot == 0 || dot + 1 == len || (class_of(text[0]) & CHAR_LETTER) == 0) {
    return;
  }
  name->chip = recent_chip(b, number_key(text, dot), last);
  name->kind = name->chip != NOWHERE_ON_BOARD ? ITEM_NO_PIN : ITEM_POINT;
  name->number = static_cast<std::uint32_t>(number_key(text + dot + 1, len - dot - 1));
}

void read_items(const board_record &b, std::uint32_t index, std::vector<connection_item> &items) {
  items.clear();
  const std::string_view field = field_text(b, b.pins[index]->connections);
  std::size_t position = 0;
  item_span span{};
  while (next_connection_item(field.data(), field.size(), &position, &span)) {
    items.push_back(classify_item(b, field.data(), span));
  }
}

namespace {

// The first label among the items of pin INDEX, or none (empty).
std::string first_label(const board_record &b, std::uint32_t index, std::vector<connection_item> &items) {
  read_items(b, index, items);
  for (const connection_item &item : items) {
    if (item.kind == ITEM_LABEL) {
      return {item.text, item.length};
    }
  }
  return {};
}

} // namespace

std::string net_label_of(const board_record &b, std::uint32_t index) {
  std::vector<connection_item> items;
  std::string label = first_label(b, index, items);
  const std::uint32_t net = b.net_of[index];
  for (std::uint32_t k = b.net_start[net]; label.empty() && k < b.net_start[net + 1]; ++k) {
    label = b.net_pins[k] == index ? label : first_label(b, b.net_pins[k], items);
  }
  return label;
}

} // namespace sigtable::board
