// The board's nets: what each item of a connections field names, how the pins join into nets, and
// the lines of the fields, derived from the counts, against files read by the reader.
#include "board/netitems.h"
#include "board/netkeys.h"
#include "board/nets.h"
#include "chiplists.h"
#include "fixtures.h"
#include "runbinary.h"
#include "structure/chipfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace sigtable::structure;
using namespace sigtable::board;

namespace {

// One pin's entry.
std::string pin_entry(const std::string &number, const std::string &conn,
                      const std::string &mode_and_signature = "I1") {
  return number + "\nName\nFunction\n" + conn + "\n" + mode_and_signature + "\n";
}

std::string chip_entry(const std::string &number, const std::string &pins) {
  return number + "\nMfg\nName\nFunction\n" + pins + "$";
}

// A pin as SYSTEMNUMBER.PINNUMBER#INDEX: the index tells a repeated chip's pins apart.
std::string pin_name(const board_record &b, std::uint32_t i) {
  if (i == NOWHERE_ON_BOARD) {
    return "nowhere";
  }
  return std::string(field_text(b, b.chips[b.chip_of[i]]->system_number)) + "." +
         std::string(field_text(b, b.pins[i]->number)) + "#" + std::to_string(i);
}

const char *kind_name(item_kind kind) {
  switch (kind) {
  case ITEM_NOTHING:
    return "nothing";
  case ITEM_PIN:
    return "pin";
  case ITEM_NO_PIN:
    return "nopin";
  case ITEM_POINT:
    return "point";
  case ITEM_LABEL:
    return "label";
  }
  return "?";
}

// Each item as TEXT=KIND, a pin's with its target, separated by " | ".
std::string show_items(const board_record &b, std::uint32_t index) {
  std::vector<connection_item> items;
  read_items(b, index, items);
  std::string s;
  for (const connection_item &item : items) {
    s += (s.empty() ? "" : " | ") + std::string(item.text, item.length) + "=" + kind_name(item.kind);
    if (item.kind == ITEM_PIN) {
      s += " " + pin_name(b, item.target);
    } else {
      EXPECT_EQ(item.target, NOWHERE_ON_BOARD) << s;
    }
  }
  return s;
}

// Chips U1 (pins 1, 3, A1), U2 (pins 14, 3) and U1 again (pin 3); the last pin, T.1, holds the field.
std::string item_board(const std::string &field) {
  return chip_entry("U1", pin_entry("1", "") + pin_entry("3", "") + pin_entry("A1", "")) +
         chip_entry("U2", pin_entry("14", "") + pin_entry("3", "")) + chip_entry("U1", pin_entry("3", "")) +
         chip_entry("T", pin_entry("1", field));
}

struct item_case {
  const char *field;
  const char *items;
};

const item_case ITEM_CASES[] = {
    {"", ""},
    {"U2.14", "U2.14=pin U2.14#3"},
    {"U1.3", "U1.3=pin U1.3#1"}, // the first chip U1, not the repeated one
    {"U1.A1", "U1.A1=pin U1.A1#2"},
    {"u1.3", "u1.3=point"}, // system numbers are compared byte for byte
    {"U1.03", "U1.03=nopin"},
    {"U2.15", "U2.15=nopin"},
    {"U2.12345", "U2.12345=nopin"},
    {"J1.3", "J1.3=point"},
    {"R12345.2", "R12345.2=point"},
    {"Conn1.b", "Conn1.b=point"},
    {"1U.3", "1U.3=nothing"}, // a name starts with a letter
    {"U1.", "U1.=nothing"},
    {".3", ".3=nothing"},
    {"U1.3.4", "U1.3.4=nothing"},
    {"U-1.3", "U-1.3=nothing"},
    {"U1.3x!", "U1.3x!=nothing"},
    {"GND", "GND=label"},
    {"/RESET", "/RESET=label"},
    {"+5V", "+5V=label"},
    {"A_B-C~D#1", "A_B-C~D#1=label"},
    {"U1", "U1=label"},
    {"NC", "NC=nothing"},
    {"N/C", "N/C=nothing"},
    {"NC1", "NC1=label"},
    {"gnd", "gnd=nothing"},
    {"Vcc", "Vcc=nothing"},
    {"+5", "+5=nothing"}, // no capital
    {"12", "12=nothing"},
    {"none", "none=nothing"},
    {"not connected", "not=nothing | connected=nothing"},
    {"U2.14,U1.1;GND\tJ1.3", "U2.14=pin U2.14#3 | U1.1=pin U1.1#0 | GND=label | J1.3=point"},
    {" ,; U2.14 ;, ", "U2.14=pin U2.14#3"},
    {"R1.2 (4.7k pull-up to VCC), U1.1", "R1.2=point | U1.1=pin U1.1#0"},
    {"U2.14(remark)GND", "U2.14=pin U2.14#3 | GND=label"},
    {"(U2.14) GND (unclosed U1.1 VCC", "GND=label"},
    {"(a)(b)U1.1", "U1.1=pin U1.1#0"},
    {"GND) VCC", "GND)=nothing | VCC=label"},
    {"U2.14 U2.14", "U2.14=pin U2.14#3 | U2.14=pin U2.14#3"},
};

class items : public testing::TestWithParam<item_case> {};

// A case shown by its field, never by the bytes of its record.
void PrintTo(const item_case &c, std::ostream *os) {
  *os << testing::PrintToString(c.field);
}

// A field as a test's name: its letters and digits, every run of other bytes one _; a name that an
// earlier field of CASES already gives has its place in CASES after it.
template <typename T, std::size_t N>
std::string field_name(const T (&cases)[N], const testing::TestParamInfo<T> &info) {
  auto cleaned = [](const char *field) {
    std::string name;
    for (const char *c = field; *c != '\0'; ++c) {
      if (is_digit_byte(*c) || is_letter_byte(*c)) {
        name += *c;
      } else if (name.empty() || name.back() != '_') {
        name += '_';
      }
    }
    if (name.empty()) {
      return std::string("empty");
    }
    // A name of digits alone reads as a case's place.
    return name.find_first_not_of("0123456789") == std::string::npos ? "number_" + name : name;
  };
  std::string name = cleaned(info.param.field);
  for (std::size_t k = 0; k < info.index; ++k) {
    if (cleaned(cases[k].field) == name) {
      return name + "_" + std::to_string(info.index);
    }
  }
  return name;
}

TEST_P(items, NameWhatTheRulesSay) {
  chip_list list = read_text(item_board(GetParam().field));
  board_record b = make_board(list);
  ASSERT_EQ(b.pins.size(), 7U);
  EXPECT_EQ(show_items(b, 6), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(Nets, items, testing::ValuesIn(ITEM_CASES),
                         [](const testing::TestParamInfo<item_case> &p) {
                           return field_name(ITEM_CASES, p);
                         });

// A field ends at its terminator: what the record holds after it is left from earlier use and names
// nothing, even where an item or a remark runs up to the terminator.
struct tail_case {
  const char *field;
  const char *after; // the bytes put after the field's terminator
  const char *items;
};

const tail_case TAIL_CASES[] = {
    {"U2.14", " GND U1.1", "U2.14=pin U2.14#3"},
    {"U2.14", "4", "U2.14=pin U2.14#3"},
    {"(remark", ") U1.1", ""},
    {"GND ", "(x) VCC", "GND=label"},
};

class itemtails : public testing::TestWithParam<tail_case> {};

void PrintTo(const tail_case &c, std::ostream *os) {
  *os << testing::PrintToString(c.field) << " then " << testing::PrintToString(c.after);
}

TEST_P(itemtails, NothingAfterTheTerminatorCounts) {
  chip_list list = read_text(item_board(GetParam().field));
  const chip &t = list.chips.back();
  const auto &field = list.pins[t.first_pin].connections;
  std::size_t end = field.at + field.length;
  std::memcpy(list.bytes.data() + end + 1, GetParam().after, std::strlen(GetParam().after));
  board_record b = make_board(list);
  EXPECT_EQ(show_items(b, 6), GetParam().items);
  EXPECT_EQ(b.net_start[b.net_of[6] + 1] - b.net_start[b.net_of[6]], GetParam().items[0] == 'U' ? 2U : 1U);
}

INSTANTIATE_TEST_SUITE_P(Nets, itemtails, testing::ValuesIn(TAIL_CASES),
                         [](const testing::TestParamInfo<tail_case> &p) {
                           return field_name(TAIL_CASES, p);
                         });

TEST(Nets, FindPinByNumbersAsWritten) {
  chip_list list =
      read_text(item_board("") + chip_entry("$9", pin_entry("1", "")) + chip_entry("", pin_entry("2", "")));
  board_record b = make_board(list);
  struct {
    const char *text;
    std::uint32_t pin;
  } cases[] = {{"U2.14", 3},
               {"U1.3", 1},
               {"U2.3", 4},
               {"T.1", 6},
               {"$9.1", 7},
               {"U1.4", NOWHERE_ON_BOARD},
               {"U3.1", NOWHERE_ON_BOARD},
               {"U1", NOWHERE_ON_BOARD},
               {".2", NOWHERE_ON_BOARD},
               {"U1.", NOWHERE_ON_BOARD},
               {"U2.144", NOWHERE_ON_BOARD},
               {"", NOWHERE_ON_BOARD}};
  for (const auto &c : cases) {
    EXPECT_EQ(find_pin(b, c.text, std::strlen(c.text)), c.pin) << c.text;
  }
  // Only LEN bytes count.
  EXPECT_EQ(find_pin(b, "U2.149", 5), 3U);
}

// The nets in their order, each as its pins in file order, with a + when a pin names a point or label.
std::string show_nets(const board_record &b) {
  std::string s;
  EXPECT_EQ(b.net_start.size(), b.net_names_leaf.size() + 1);
  EXPECT_EQ(b.net_start.back(), b.pins.size());
  for (std::size_t k = 0; k + 1 < b.net_start.size(); ++k) {
    s += s.empty() ? "" : " | ";
    for (std::uint32_t j = b.net_start[k]; j < b.net_start[k + 1]; ++j) {
      std::uint32_t i = b.net_pins[j];
      EXPECT_EQ(b.net_of[i], k);
      s += (j > b.net_start[k] ? " " : "") + pin_name(b, i);
    }
    s += b.net_names_leaf[k] ? " +" : "";
  }
  return s;
}

struct net_case {
  const char *name;
  std::string file;
  const char *nets;
};

const net_case NET_CASES[] = {
    {"Empty", "", ""},
    {"ChipWithoutPins", chip_entry("U1", ""), ""},
    {"AlonePins", chip_entry("U1", pin_entry("1", "") + pin_entry("2", "none NC")), "U1.1#0 | U1.2#1"},
    {"BothWays",
     chip_entry("U1", pin_entry("1", "U2.1") + pin_entry("2", "")) + chip_entry("U2", pin_entry("1", "U1.1")),
     "U1.1#0 U2.1#2 | U1.2#1"},
    {"OneWayStillJoins",
     chip_entry("U1", pin_entry("1", "") + pin_entry("2", "")) + chip_entry("U2", pin_entry("1", "U1.2")),
     "U1.1#0 | U1.2#1 U2.1#2"},
    {"ThroughALabel",
     chip_entry("U1", pin_entry("1", "GND") + pin_entry("2", "VCC")) +
         chip_entry("U2", pin_entry("1", "VCC") + pin_entry("2", "GND")),
     "U1.1#0 U2.2#3 + | U1.2#1 U2.1#2 +"},
    {"ThroughAPoint",
     chip_entry("U1", pin_entry("1", "J1.3") + pin_entry("2", "J1.03")) +
         chip_entry("U2", pin_entry("1", "J1.3")),
     "U1.1#0 U2.1#2 + | U1.2#1 +"},
    {"LabelAndPointKeptApart",
     chip_entry("U1", pin_entry("1", "J1.3") + pin_entry("2", "J1")) +
         chip_entry("U2", pin_entry("1", "gnd")),
     "U1.1#0 + | U1.2#1 + | U2.1#2"},
    {"Chain",
     chip_entry("U1", pin_entry("1", "U1.2") + pin_entry("2", "U1.3") + pin_entry("3", "CLK")) +
         chip_entry("U2", pin_entry("1", "CLK") + pin_entry("2", "")),
     "U1.1#0 U1.2#1 U1.3#2 U2.1#3 + | U2.2#4"},
    {"MissingPinJoinsNothing",
     chip_entry("U1", pin_entry("1", "U2.9") + pin_entry("2", "U2.9")) + chip_entry("U2", pin_entry("1", "")),
     "U1.1#0 | U1.2#1 | U2.1#2"},
    {"RepeatedChipNamedAsTheFirst",
     chip_entry("U1", pin_entry("1", "")) + chip_entry("U1", pin_entry("1", "")) +
         chip_entry("U2", pin_entry("1", "U1.1")),
     "U1.1#0 U2.1#2 | U1.1#1"},
    {"RepeatedPinNamedAsTheFirst",
     chip_entry("U1", pin_entry("1", "") + pin_entry("1", "")) + chip_entry("U2", pin_entry("1", "U1.1")),
     "U1.1#0 U2.1#2 | U1.1#1"},
    {"NamesItself", chip_entry("U1", pin_entry("1", "U1.1")), "U1.1#0"},
    {"FirstPinOrdersTheNets",
     chip_entry("U1", pin_entry("1", "") + pin_entry("2", "B")) +
         chip_entry("U2", pin_entry("1", "A") + pin_entry("2", "B") + pin_entry("3", "A U1.1")),
     "U1.1#0 U2.1#2 U2.3#4 + | U1.2#1 U2.2#3 +"},
};

class nets : public testing::TestWithParam<net_case> {};

void PrintTo(const net_case &c, std::ostream *os) {
  *os << c.name;
}

TEST_P(nets, JoinThePinsWiredTogether) {
  chip_list list = read_text(GetParam().file);
  board_record b = make_board(list);
  EXPECT_EQ(show_nets(b), GetParam().nets);
}

INSTANTIATE_TEST_SUITE_P(Nets, nets, testing::ValuesIn(NET_CASES),
                         [](const testing::TestParamInfo<net_case> &p) { return std::string(p.param.name); });

TEST(Nets, LinksInTheOrderOfTheItems) {
  chip_list list =
      read_text(chip_entry("U1", pin_entry("1", "U2.2 GND U1.2 U2.9 U2.2") + pin_entry("2", "")) +
                chip_entry("U2", pin_entry("1", "") + pin_entry("2", "")));
  board_record b = make_board(list);
  ASSERT_EQ(b.link_start.size(), 5U);
  EXPECT_EQ(std::vector<std::uint32_t>(b.links.begin() + b.link_start[0], b.links.begin() + b.link_start[1]),
            (std::vector<std::uint32_t>{3, 1, 3}));
  EXPECT_EQ(b.link_start[1], b.link_start[4]);
  EXPECT_EQ(b.names_missing_pin, (std::vector<bool>{true, false, false, false}));
}

// Chips small enough to have their numbers looked through, and large enough to have them in a table:
// every pin found by its number, a repeated number found as its first pin, every link in place.
TEST(Nets, PinsOfChipsOfEverySize) {
  // U1 has SIZE pins: a ring of SIZE - 1, each naming the next, and a second pin 1.
  for (int size : {2, 3, 64, 65, 300}) {
    SCOPED_TRACE("pins: " + std::to_string(size));
    const int ring = size - 1;
    std::string pins;
    for (int k = 1; k <= ring; ++k) {
      pins += pin_entry(std::to_string(k), "U1." + std::to_string(k % ring + 1));
    }
    pins += pin_entry("1", "");
    chip_list list =
        read_text(chip_entry("U0", pin_entry("1", "U1." + std::to_string(ring))) + chip_entry("U1", pins));
    board_record b = make_board(list);
    ASSERT_EQ(b.pins.size(), static_cast<std::size_t>(size) + 1);
    for (int k = 1; k <= ring; ++k) {
      std::string name = "U1." + std::to_string(k);
      auto index = static_cast<std::uint32_t>(k);
      EXPECT_EQ(find_pin(b, name.data(), name.size()), index) << name;
      EXPECT_EQ(find_first_pin(b, index), index) << name;
      ASSERT_EQ(b.link_start[index + 1] - b.link_start[index], 1U) << name;
      EXPECT_EQ(b.links[b.link_start[index]], static_cast<std::uint32_t>(k % ring + 1)) << name;
    }
    std::string missing = "U1." + std::to_string(size);
    EXPECT_EQ(find_pin(b, missing.data(), missing.size()), NOWHERE_ON_BOARD);
    auto last = static_cast<std::uint32_t>(size);
    EXPECT_EQ(find_first_pin(b, last), 1U);
    EXPECT_EQ(b.names_missing_pin, std::vector<bool>(b.pins.size(), false));
    // The ring and U0.1 that names into it are one net; the second pin 1 stands alone.
    EXPECT_EQ(b.net_start.size(), 3U);
    EXPECT_EQ(b.net_of[last], 1U);
  }
}

// A chip numbered 1, 2, 3 … in order finds pin N as its Nth pin; one that only nearly is (a number
// repeated, two swapped, a leading zero, a gap) is looked through, and its first pin of a number wins.
struct order_case {
  std::vector<std::string> numbers; // of U1's pins, in file order
  std::vector<std::string> asked;
  std::vector<std::uint32_t> found; // the index of the pin found, U1's first pin being 1
};

std::vector<order_case> order_cases() {
  const std::uint32_t none = NOWHERE_ON_BOARD;
  std::vector<order_case> cases = {
      {{"1"}, {"1", "01", "0", "2", "1 ", "A"}, {1, none, none, none, none, none}},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
       {"9", "10", "11", "12", "1", "010", "19", "110"},
       {9, 10, 11, none, 1, none, none, none}},
      {{"1", "2", "2"}, {"2", "3"}, {2, none}},
      {{"2", "1", "3"}, {"1", "2", "3"}, {2, 1, 3}},
      {{"1", "02", "3"}, {"2", "02", "3"}, {none, 2, 3}},
      {{"1", "3", "4"}, {"2", "3", "4"}, {none, 2, 3}},
      {{"1", "2", "1"}, {"1", "3"}, {1, none}},
  };
  // As many pins as a chip has looked through, and one more, which puts its numbers in a table.
  for (std::uint32_t size : {64U, 65U}) {
    order_case c{{}, {"1", "63", "64", "65", "66"}, {1, 63, 64, size == 65 ? 65 : none, none}};
    for (std::uint32_t k = 1; k <= size; ++k) {
      c.numbers.push_back(std::to_string(k));
    }
    cases.push_back(c);
  }
  return cases;
}

TEST(Nets, PinsNumberedInOrderOrNearly) {
  for (const order_case &c : order_cases()) {
    SCOPED_TRACE(std::to_string(c.numbers.size()) + " pins, the last " + c.numbers.back());
    std::string pins;
    for (const std::string &n : c.numbers) {
      pins += pin_entry(n, "");
    }
    chip_list list = read_text(chip_entry("U0", pin_entry("1", "")) + chip_entry("U1", pins));
    board_record b = make_board(list);
    for (std::size_t k = 0; k < c.asked.size(); ++k) {
      std::string name = "U1." + c.asked[k];
      EXPECT_EQ(find_pin(b, name.data(), name.size()), c.found[k]) << name;
    }
    // Each pin's first of its number, as a look through the pins before it finds it.
    for (std::uint32_t p = 1; p < b.pins.size(); ++p) {
      std::uint32_t first = p;
      for (std::uint32_t q = p; q-- > 1;) {
        first = b.pin_number_keys[q] == b.pin_number_keys[p] ? q : first;
      }
      EXPECT_EQ(find_first_pin(b, p), first) << "pin " << c.numbers[p - 1];
    }
  }
}

// A list built by hand, whose records stand outside the reader's room, makes the board that the same
// text read makes, however many pins it has.
TEST(Nets, ListBuiltByHandMakesTheBoardOfItsText) {
  std::vector<chip_fields> chips;
  std::string text;
  for (int c = 1; c <= 3; ++c) {
    chip_fields cf;
    cf.system_number = "U" + std::to_string(c);
    std::string pins;
    for (int k = 1; k <= 40; ++k) {
      pin_fields fields;
      fields.number = std::to_string(k);
      fields.connections = "U" + std::to_string(c % 3 + 1) + "." + std::to_string(k);
      cf.pins.push_back(fields);
      pins += pin_entry(fields.number, fields.connections, "I" + fields.signature);
    }
    chips.push_back(cf);
    text += chip_entry(cf.system_number, pins);
  }
  // Made while no list of the reader's is had: no room of records tells how many pins to expect.
  hand_list by_hand = build_list(chips);
  board_record a = make_board(by_hand);
  chip_list read = read_text(text);
  board_record b = make_board(read);
  ASSERT_EQ(a.pins.size(), 120U);
  EXPECT_EQ(show_nets(a), show_nets(b));
  EXPECT_EQ(std::vector<std::uint64_t>(a.pin_signatures.begin(), a.pin_signatures.end()),
            std::vector<std::uint64_t>(b.pin_signatures.begin(), b.pin_signatures.end()));
  EXPECT_EQ(std::vector<std::uint32_t>(a.chip_of.begin(), a.chip_of.end()),
            std::vector<std::uint32_t>(b.chip_of.begin(), b.chip_of.end()));
  EXPECT_EQ(net_count(a), 40U);
}

// A number of one to four bytes has a key, the same for the same bytes only; one holding a NUL byte
// anywhere has none, nor has an empty or a longer one.
TEST(Nets, NumberKeysTellEveryTextApart) {
  const std::string bytes = std::string("A1\0", 3) + "\xff";
  std::vector<std::string> texts;
  for (char a : bytes) {
    texts.emplace_back(1, a);
    for (char b : bytes) {
      texts.push_back(std::string{a, b});
      for (char c : bytes) {
        texts.push_back(std::string{a, b, c});
        for (char d : bytes) {
          texts.push_back(std::string{a, b, c, d});
        }
      }
    }
  }
  std::vector<std::uint64_t> keys;
  for (const std::string &t : texts) {
    const std::uint64_t key = number_key(t.data(), t.size());
    EXPECT_EQ(key == 0, t.find('\0') != std::string::npos) << testing::PrintToString(t);
    if (key != 0) {
      keys.push_back(key);
    }
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
  EXPECT_EQ(number_key("", 0), 0U);
  EXPECT_EQ(number_key("U1234", 5), 0U);
}

// The chip after the one found last is looked at first, and must still give way to an earlier chip of
// its number; from any chip, every number finds what the table finds.
TEST(Nets, NextChipLookedAtFirstFindsTheFirstOfItsNumber) {
  chip_list list =
      read_text(chip_entry("U1", pin_entry("1", "U2.1")) + chip_entry("U2", pin_entry("1", "U1.1")) +
                chip_entry("U1", pin_entry("1", "U3.1")) + chip_entry("U3", pin_entry("1", "U1.1")) +
                chip_entry("", pin_entry("1", "")) + chip_entry("U4", pin_entry("1", "")));
  board_record b = make_board(list);
  const std::uint32_t none = NOWHERE_ON_BOARD;
  for (const char *name : {"U1", "U2", "U3", "U4", "U5", ""}) {
    const std::uint64_t key = number_key(name, std::strlen(name));
    const std::uint32_t want = key != 0 ? find_chip_by_key(b, key) : none;
    for (std::uint32_t near : {none, 0U, 1U, 2U, 3U, 4U, 5U}) {
      EXPECT_EQ(find_chip_near(b, key, near), want) << name << " after chip " << near;
    }
  }
  EXPECT_EQ(find_chip_near(b, number_key("U1", 2), 1), 0U);
  // The second U1 names U3 after it, and U3 names the first U1: one net of all four.
  EXPECT_EQ(std::vector<std::uint32_t>(b.links.begin(), b.links.end()),
            (std::vector<std::uint32_t>{1, 0, 3, 0}));
  EXPECT_EQ(show_nets(b), "U1.1#0 U2.1#1 U1.1#2 U3.1#3 | .1#4 | U4.1#5");
}

// Enough labels and points that their table grows several times: each joins its two pins only.
TEST(Nets, ManyLabelsAndPoints) {
  std::string pins;
  const int count = 3000;
  for (int k = 0; k < 2 * count; ++k) {
    std::string leaf = k / 2 % 2 == 0 ? "L" + std::to_string(k / 2) : "J" + std::to_string(k / 2) + ".1";
    pins += pin_entry(std::to_string(k % 9999), leaf);
  }
  chip_list list = read_text(chip_entry("U1", pins));
  board_record b = make_board(list);
  ASSERT_EQ(b.net_start.size(), static_cast<std::size_t>(count) + 1);
  for (std::uint32_t k = 0; k < count; ++k) {
    ASSERT_EQ(b.net_start[k + 1] - b.net_start[k], 2U) << k;
    EXPECT_EQ(b.net_pins[b.net_start[k]], 2 * k);
    EXPECT_EQ(b.net_pins[b.net_start[k] + 1], 2 * k + 1);
    EXPECT_TRUE(b.net_names_leaf[k]);
  }
}

// A file written line by line, with the line on which each chip's system number and each pin's number
// stand, as an editor shows them.
struct file_builder {
  std::string text;
  long line = 1;
  std::vector<long> chip_lines;
  std::vector<long> pin_lines;
  std::vector<std::string> pin_numbers;
  std::string line_end = "\n";

  void add_line(const std::string &s) {
    text += s + line_end;
    ++line;
  }
  void add_chip(const std::string &number) {
    chip_lines.push_back(line);
    add_line(number);
    add_line("Mfg");
    add_line("Name");
    add_line("Function");
  }
  void add_pin(const std::string &number, const std::string &name, const std::string &conn,
               const std::string &mode_and_signature) {
    pin_lines.push_back(line);
    pin_numbers.push_back(number.substr(0, 4));
    add_line(number);
    add_line(name);
    add_line("F");
    add_line(conn);
    add_line(mode_and_signature);
  }
  void end_chip() { text += "$"; }
};

// Long fields, empty mode lines, chips without pins, in LF and CR LF, with and without a Ctrl-Z.
file_builder lines_file(const std::string &line_end, bool has_ctrl_z) {
  file_builder f;
  f.line_end = line_end;
  f.add_chip("U1");
  f.add_pin("1", "A", "U2.1", "I7F3A");
  f.add_pin("2", std::string(300, 'N'), std::string(250, 'C'), ""); // cut name and connections
  f.add_pin("30000", "B", "GND", "I1234567890");                    // cut number and signature
  f.add_pin("4", "C", "", "O");
  f.end_chip();
  f.add_chip("U2");
  f.end_chip();
  f.add_chip(std::string(20, 'X'));
  f.add_pin("1", "D", "(remark)", "");
  f.end_chip();
  f.add_chip("U4");
  f.add_pin("9", "E", "VCC", "P0000");
  f.end_chip();
  if (has_ctrl_z) {
    f.text += "\x1a";
    f.text += "U5\nnot read\n";
  }
  return f;
}

TEST(Nets, LinesFromTheCountsMatchTheFile) {
  for (const char *line_end : {"\n", "\r\n"}) {
    for (bool has_ctrl_z : {false, true}) {
      file_builder f = lines_file(line_end, has_ctrl_z);
      chip_list list = read_text(f.text);
      board_record b = make_board(list);
      SCOPED_TRACE(std::string(line_end[0] == '\r' ? "CR LF" : "LF") + (has_ctrl_z ? ", Ctrl-Z" : ""));
      EXPECT_EQ(b.chip_line, f.chip_lines);
      ASSERT_EQ(b.pins.size(), f.pin_lines.size());
      for (std::uint32_t i = 0; i < b.pins.size(); ++i) {
        EXPECT_EQ(pin_line(b, i), f.pin_lines[i]) << "pin " << i;
        EXPECT_EQ(field_text(b, b.pins[i]->number), f.pin_numbers[i]) << "pin " << i;
      }
    }
  }
}

// Of each chip its first pin, with the end mark, and of each pin its chip.
TEST(Nets, ChipAndPinIndexes) {
  std::string file;
  for (int c = 0; c < 3; ++c) {
    std::string pins;
    for (int p = 0; p < c; ++p) {
      pins += pin_entry(std::to_string(p + 1), "");
    }
    file += chip_entry("U" + std::to_string(c), pins);
  }
  chip_list list = read_text(file);
  board_record b = make_board(list);
  EXPECT_EQ(b.first_pin, (std::vector<std::uint32_t>{0, 0, 1, 3}));
  EXPECT_EQ(std::vector<std::uint32_t>(b.chip_of.begin(), b.chip_of.end()),
            (std::vector<std::uint32_t>{1, 2, 2}));
  EXPECT_EQ(b.chip_line, (std::vector<long>{1, 5, 14}));
}

// The mixer of the tables before they were seeded, whose clusters a file could choose.
std::uint64_t unseeded_mix(std::uint64_t k) {
  k ^= k >> 30U;
  k *= 0xBF58476D1CE4E5B9U;
  k ^= k >> 27U;
  k *= 0x94D049BB133111EBU;
  k ^= k >> 31U;
  return k;
}

// COUNT numbers of four letters and digits, the first a letter, whose keys that mixer sends into the
// first 256 slots of a table of 65,536: one cluster of them all, had it stayed.
std::vector<std::string> crowded_numbers(std::size_t count) {
  static const char CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t n = sizeof CHARS - 1;
  std::vector<std::string> numbers;
  for (std::size_t i = 0; numbers.size() < count && i < 52 * n * n * n; ++i) {
    std::string s = {CHARS[i % 52], CHARS[i / 52 % n], CHARS[i / 52 / n % n], CHARS[i / 52 / n / n]};
    std::uint64_t key = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      key |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[k])) << (8 * k);
    }
    if ((unseeded_mix(key) & 0xFFFFU) < 256) {
      numbers.push_back(s);
    }
  }
  return numbers;
}

// The longest run of taken slots in a table of KEYS, counted round its end.
std::size_t longest_run(const std::vector<std::uint64_t> &keys) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (std::size_t i = 0; i < 2 * keys.size(); ++i) {
    run = keys[i % keys.size()] != 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// 30,000 system numbers, and as many pin numbers of one chip, that crowded one stretch of the tables
// before they were seeded are scattered now: no run of taken slots comes near them all. Each chip's pin
// names a pin of the next, so that every lookup is made.
TEST(Nets, CrowdedNumbersScatter) {
  const std::size_t count = 30000;
  std::vector<std::string> numbers = crowded_numbers(count);
  ASSERT_EQ(numbers.size(), count);
  std::string chips;
  std::string pins;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string &next = numbers[(i + 1) % count];
    chips += chip_entry(numbers[i], pin_entry("1", next + ".1"));
    pins += pin_entry(numbers[i], "P." + next);
  }
  // The large chip first, as its index stands in its pins' keys.
  chip_list list = read_text(chip_entry("P", pins) + chips);
  board_record b = make_board(list);
  ASSERT_EQ(b.chip_table.size(), 65536U);
  ASSERT_EQ(b.pin_table.size(), 65536U);
  EXPECT_LT(longest_run(b.chip_table), 1000U);
  EXPECT_LT(longest_run(b.pin_table), 1000U);
  for (std::size_t i = 0; i < count; i += 997) {
    std::string name = numbers[i] + ".1";
    EXPECT_EQ(find_pin(b, name.data(), name.size()), count + i) << name;
    name = "P." + numbers[i];
    EXPECT_EQ(find_pin(b, name.data(), name.size()), i) << name;
  }
  EXPECT_EQ(b.names_missing_pin, std::vector<bool>(b.pins.size(), false));
}

} // namespace
