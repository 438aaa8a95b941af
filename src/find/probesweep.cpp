// The sweep inside the board: its outputs and bus pins, chip by chip, nearest the board's inputs first.
#include "find/probesweep.h"

#include "find/probeloop.h"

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

} // namespace

bool issweptpin(const board &b, std::uint32_t p) {
  int mode = b.pinmodes[p];
  return (mode == 'O' || mode == 'B') && issigned(b, p);
}

std::vector<std::uint32_t> sweeppins(const probesearch &s) {
  const board &b = *s.b;
  std::vector<std::uint32_t> pins;
  for (std::uint32_t c : sweepchips(s)) {
    for (std::uint32_t p = b.firstpin[c]; ofchip(b, p, c); ++p) {
      if (issweptpin(b, p)) {
        pins.push_back(p);
      }
    }
  }
  return pins;
}
