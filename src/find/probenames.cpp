// Enables, address lines and memories told by their names, as a technician reads a schematic.
#include "find/probenames.h"

#include "board/netkeys.h"
#include "find/probegates.h"
#include "parts/partbook.h"

#include <array>
#include <string>

namespace sigtable::find {

using namespace sigtable::board;
using namespace sigtable::structure;
using namespace sigtable::parts;

namespace {

// The names that enable, select or clock, without what may follow them.
constexpr std::array<std::string_view, 15> ENABLE_NAMES = {"E",  "EN", "G",  "CE",  "CS", "OE", "WE", "RD",
                                                           "WR", "C",  "CK", "CLK", "CP", "S",  "LE"};

// True when TAIL is nothing, a number, a letter, or a number and a letter.
bool is_name_tail(std::string_view tail) {
  std::size_t digits = 0;
  while (digits < tail.size() && is_digit_byte(tail[digits])) {
    ++digits;
  }
  std::size_t rest = tail.size() - digits;
  return rest == 0 || (rest == 1 && is_letter_byte(tail.back()));
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (capital(a[i]) != capital(b[i])) {
      return false;
    }
  }
  return true;
}

// NAME without the blanks around it.
std::string_view trimmed(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) {
    name.remove_prefix(1);
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
    name.remove_suffix(1);
  }
  return name;
}

// The name that its chip's part gives pin P; empty when the search has no part for the chip.
std::string_view part_pin_name(const search_state &s, std::uint32_t p) {
  std::uint32_t c = s.b->chip_of[p];
  const symbol_part *gates = c < s.parts.chip_parts.size() ? s.parts.chip_parts[c] : nullptr;
  if (gates == nullptr) {
    return {};
  }
  auto pins = pins_numbered(*gates, field_view(*s.b, s.b->pins[p]->number));
  // KiCad writes ~ for a pin without a name.
  return pins.first == pins.second || pins.first->name == "~" ? std::string_view{}
                                                              : std::string_view(pins.first->name);
}

// True when TEXT holds WORD, capitals and small letters alike, with no letter after it: SRAM and
// EPROM, not PROGRAMMABLE.
bool holds_word(std::string_view text, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t end = i + word.size();
    if (same_letters(text.substr(i, word.size()), word) &&
        (end == text.size() || !is_letter_byte(text[end]))) {
      return true;
    }
  }
  return false;
}

// NAME without a gate's number before it, as 74-series sheets write it: 1/G, 2OE.
std::string_view without_gate(std::string_view name) {
  name = trimmed(name);
  while (!name.empty() && is_digit_byte(name.front())) {
    name.remove_prefix(1);
  }
  return name;
}

// True when NAME, without its active-low mark, is one of ENABLE_NAMES and what may follow it.
bool is_select_word(std::string_view name) {
  if (name.size() > 2 && name.substr(0, 2) == "~{" && name.back() == '}') {
    name = name.substr(2, name.size() - 3);
  } else if (!name.empty() && (name.front() == '/' || name.front() == '~')) {
    name.remove_prefix(1);
  }
  for (std::string_view e : ENABLE_NAMES) {
    if (name.size() >= e.size() && same_letters(name.substr(0, e.size()), e) &&
        is_name_tail(name.substr(e.size()))) {
      return true;
    }
  }
  return false;
}

// The name of pin P that the search goes by: its part's where it has one, else the structure file's.
std::string_view pin_name_for_search(const search_state &s, std::uint32_t p) {
  std::string_view name = part_pin_name(s, p);
  return name.empty() ? field_view(*s.b, s.b->pins[p]->name) : name;
}

} // namespace

bool is_enable_name(std::string_view name) {
  name = without_gate(name);
  if (name.empty() || name == "~") {
    return false;
  }
  return name.front() == '/' || name.front() == '~' || name.find("~{") != std::string_view::npos ||
         is_select_word(name);
}

bool is_select_name(std::string_view name) {
  return is_select_word(without_gate(name));
}

bool is_address_name(std::string_view name) {
  name = trimmed(name);
  if (name.size() < 2 || capital(name[0]) != 'A') {
    return false;
  }
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (!is_digit_byte(name[i])) {
      return false;
    }
  }
  return true;
}

bool is_enable_pin(const search_state &s, std::uint32_t p) {
  return is_enable_name(pin_name_for_search(s, p));
}

bool is_select_pin(const search_state &s, std::uint32_t p) {
  return is_select_name(pin_name_for_search(s, p));
}

bool is_memory(const board_record &b, std::uint32_t c) {
  const chip &record = *b.chips[c];
  for (std::string_view text :
       {field_view(b, record.name), field_view(b, record.function), field_view(b, record.maker_number)}) {
    if (holds_word(text, "RAM") || holds_word(text, "ROM") || holds_word(text, "flash")) {
      return true;
    }
  }
  int address = 0;
  for (std::uint32_t p = b.first_pin[c]; p < b.first_pin[c + 1]; ++p) {
    address += b.pin_modes[p] == 'I' && is_address_name(field_view(b, b.pins[p]->name)) ? 1 : 0;
  }
  return address >= 8;
}

int sweep_rank(const board_record &b, std::uint32_t p) {
  std::string_view name = trimmed(field_view(b, b.pins[p]->name));
  if (is_address_name(name) && name.size() <= 6) {
    return std::stoi(std::string(name.substr(1)));
  }
  return is_enable_name(name) ? ADDRESS_RANKS : ADDRESS_RANKS + 1;
}

} // namespace sigtable::find
