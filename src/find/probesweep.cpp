// The sweep inside the board: its outputs and bus pins, chip by chip, nearest the board's inputs first;
// on a board in free-run, from the chip that the set-up cuts, address and control lines first.
#include "find/probesweep.h"

#include "find/probeloop.h"
#include "find/probenames.h"

#include <algorithm>
#include <vector>

namespace {

// True when pin P is an input of its chip as the board is wired, whether it has a signature or not.
bool iswiredinput(const probesearch &s, std::uint32_t p) {
  int mode = s.b->pinmodes[p];
  return mode == 'I' || (mode == 'B' && !isbusdriver(s, p));
}

// True when pin P drives its net: an output, or one of its bus pins.
bool drivesnet(const probesearch &s, std::uint32_t p) {
  return s.b->pinmodes[p] == 'O' || isbusdriver(s, p);
}

// The chips nearest the board's inputs first: those none of whose inputs a chip drives, then those
// they feed, and so on, in file order among equals; the chips that no such path reaches last. Each net
// is gone through once.
std::vector<std::uint32_t> sweepchips(const probesearch &s) {
  const board &b = *s.b;
  const auto chips = static_cast<std::uint32_t>(b.chips.size());
  std::vector<bool> placed(chips, false);
  std::vector<bool> spread(netcount(b), false);
  std::vector<std::uint32_t> level;
  for (std::uint32_t c = 0; c < chips; ++c) {
    bool fed = false;
    for (std::uint32_t p = b.firstpin[c]; ofchip(b, p, c) && !fed; ++p) {
      fed = iswiredinput(s, p) && s.driver[b.netof[p]] != NOWHERE_ON_BOARD;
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
      for (std::uint32_t p = b.firstpin[c]; ofchip(b, p, c); ++p) {
        const std::uint32_t net = b.netof[p];
        if (!drivesnet(s, p) || spread[net]) {
          continue;
        }
        spread[net] = true;
        for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
          std::uint32_t q = b.netpins[k];
          if (iswiredinput(s, q) && !placed[b.chipof[q]]) {
            placed[b.chipof[q]] = true;
            next.push_back(b.chipof[q]);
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

// The pins of chip C that the sweep reads: in file order, or on a board in free-run address lines,
// then control lines, then the rest.
void addchippins(const probesearch &s, std::uint32_t c, std::vector<std::uint32_t> &pins) {
  const board &b = *s.b;
  const std::size_t first = pins.size();
  for (std::uint32_t p = b.firstpin[c]; ofchip(b, p, c); ++p) {
    if (issweptpin(b, p)) {
      pins.push_back(p);
    }
  }
  if (s.freerun) {
    std::stable_sort(pins.begin() + static_cast<std::ptrdiff_t>(first), pins.end(),
                     [&](std::uint32_t p, std::uint32_t q) { return sweeprank(b, p) < sweeprank(b, q); });
  }
}

// The chips as a free-run drives them: those whose pins the set-up cuts, then the chips their pins
// feed in the order of those pins, and so on; then the others in the sweep's order from the board's
// inputs.
std::vector<std::uint32_t> freerunchips(const probesearch &s) {
  const board &b = *s.b;
  std::vector<bool> placed(b.chips.size(), false);
  std::vector<std::uint32_t> order;
  for (std::uint32_t c = 0; c < b.chips.size(); ++c) {
    for (std::uint32_t p = b.firstpin[c]; ofchip(b, p, c) && !placed[c]; ++p) {
      placed[c] = iscutpin(b, p);
    }
    if (placed[c]) {
      order.push_back(c);
    }
  }
  std::vector<bool> spread(netcount(b), false);
  std::vector<std::uint32_t> pins;
  for (std::size_t i = 0; i < order.size(); ++i) {
    pins.clear();
    addchippins(s, order[i], pins);
    for (std::uint32_t p : pins) {
      const std::uint32_t net = b.netof[p];
      if (!drivesnet(s, p) || spread[net]) {
        continue;
      }
      spread[net] = true;
      for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
        std::uint32_t c = b.chipof[b.netpins[k]];
        if (iswiredinput(s, b.netpins[k]) && !placed[c]) {
          placed[c] = true;
          order.push_back(c);
        }
      }
    }
  }
  for (std::uint32_t c : sweepchips(s)) {
    if (!placed[c]) {
      order.push_back(c);
    }
  }
  return order;
}

} // namespace

bool issweptpin(const board &b, std::uint32_t p) {
  int mode = b.pinmodes[p];
  return (mode == 'O' || mode == 'B') && issigned(b, p);
}

std::vector<std::uint32_t> sweeppins(const probesearch &s) {
  std::vector<std::uint32_t> pins;
  for (std::uint32_t c : s.freerun ? freerunchips(s) : sweepchips(s)) {
    addchippins(s, c, pins);
  }
  return pins;
}
