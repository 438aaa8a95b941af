// The examination of a wrong bus: the selects of each driver are read, memories first, and a wrong one
// followed at once. The drivers whose selects read right are named together; a lone one is examined
// whole instead.
#include "find/probebus.h"

#include "find/probe.h"
#include "find/probegates.h"
#include "find/probenames.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace sigtable::find {

using namespace sigtable::board;

namespace {

// The pins that drive the bus NET, one for each chip: the memories' first, then in file order.
std::vector<std::uint32_t> bus_drivers(const search_state &s, std::uint32_t net) {
  const board_record &b = *s.b;
  std::vector<std::uint32_t> drivers;
  std::unordered_set<std::uint32_t> chips;
  for (std::uint32_t k = b.net_start[net]; k < b.net_start[net + 1]; ++k) {
    std::uint32_t d = b.net_pins[k];
    if (is_bus_driver(s, d) && chips.insert(b.chip_of[d]).second) {
      drivers.push_back(d);
    }
  }
  std::stable_partition(drivers.begin(), drivers.end(),
                        [&](std::uint32_t d) { return is_memory(b, b.chip_of[d]); });
  return drivers;
}

} // namespace

bool selects_right(const search_state &s, std::uint32_t d) {
  const board_record &b = *s.b;
  const std::uint32_t c = b.chip_of[d];
  for (std::uint32_t p = b.first_pin[c]; is_pin_of_chip(b, p, c); ++p) {
    if (is_input_for(s, p, d) && is_select_pin(s, p) && state_at(s, p) == NET_WRONG) {
      return false;
    }
  }
  return true;
}

void start_bus(search_state &s, std::uint32_t w) {
  const board_record &b = *s.b;
  const std::uint32_t net = b.net_of[w];
  s.progress.bus_examined[net] = true;
  search_frame f{NOWHERE_ON_BOARD, w, NOWHERE_ON_BOARD, 0, false, 0, NOWHERE_ON_BOARD, {}, {}};
  f.drivers = bus_drivers(s, net);
  // The parts' pin names tell the selects better than the structure file, where the libraries have them.
  for (std::uint32_t d : f.drivers) {
    look_up_part(s, b.chip_of[d]);
  }
  s.progress.stack.push_back(std::move(f));
}

namespace {

// When the bus read wrong at another pin than a driver's, its first driver is read at its own pin. A
// driver that reads right where the bus reads wrong points to an open between them. True when it asked
// for a pin, or found the open.
bool read_first_driver(search_state &s, search_frame &f) {
  const board_record &b = *s.b;
  const std::uint32_t net = b.net_of[f.entry];
  const std::uint32_t wrong = reading_pin(s, f.entry);
  if (f.next == 0 && f.at == NOWHERE_ON_BOARD && !f.drivers.empty() && wrong != NOWHERE_ON_BOARD &&
      !is_bus_driver(s, wrong) && s.progress.pin_state[f.drivers[0]] == NET_UNREAD &&
      has_signature(b, f.drivers[0])) {
    ask(s, f.drivers[0]);
    return true;
  }
  for (std::uint32_t k = b.net_start[net]; k < b.net_start[net + 1]; ++k) {
    std::uint32_t d = b.net_pins[k];
    if (is_bus_driver(s, d) && s.progress.pin_state[d] == NET_RIGHT) {
      set_verdict(s, VERDICT_OPEN, NOWHERE_ON_BOARD, wrong);
      s.verdict.right_pin = d;
      return true;
    }
  }
  return false;
}

} // namespace

bool examine_bus(search_state &s) {
  const board_record &b = *s.b;
  search_frame &f = s.progress.stack.back();
  if (f.next == 0 && f.at == NOWHERE_ON_BOARD && read_first_driver(s, f)) {
    return s.progress.asking != NOWHERE_ON_BOARD;
  }
  for (; !f.following && f.next < f.drivers.size(); ++f.next, f.at = NOWHERE_ON_BOARD) {
    const std::uint32_t d = f.drivers[f.next];
    const std::uint32_t c = b.chip_of[d];
    f.at = f.at == NOWHERE_ON_BOARD ? b.first_pin[c] : f.at;
    for (; is_pin_of_chip(b, f.at, c); ++f.at) {
      const std::uint32_t p = f.at;
      // A select tied to a supply tells nothing. One that the drivers share is read once: it cannot
      // blame one chip alone, and a driver with an open there is among those named anyway.
      const std::uint32_t net = b.net_of[p];
      if (!is_input_for(s, p, d) || !is_select_pin(s, p) || s.analysis.supply[net]) {
        continue;
      }
      const bool shared = f.selects.count(net) != 0;
      if (s.progress.pin_state[p] == NET_UNREAD && !shared) {
        ask(s, p);
        return true;
      }
      f.selects.insert(net);
      if (state_at(s, p) == NET_WRONG && is_worth_following(s, p)) {
        ++f.at;
        // follow_pin may push a frame, which leaves F dangling: nothing may use it after this.
        return follow_pin(s, p);
      }
    }
  }
  f.following = true;
  std::vector<std::uint32_t> suspects;
  for (std::uint32_t d : f.drivers) {
    if (selects_right(s, d)) {
      suspects.push_back(d);
    }
  }
  if (suspects.empty() || (suspects.size() == 1 && is_gate_examined(s, suspects[0]))) {
    pop_frame(s);
  } else if (suspects.size() == 1) {
    // Only one chip may drive it wrong: it is examined whole, as any chip named alone is.
    const std::uint32_t entry = f.entry;
    s.progress.stack.pop_back();
    examine_chip(s, entry, suspects[0]);
  } else {
    propose_verdict(s, VERDICT_BUS, NOWHERE_ON_BOARD, f.entry, NOWHERE_ON_BOARD);
  }
  return false;
}

} // namespace sigtable::find
