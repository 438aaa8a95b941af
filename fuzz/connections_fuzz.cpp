// Any bytes as connections fields: scanned alone into their items, and as the connections of a small
// board's pins, one line each, whose nets are built. The items and the nets are checked against a plain
// reading of the rules in board/nets.h: each item where the field has it, each named as those rules
// name it, and the pins joined exactly where their items join them.
#include "board/netitems.h"
#include "board/nets.h"
#include "fuzzcheck.h"
#include "structure/chipfile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

using namespace sigtable::structure;
using namespace sigtable::board;

namespace {

// The items of FIELD up to its first NUL byte, as the rules split them: at blanks, tabs, commas and
// semicolons, and around remarks in parentheses, which run to the next ')' or the field's end.
std::vector<std::string_view> plain_items(std::string_view field) {
  field = field.substr(0, field.find('\0'));
  std::vector<std::string_view> items;
  std::size_t i = 0;
  while (i < field.size()) {
    if (field[i] == '(') {
      const std::size_t close = field.find(')', i + 1);
      i = close == std::string_view::npos ? field.size() : close + 1;
    } else if (std::strchr(" \t,;", field[i]) != nullptr) {
      ++i;
    } else {
      const std::size_t start = i;
      while (i < field.size() && std::strchr(" \t,;(", field[i]) == nullptr) {
        ++i;
      }
      items.push_back(field.substr(start, i - start));
    }
  }
  return items;
}

bool all_of(std::string_view text, const char *bytes) {
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return c != '\0' && std::strchr(bytes, c) != nullptr; });
}

const char CAPITALS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// What ITEM names by the rules, and for a pin which one: the first chip of that system number, and
// its first pin of that number.
connection_item plain_name(const board_record &b, std::string_view item) {
  connection_item named{item.data(), item.size(), ITEM_NOTHING, NOWHERE_ON_BOARD};
  const std::size_t dots = static_cast<std::size_t>(std::count(item.begin(), item.end(), '.'));
  if (dots == 0) {
    const bool nc = item == "NC" || item == "N/C";
    const bool label = all_of(item, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/_-+~#") &&
                       item.find_first_of(CAPITALS) != std::string_view::npos;
    named.kind = label && !nc ? ITEM_LABEL : ITEM_NOTHING;
    return named;
  }
  const std::size_t dot = item.find('.');
  const std::string name_bytes = std::string(LETTERS) + "0123456789.";
  if (dots != 1 || !all_of(item, name_bytes.c_str()) || dot == 0 || dot + 1 == item.size() ||
      std::strchr(LETTERS, item[0]) == nullptr) {
    return named;
  }
  const std::string_view name = item.substr(0, dot);
  const std::string_view number = item.substr(dot + 1);
  named.kind = ITEM_POINT;
  for (std::uint32_t c = 0; c < b.chips.size(); ++c) {
    if (field_text(b, b.chips[c]->system_number) != name) {
      continue;
    }
    named.kind = ITEM_NO_PIN;
    for (std::uint32_t p = b.first_pin[c]; p < b.first_pin[c + 1]; ++p) {
      if (field_text(b, b.pins[p]->number) == number) {
        named.kind = ITEM_PIN;
        named.target = p;
        break;
      }
    }
    break;
  }
  return named;
}

// The scan of the N bytes at FIELD: each item within it, after the one before, of the bytes the
// rules make an item, with its dots and classes told right.
void check_scan(const char *field, std::size_t n) {
  const std::vector<std::string_view> plain = plain_items(std::string_view(field, n));
  std::size_t pos = 0;
  std::size_t count = 0;
  std::size_t after = 0;
  item_span span{};
  while (next_connection_item(field, n, &pos, &span)) {
    check(span.start >= after && span.length > 0 && span.start + span.length <= n,
          "an item outside its field");
    check(pos >= span.start + span.length && pos <= n, "the scan went back or past the field");
    after = span.start + span.length;
    const std::string_view text(field + span.start, span.length);
    check(count < plain.size() && plain[count] == text && plain[count].data() == text.data(),
          "an item is not where the field has it");
    const std::size_t dots = static_cast<std::size_t>(std::count(text.begin(), text.end(), '.'));
    check(span.dots == dots, "an item's dots miscounted");
    check(dots == 0 || (span.dot == span.start + text.rfind('.')), "an item's last dot misplaced");
    ++count;
  }
  check(count == plain.size(), "the scan missed an item");
}

// The pins' nets found again by joining what every pin's items name, one item at a time.
struct plain_nets {
  std::vector<std::uint32_t> parent;
  std::uint32_t root(std::uint32_t x) {
    while (parent[x] != x) {
      x = parent[x];
    }
    return x;
  }
  void join(std::uint32_t a, std::uint32_t c) { parent[root(a)] = root(c); }
};

void check_nets(const board_record &b) {
  const std::size_t pins = b.pins.size();
  plain_nets nets;
  nets.parent.resize(pins);
  std::iota(nets.parent.begin(), nets.parent.end(), 0U);
  std::map<std::string, std::uint32_t> leaves;
  std::vector<bool> leaf_pin(pins, false);
  std::vector<connection_item> items;
  for (std::uint32_t p = 0; p < pins; ++p) {
    const std::string_view field = field_text(b, b.pins[p]->connections);
    const std::vector<std::string_view> plain = plain_items(field);
    read_items(b, p, items);
    check(items.size() == plain.size(), "a field's items miscounted");
    std::vector<std::uint32_t> links;
    bool no_pin = false;
    for (std::size_t k = 0; k < items.size(); ++k) {
      const connection_item want = plain_name(b, plain[k]);
      check(items[k].text == plain[k].data() && items[k].length == plain[k].size(), "an item misplaced");
      check(items[k].kind == want.kind, "an item named as what it is not");
      check(items[k].target == want.target, "an item names another pin");
      if (want.kind == ITEM_PIN) {
        links.push_back(want.target);
        nets.join(p, want.target);
      } else if (want.kind == ITEM_POINT || want.kind == ITEM_LABEL) {
        auto found = leaves.emplace(std::string(plain[k]), p).first;
        nets.join(p, found->second);
        leaf_pin[p] = true;
      }
      no_pin = no_pin || want.kind == ITEM_NO_PIN;
    }
    check(b.link_start[p + 1] - b.link_start[p] == links.size() &&
              std::equal(links.begin(), links.end(), b.links.begin() + b.link_start[p]),
          "a pin's links are not the pins it names");
    check(b.names_missing_pin[p] == no_pin, "a missing pin told wrongly");
  }
  // The nets numbered in the order of their first pins, each net's pins in file order.
  const std::size_t count = net_count(b);
  check(b.net_pins.size() == pins && b.net_start.size() == count + 1 && b.net_start[count] == pins,
        "the nets do not hold every pin once");
  std::uint32_t next = 0;
  for (std::uint32_t p = 0; p < pins; ++p) {
    check(b.net_of[p] <= next && b.net_of[p] < count, "a net numbered out of order");
    next += b.net_of[p] == next ? 1 : 0;
    check(b.net_of[p] == b.net_of[nets.root(p)], "two pins joined that the items do not join");
  }
  check(next == count, "a net without pins");
  for (std::size_t k = 0; k < count; ++k) {
    bool leaf = false;
    for (std::uint32_t at = b.net_start[k]; at < b.net_start[k + 1]; ++at) {
      const std::uint32_t p = b.net_pins[at];
      check(b.net_of[p] == k && (at == b.net_start[k] || b.net_pins[at - 1] < p),
            "a net's pins out of place");
      check(nets.root(p) == nets.root(b.net_pins[b.net_start[k]]), "two pins left apart that the items join");
      leaf = leaf || leaf_pin[p];
    }
    check(b.net_names_leaf[k] == leaf, "a net's points and labels told wrongly");
  }
}

// A board whose pins are numbered in order, out of it, and in a chip larger than the scan of small
// ones, with a repeated system number; its Nth pin's connections are the input's Nth line.
std::string board_of(std::string_view input, std::size_t *pins) {
  struct board_chip {
    const char *number;
    std::vector<std::string> pins;
  };
  std::vector<board_chip> chips;
  std::vector<std::string> in_order;
  for (int k = 1; k <= 14; ++k) {
    in_order.push_back(std::to_string(k));
  }
  std::vector<std::string> many;
  for (int k = 70; k >= 1; --k) {
    many.push_back(std::to_string(k));
  }
  many.emplace_back("9");
  chips.push_back({"U1", in_order});
  chips.push_back({"U2", {"3", "1", "2", "A", "1", "10"}});
  chips.push_back({"J1", many});
  chips.push_back({"U1", {"15", "1"}});
  chips.push_back({"r1", {"1", "2"}});
  std::string text;
  std::size_t at = 0;
  *pins = 0;
  for (const board_chip &c : chips) {
    text += std::string(c.number) + "\nSN74LS00N\nPart\nFunction\n";
    for (const std::string &number : c.pins) {
      std::string_view line;
      if (at < input.size()) {
        std::size_t end = std::min(input.find('\n', at), input.size());
        line = input.substr(at, end - at);
        at = end + 1;
      }
      text += number + "\nName\nFunction\n";
      text += line;
      text += "\nI\n";
      ++*pins;
    }
    text += "$";
  }
  return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  check_scan(input.data(), input.size());

  // A CR, a Ctrl-Z or a NUL is the reader's to mend or to end the file at; a line of the board holds none.
  std::string lines = input;
  std::replace_if(
      lines.begin(), lines.end(), [](char c) { return c == '\r' || c == '\x1a' || c == '\0'; }, ' ');
  std::size_t pins = 0;
  const std::string text = board_of(lines, &pins);
  structure_file root;
  read_fault fault = READ_OK;
  read_notes notes;
  check(read_structure_bytes(root, text.data(), text.size(), &fault, &notes), "the board does not read");
  check(root.pins.size() == pins, "the board reads as another board");
  const board_record b = make_board(root);
  check(b.pins.size() == pins, "the board has another number of pins");
  check_nets(b);
  return 0;
}
