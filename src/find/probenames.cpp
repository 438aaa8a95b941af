// Tells enables, address lines and memories by their names, as a technician reads a schematic.
#include "find/probenames.h"

#include "board/netkeys.h"
#include "find/probegates.h"

#include <array>
#include <string>

namespace {

// The names that enable, select or clock, without what may follow them.
constexpr std::array<std::string_view, 15> ENABLE_NAMES = {"E",  "EN", "G",  "CE",  "CS", "OE", "WE", "RD",
                                                           "WR", "C",  "CK", "CLK", "CP", "S",  "LE"};

// True when TAIL is nothing, a number, a letter, or a number and a letter.
bool isnametail(std::string_view tail) {
  std::size_t digits = 0;
  while (digits < tail.size() && isdigitbyte(tail[digits])) {
    ++digits;
  }
  std::size_t rest = tail.size() - digits;
  return rest == 0 || (rest == 1 && isletterbyte(tail.back()));
}

bool sameletters(std::string_view a, std::string_view b) {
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

// The name that a part gives pin P of chip C; empty when the search has no part for it.
std::string_view partname(const probesearch &s, std::uint32_t p) {
  std::uint32_t c = s.b->chipof[p];
  const part *gates = c < s.partof.size() ? s.partof[c] : nullptr;
  if (gates == nullptr) {
    return {};
  }
  auto pins = pinsnumbered(*gates, fieldview(*s.b, s.b->pins[p]->pnum));
  // KiCad names a pin without a name ~.
  return pins.first == pins.second || pins.first->name == "~" ? std::string_view{}
                                                              : std::string_view(pins.first->name);
}

// True when TEXT holds WORD, capitals and small letters alike, with no letter after it: SRAM and
// EPROM, not PROGRAMMABLE.
bool holdsword(std::string_view text, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t end = i + word.size();
    if (sameletters(text.substr(i, word.size()), word) && (end == text.size() || !isletterbyte(text[end]))) {
      return true;
    }
  }
  return false;
}

// NAME without a gate's number before it, as 74-series sheets write it: 1/G, 2OE.
std::string_view withoutgate(std::string_view name) {
  name = trimmed(name);
  while (!name.empty() && isdigitbyte(name.front())) {
    name.remove_prefix(1);
  }
  return name;
}

// True when NAME, without its active-low mark, is one of ENABLE_NAMES and what may follow it.
bool isselectword(std::string_view name) {
  if (name.size() > 2 && name.substr(0, 2) == "~{" && name.back() == '}') {
    name = name.substr(2, name.size() - 3);
  } else if (!name.empty() && (name.front() == '/' || name.front() == '~')) {
    name.remove_prefix(1);
  }
  for (std::string_view e : ENABLE_NAMES) {
    if (name.size() >= e.size() && sameletters(name.substr(0, e.size()), e) &&
        isnametail(name.substr(e.size()))) {
      return true;
    }
  }
  return false;
}

// The name of pin P as the search tells it: its part's where it has one, else the structure file's.
std::string_view searchname(const probesearch &s, std::uint32_t p) {
  std::string_view name = partname(s, p);
  return name.empty() ? fieldview(*s.b, s.b->pins[p]->pname) : name;
}

} // namespace

bool isenablename(std::string_view name) {
  name = withoutgate(name);
  if (name.empty() || name == "~") {
    return false;
  }
  return name.front() == '/' || name.front() == '~' || name.find("~{") != std::string_view::npos ||
         isselectword(name);
}

bool isselectname(std::string_view name) {
  return isselectword(withoutgate(name));
}

bool isaddressname(std::string_view name) {
  name = trimmed(name);
  if (name.size() < 2 || capital(name[0]) != 'A') {
    return false;
  }
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (!isdigitbyte(name[i])) {
      return false;
    }
  }
  return true;
}

bool isenablepin(const probesearch &s, std::uint32_t p) {
  return isenablename(searchname(s, p));
}

bool isselectpin(const probesearch &s, std::uint32_t p) {
  return isselectname(searchname(s, p));
}

bool ismemory(const board &b, std::uint32_t c) {
  const chip &record = *b.chips[c];
  for (std::string_view text :
       {fieldview(b, record.cname), fieldview(b, record.cfunc), fieldview(b, record.cnummfg)}) {
    if (holdsword(text, "RAM") || holdsword(text, "ROM") || holdsword(text, "flash")) {
      return true;
    }
  }
  int address = 0;
  for (std::uint32_t p = b.firstpin[c]; p < b.firstpin[c + 1]; ++p) {
    address += b.pinmodes[p] == 'I' && isaddressname(fieldview(b, b.pins[p]->pname)) ? 1 : 0;
  }
  return address >= 8;
}

int sweeprank(const board &b, std::uint32_t p) {
  std::string_view name = trimmed(fieldview(b, b.pins[p]->pname));
  if (isaddressname(name) && name.size() <= 6) {
    return std::stoi(std::string(name.substr(1)));
  }
  return isenablename(name) ? ADDRESS_RANKS : ADDRESS_RANKS + 1;
}
