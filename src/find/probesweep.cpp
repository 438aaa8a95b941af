// The sweep inside the board: its outputs and bus pins, chip by chip, nearest the board's inputs
// first. On a board in free-run it starts from the chip that the set-up cuts, address and control
// lines first.
#include "find/probesweep.h"

#include "find/probe.h"
#include "find/probenames.h"

#include <algorithm>
#include <vector>

namespace sigtable::find {

using namespace sigtable::board;

namespace {

// True when pin P is an input of its chip as the board is wired, whether it has a signature or not.
bool is_wired_input(const search_state &s, std::uint32_t p) {
  int mode = s.b->pin_modes[p];
  return mode == 'I' || (mode == 'B' && !is_bus_driver(s, p));
}

// True when pin P drives its net: an output, or one of its bus pins.
bool drives_net(const search_state &s, std::uint32_t p) {
  return s.b->pin_modes[p] == 'O' || is_bus_driver(s, p);
}

// The chips nearest the board's inputs first: those with no input driven by a chip, then those they
// feed, and so on, in file order within each step; the chips that no such path reaches come last.
// Each net is gone through once.
std::vector<std::uint32_t> sweep_chips(const search_state &s) {
  const board_record &b = *s.b;
  const auto chips = static_cast<std::uint32_t>(b.chips.size());
  std::vector<bool> placed(chips, false);
  std::vector<bool> spread(net_count(b), false);
  std::vector<std::uint32_t> level;
  for (std::uint32_t c = 0; c < chips; ++c) {
    bool fed = false;
    for (std::uint32_t p = b.first_pin[c]; is_pin_of_chip(b, p, c) && !fed; ++p) {
      fed = is_wired_input(s, p) && s.analysis.driver[b.net_of[p]] != NOWHERE_ON_BOARD;
    }
    if (!fed) {
      placed[c] = true;
      level.push_back(c);
    }
  }
  std::vector<std::uint32_t> order;
  order.reserve(chips);
  std::vector<std::uint32_t> next;
  while (!level.empty()) {
    order.insert(order.end(), level.begin(), level.end());
    next.clear();
    for (std::uint32_t c : level) {
      for (std::uint32_t p = b.first_pin[c]; is_pin_of_chip(b, p, c); ++p) {
        const std::uint32_t net = b.net_of[p];
        if (!drives_net(s, p) || spread[net]) {
          continue;
        }
        spread[net] = true;
        for (std::uint32_t k = b.net_start[net]; k < b.net_start[net + 1]; ++k) {
          std::uint32_t q = b.net_pins[k];
          if (is_wired_input(s, q) && !placed[b.chip_of[q]]) {
            placed[b.chip_of[q]] = true;
            next.push_back(b.chip_of[q]);
          }
        }
      }
    }
    std::sort(next.begin(), next.end());
    level.swap(next);
  }
  for (std::uint32_t c = 0; c < chips; ++c) {
    if (!placed[c]) {
      order.push_back(c);
    }
  }
  return order;
}

// The pins of chip C that the sweep reads: in file order, or on a board in free-run the address lines
// first, then the control lines, then the rest.
void add_chip_pins(const search_state &s, std::uint32_t c, std::vector<std::uint32_t> &pins) {
  const board_record &b = *s.b;
  const std::size_t first = pins.size();
  for (std::uint32_t p = b.first_pin[c]; is_pin_of_chip(b, p, c); ++p) {
    if (is_swept_pin(b, p)) {
      pins.push_back(p);
    }
  }
  if (s.analysis.free_run) {
    std::stable_sort(pins.begin() + static_cast<std::ptrdiff_t>(first), pins.end(),
                     [&](std::uint32_t p, std::uint32_t q) { return sweep_rank(b, p) < sweep_rank(b, q); });
  }
}

// The chips in the order a free-run drives them: those whose pins the set-up cuts, then the chips
// their pins feed, in the order of those pins, and so on; then the others in the order of the sweep
// from the board's inputs.
std::vector<std::uint32_t> free_run_chips(const search_state &s) {
  const board_record &b = *s.b;
  std::vector<bool> placed(b.chips.size(), false);
  std::vector<std::uint32_t> order;
  for (std::uint32_t c = 0; c < b.chips.size(); ++c) {
    for (std::uint32_t p = b.first_pin[c]; is_pin_of_chip(b, p, c) && !placed[c]; ++p) {
      placed[c] = is_cut_pin(b, p);
    }
    if (placed[c]) {
      order.push_back(c);
    }
  }
  std::vector<bool> spread(net_count(b), false);
  std::vector<std::uint32_t> pins;
  for (std::size_t i = 0; i < order.size(); ++i) {
    pins.clear();
    add_chip_pins(s, order[i], pins);
    for (std::uint32_t p : pins) {
      const std::uint32_t net = b.net_of[p];
      if (!drives_net(s, p) || spread[net]) {
        continue;
      }
      spread[net] = true;
      for (std::uint32_t k = b.net_start[net]; k < b.net_start[net + 1]; ++k) {
        std::uint32_t c = b.chip_of[b.net_pins[k]];
        if (is_wired_input(s, b.net_pins[k]) && !placed[c]) {
          placed[c] = true;
          order.push_back(c);
        }
      }
    }
  }
  for (std::uint32_t c : sweep_chips(s)) {
    if (!placed[c]) {
      order.push_back(c);
    }
  }
  return order;
}

} // namespace

bool is_swept_pin(const board_record &b, std::uint32_t p) {
  int mode = b.pin_modes[p];
  return (mode == 'O' || mode == 'B') && has_signature(b, p);
}

std::vector<std::uint32_t> sweep_pins(const search_state &s) {
  std::vector<std::uint32_t> pins;
  for (std::uint32_t c : s.analysis.free_run ? free_run_chips(s) : sweep_chips(s)) {
    add_chip_pins(s, c, pins);
  }
  return pins;
}

} // namespace sigtable::find
