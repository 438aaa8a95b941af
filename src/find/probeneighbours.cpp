// The nets next to a wrong net on its packages, read before a verdict is given: one that reads the
// same wrong signature, or reads right what the wrong net reads, is bridged to it where the two pins
// stand side by side.
#include "find/probesteps.h"

#include "board/nets.h"
#include "find/probe.h"
#include "find/probeloop.h"

#include <array>
#include <string>
#include <unordered_set>

namespace {

// The number of pin P when it is a plain decimal one, else 0.
std::uint32_t dipnumber(const board &b, std::uint32_t p) {
  std::string_view text = fieldview(b, b.pins[p]->pnum);
  std::uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || n > 9999) {
      return 0;
    }
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

} // namespace

std::array<std::uint32_t, 2> dipneighbours(const board &b, std::uint32_t p) {
  std::array<std::uint32_t, 2> pins{NOWHERE_ON_BOARD, NOWHERE_ON_BOARD};
  const std::uint32_t c = b.chipof[p];
  const std::uint32_t n = dipnumber(b, p);
  if (n == 0) {
    return pins;
  }
  std::uint32_t count = 0;
  for (std::uint32_t q = b.firstpin[c]; ofchip(b, q, c); ++q) {
    count = std::max(count, dipnumber(b, q));
  }
  count += count % 2;
  const std::uint32_t half = count / 2;
  auto pinnumbered = [&](std::uint32_t k) {
    std::string number = std::to_string(k);
    return findpinof(b, c, number.data(), number.size());
  };
  if (n > 1 && n != half + 1) {
    pins[0] = pinnumbered(n - 1);
  }
  if (n < count && n != half) {
    pins[1] = pinnumbered(n + 1);
  }
  return pins;
}

namespace {

// True when pin R is worth reading for a bridge to the net WRONG: a signal of its own net, not a
// supply's, on a net that goes somewhere.
bool bridgeable(const probesearch &s, std::uint32_t r, std::uint32_t wrong) {
  const board &b = *s.b;
  if (r == NOWHERE_ON_BOARD || !issigned(b, r) || iscutpin(b, r)) {
    return false;
  }
  const std::uint32_t net = b.netof[r];
  return net != wrong && !s.supply[net] && (b.netstart[net + 1] - b.netstart[net] > 1 || b.netleaves[net]);
}

// True when pin AT's reading is wrong and is TEXT, capitals and small letters alike.
bool readswrongas(const probesearch &s, std::uint32_t at, const std::string &text) {
  if (at == NOWHERE_ON_BOARD || s.pinstate[at] != NET_WRONG) {
    return false;
  }
  std::string reading = readingtext(s, at);
  return samesignature(reading.data(), reading.size(), text.data(), text.size());
}

// True when pin R's own signature is TEXT, capitals and small letters alike.
bool readsrightas(const board &b, std::uint32_t r, const std::string &text) {
  std::string sig = pinsignature(b, r);
  return samesignature(sig.data(), sig.size(), text.data(), text.size());
}

// True when TEXT is the signature of a power pin of B: a net stuck at a supply, or shorted to it, which
// tells of no bridge between two signals.
bool readsasasupply(const board &b, const std::string &text) {
  for (std::uint32_t q = 0; q < b.pins.size(); ++q) {
    if (b.pinmodes[q] == 'P' && issigned(b, q)) {
      std::string sig = pinsignature(b, q);
      if (samesignature(sig.data(), sig.size(), text.data(), text.size())) {
        return true;
      }
    }
  }
  return false;
}

// True when pin Q of the wrong net is on a package that the held verdict names.
bool namedfirst(const probesearch &s, std::uint32_t q) {
  return s.b->chipof[q] == s.pendingchip || (s.pending == VERDICT_BUS && isbusdriver(s, q));
}

void givepending(probesearch &s) {
  const std::uint32_t out = s.pendingout;
  setverdict(s, s.pending, s.pendingchip, s.pendingpin);
  s.outpin = out;
  s.pending = VERDICT_NONE;
}

} // namespace

bool readneighbours(probesearch &s) {
  const board &b = *s.b;
  const std::uint32_t net = b.netof[s.pendingpin];
  const std::uint32_t at = readingpin(s, s.pendingpin);
  if (at == NOWHERE_ON_BOARD || s.pinstate[at] != NET_WRONG) {
    givepending(s);
    return false;
  }
  const std::string wrong = readingtext(s, at);
  if (readsasasupply(b, wrong)) {
    givepending(s);
    return false;
  }
  const std::uint64_t expected = b.pinsigs[at];
  std::unordered_set<std::uint32_t> nets;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
      const std::uint32_t q = b.netpins[k];
      if (iscutpin(b, q) || namedfirst(s, q) != (pass == 0)) {
        continue;
      }
      for (std::uint32_t r : dipneighbours(b, q)) {
        // Two nets of one signal, bridged, would read right.
        if (!bridgeable(s, r, net) || b.pinsigs[r] == expected || !nets.insert(b.netof[r]).second) {
          continue;
        }
        const unsigned char st = stateat(s, r);
        if (st == NET_UNREAD) {
          ask(s, r);
          return true;
        }
        // A wrong net that reads as its neighbour does right: the neighbour's driver wins the bridge.
        if ((st == NET_WRONG && readswrongas(s, readingpin(s, r), wrong)) ||
            (st == NET_RIGHT && readsrightas(b, r, wrong))) {
          s.pending = VERDICT_NONE;
          setverdict(s, VERDICT_BRIDGE, b.chipof[q], q);
          s.bridgepin = r;
          return false;
        }
      }
    }
  }
  givepending(s);
  return false;
}
