// The examination of a wrong bus: each driver's selects read, memories first, a wrong one followed at
// once; the drivers whose selects read right named together, or the one of them examined whole.
#include "find/probeloop.h"
#include "find/probenames.h"
#include "find/probesteps.h"

#include "find/probe.h"
#include "find/probegates.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// The pins that drive the bus NET, one for each chip, the memories' first, in file order among equals.
std::vector<std::uint32_t> busdrivers(const probesearch &s, std::uint32_t net) {
  const board &b = *s.b;
  std::vector<std::uint32_t> drivers;
  std::unordered_set<std::uint32_t> chips;
  for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
    std::uint32_t d = b.netpins[k];
    if (isbusdriver(s, d) && chips.insert(b.chipof[d]).second) {
      drivers.push_back(d);
    }
  }
  std::stable_partition(drivers.begin(), drivers.end(),
                        [&](std::uint32_t d) { return ismemory(b, b.chipof[d]); });
  return drivers;
}

} // namespace

bool selectsright(const probesearch &s, std::uint32_t d) {
  const board &b = *s.b;
  const std::uint32_t c = b.chipof[d];
  for (std::uint32_t p = b.firstpin[c]; ofchip(b, p, c); ++p) {
    if (isinputfor(s, p, d) && isselectpin(s, p) && stateat(s, p) == NET_WRONG) {
      return false;
    }
  }
  return true;
}

void startbus(probesearch &s, std::uint32_t w) {
  const board &b = *s.b;
  const std::uint32_t net = b.netof[w];
  s.busexamined[net] = true;
  probeframe f{NOWHERE_ON_BOARD, w, NOWHERE_ON_BOARD, 0, false, 0, NOWHERE_ON_BOARD, {}, {}};
  f.drivers = busdrivers(s, net);
  // Their selects are told by their parts' names where the libraries have them.
  for (std::uint32_t d : f.drivers) {
    lookpart(s, b.chipof[d]);
  }
  s.stack.push_back(std::move(f));
}

namespace {

// The bus read at its first driver's own pin when its wrong reading was taken elsewhere; a driver read
// right where the bus reads wrong tells of an open between them. True when it asked for a pin, or
// found the open.
bool readfirstdriver(probesearch &s, probeframe &f) {
  const board &b = *s.b;
  const std::uint32_t net = b.netof[f.entry];
  const std::uint32_t wrong = readingpin(s, f.entry);
  if (f.next == 0 && f.at == NOWHERE_ON_BOARD && !f.drivers.empty() && wrong != NOWHERE_ON_BOARD &&
      !isbusdriver(s, wrong) && s.pinstate[f.drivers[0]] == NET_UNREAD && issigned(b, f.drivers[0])) {
    ask(s, f.drivers[0]);
    return true;
  }
  for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
    std::uint32_t d = b.netpins[k];
    if (isbusdriver(s, d) && s.pinstate[d] == NET_RIGHT) {
      setverdict(s, VERDICT_OPEN, NOWHERE_ON_BOARD, wrong);
      s.rightpin = d;
      return true;
    }
  }
  return false;
}

} // namespace

bool examinebus(probesearch &s) {
  const board &b = *s.b;
  probeframe &f = s.stack.back();
  if (f.next == 0 && f.at == NOWHERE_ON_BOARD && readfirstdriver(s, f)) {
    return s.asking != NOWHERE_ON_BOARD;
  }
  for (; !f.following && f.next < f.drivers.size(); ++f.next, f.at = NOWHERE_ON_BOARD) {
    const std::uint32_t d = f.drivers[f.next];
    const std::uint32_t c = b.chipof[d];
    f.at = f.at == NOWHERE_ON_BOARD ? b.firstpin[c] : f.at;
    for (; ofchip(b, f.at, c); ++f.at) {
      const std::uint32_t p = f.at;
      // A select tied to a supply tells nothing; one that the drivers share is read once, as no chip
      // is blamed alone on it: a driver with an open there is one of those named.
      const std::uint32_t net = b.netof[p];
      if (!isinputfor(s, p, d) || !isselectpin(s, p) || s.supply[net]) {
        continue;
      }
      const bool shared = f.selects.count(net) != 0;
      if (s.pinstate[p] == NET_UNREAD && !shared) {
        ask(s, p);
        return true;
      }
      f.selects.insert(net);
      if (stateat(s, p) == NET_WRONG && worthfollowing(s, p)) {
        ++f.at;
        // F may go with a push.
        return followpin(s, p);
      }
    }
  }
  f.following = true;
  std::vector<std::uint32_t> suspects;
  for (std::uint32_t d : f.drivers) {
    if (selectsright(s, d)) {
      suspects.push_back(d);
    }
  }
  if (suspects.empty() || (suspects.size() == 1 && gateexamined(s, suspects[0]))) {
    popframe(s);
  } else if (suspects.size() == 1) {
    // The one chip that may drive it wrong is read whole, as any chip named alone is.
    const std::uint32_t entry = f.entry;
    s.stack.pop_back();
    examinechip(s, entry, suspects[0]);
  } else {
    proposeverdict(s, VERDICT_BUS, NOWHERE_ON_BOARD, f.entry, NOWHERE_ON_BOARD);
  }
  return false;
}
