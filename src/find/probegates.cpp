// A chip's gates as its part from KiCad's libraries draws them, for the search and its verdict.
#include "find/probegates.h"

#include "parts/chippart.h"

namespace sigtable::find {

using namespace sigtable::structure;
using namespace sigtable::board;
using namespace sigtable::parts;

namespace {

std::string_view pin_number(const board_record &b, std::uint32_t p) {
  return field_view(b, b.pins[p]->number);
}

// Null both when the chip has no part and when it was not looked up yet: chip_parts stays empty
// until look_up_part first fills it, hence the bounds check.
const symbol_part *part_of_pin(const search_state &s, std::uint32_t p) {
  std::uint32_t c = s.b->chip_of[p];
  return c < s.parts.chip_parts.size() ? s.parts.chip_parts[c] : nullptr;
}

} // namespace

// The chip fills the upper 32 bits and the unit the lower, so unit 2 of chip 3 gives 0x300000002.
// Look the part up first: until then the unit is 0, and the key is that of the whole chip.
std::uint64_t gate_key(const search_state &s, std::uint32_t d) {
  const symbol_part *p = part_of_pin(s, d);
  std::uint32_t unit = p == nullptr ? 0 : unit_of(*p, pin_number(*s.b, d));
  return std::uint64_t{s.b->chip_of[d]} << 32U | unit;
}

void look_up_part(search_state &s, std::uint32_t c) {
  if (s.parts.book == nullptr || !has_parts(*s.parts.book)) {
    return;
  }
  if (s.parts.chip_parts.empty()) {
    s.parts.chip_parts.assign(s.b->chips.size(), nullptr);
    s.parts.looked_up.assign(s.b->chips.size(), false);
  }
  // A null part may also be the result of a lookup, so a flag of its own keeps the lookup from
  // being repeated.
  if (!s.parts.looked_up[c]) {
    s.parts.looked_up[c] = true;
    s.parts.chip_parts[c] = part_of_chip(*s.parts.book, *s.b->file, *s.b->chips[c]);
  }
}

bool is_in_gate_of(const search_state &s, std::uint32_t p, std::uint32_t w) {
  const symbol_part *gates = w == NOWHERE_ON_BOARD ? nullptr : part_of_pin(s, p);
  return gates == nullptr || s.b->chip_of[w] != s.b->chip_of[p] ||
         same_unit(*gates, pin_number(*s.b, p), pin_number(*s.b, w));
}

void mark_gate(search_state &s, std::uint32_t c, std::uint32_t w) {
  // Without a pin of C to tell the gate, the key with unit 0 goes in, which is_gate_examined takes
  // as covering each gate of the chip.
  s.progress.gates.insert(w != NOWHERE_ON_BOARD && s.b->chip_of[w] == c ? gate_key(s, w)
                                                                        : std::uint64_t{c} << 32U);
}

bool is_gate_examined(const search_state &s, std::uint32_t d) {
  std::uint32_t c = s.b->chip_of[d];
  // A chip without a part is one gate, so its own flag decides. With a part, one examined gate
  // leaves the others open.
  if (!s.progress.examined[c] || part_of_pin(s, d) == nullptr) {
    return s.progress.examined[c];
  }
  return s.progress.gates.count(std::uint64_t{c} << 32U) != 0 || s.progress.gates.count(gate_key(s, d)) != 0;
}

std::string gate_source(const search_state &s, std::uint32_t w) {
  const symbol_part *p = w == NOWHERE_ON_BOARD ? nullptr : part_of_pin(s, w);
  if (p == nullptr) {
    return "";
  }
  std::uint32_t unit = unit_of(*p, pin_number(*s.b, w));
  bool gates = false;
  for (const part_pin &q : p->pins) {
    // A unit above 1 shows that the part has several gates.
    gates = gates || q.unit > 1;
  }
  if (unit == 0 || !gates) {
    return "";
  }
  return " (gate " + std::to_string(unit) + " of the " + p->name + " in KiCad's library)";
}

std::vector<std::uint32_t> loop_chips(const search_state &s) {
  std::vector<std::uint32_t> chips;
  std::vector<bool> seen(s.b->chips.size(), false);
  for (std::uint32_t i : s.verdict.loop_gates) {
    // The loop holds places in the search order, where a chip examined for two gates stands twice:
    // chips 5, 2, 5 give 5, 2.
    std::uint32_t c = s.progress.order[i];
    if (!seen[c]) {
      seen[c] = true;
      chips.push_back(c);
    }
  }
  return chips;
}

} // namespace sigtable::find
