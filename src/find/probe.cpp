// Leads the search pin by pin; which chips form a loop is left to probeloop, the sweep inside the board
// to probesweep, a bus to probebus, the nets next to a wrong one to probeneighbours, the readings kept
// to probereading, the verdict's words to probeverdict.
#include "find/probe.h"

#include "board/netkeys.h"
#include "board/nets.h"
#include "board/readings.h"
#include "find/probegates.h"
#include "find/probeloop.h"
#include "find/probenames.h"
#include "find/probereading.h"
#include "find/probesteps.h"
#include "find/probesweep.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

bool isinputmode(int mode) {
  return mode == 'I' || mode == 'B';
}

// The driver of each net: its first pin of mode O in file order, else its first of mode B; and the
// nets that are buses of more than one.
void finddrivers(probesearch &s) {
  const board &b = *s.b;
  std::size_t nets = netcount(b);
  s.driver.assign(nets, NOWHERE_ON_BOARD);
  s.hasinput.assign(nets, false);
  s.bus.assign(nets, false);
  s.supply.assign(nets, false);
  for (std::size_t n = 0; n < nets; ++n) {
    std::uint32_t bus = NOWHERE_ON_BOARD;
    std::uint32_t buspins = 0;
    for (std::uint32_t k = b.netstart[n]; k < b.netstart[n + 1]; ++k) {
      std::uint32_t p = b.netpins[k];
      int mode = b.pinmodes[p];
      if (mode == 'O' && s.driver[n] == NOWHERE_ON_BOARD) {
        s.driver[n] = p;
      } else if (mode == 'B') {
        bus = bus == NOWHERE_ON_BOARD ? p : bus;
        ++buspins;
      }
      if (isinputmode(mode)) {
        s.hasinput[n] = true;
      }
      if (mode == 'P') {
        s.supply[n] = true;
      }
    }
    if (s.driver[n] == NOWHERE_ON_BOARD) {
      s.driver[n] = bus;
      s.bus[n] = buspins > 1;
    }
  }
}

// True when an output drives NET.
bool hasoutput(const probesearch &s, std::uint32_t net) {
  std::uint32_t d = s.driver[net];
  return d != NOWHERE_ON_BOARD && s.b->pinmodes[d] == 'O';
}

// On a net that no chip drives, a pin other than WRONG to read it at: one read right, else the first
// not read yet; a pin the set-up cuts or one without a signature is none.
std::uint32_t otherpin(const probesearch &s, std::uint32_t net, std::uint32_t wrong) {
  const board &b = *s.b;
  std::uint32_t unread = NOWHERE_ON_BOARD;
  for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
    const std::uint32_t q = b.netpins[k];
    if (q == wrong || iscutpin(b, q) || !issigned(b, q)) {
      continue;
    }
    if (s.pinstate[q] == NET_RIGHT) {
      return q;
    }
    if (s.pinstate[q] == NET_UNREAD && unread == NOWHERE_ON_BOARD) {
      unread = q;
    }
  }
  return unread;
}

} // namespace

std::uint32_t ask(probesearch &s, std::uint32_t index) {
  s.asking = index;
  return index;
}

void setverdict(probesearch &s, verdictkind kind, std::uint32_t chip, std::uint32_t pin) {
  s.verdict = kind;
  s.suspect = chip;
  s.wrongpin = pin;
  s.stack.clear();
}

void proposeverdict(probesearch &s, verdictkind kind, std::uint32_t chip, std::uint32_t pin,
                    std::uint32_t out) {
  s.pending = kind;
  s.pendingchip = chip;
  s.pendingpin = pin;
  s.pendingout = out;
  s.stack.clear();
}

void examinechip(probesearch &s, std::uint32_t w, std::uint32_t d) {
  std::uint32_t c = s.b->chipof[d];
  s.examined[c] = true;
  s.order.push_back(c);
  s.outs.push_back(d);
  lookpart(s, c);
  markgate(s, c, d);
  probeframe f{c, w, d, s.b->firstpin[c], false, 0, NOWHERE_ON_BOARD, {}, {}};
  s.stack.push_back(f);
}

void popframe(probesearch &s) {
  s.stack.pop_back();
  if (!s.stack.empty()) {
    return;
  }
  s.verdict = VERDICT_LOOP;
  s.loopat = findloop(s);
  s.loop = loopchips(s);
  if (!s.loop.empty()) {
    return;
  }
  // Every loop leads out to a bus's driver whose inputs read right: that one drives it wrong.
  for (std::size_t i = 0; i < s.order.size(); ++i) {
    if (inputsright(s, s.outs[i])) {
      s.verdict = VERDICT_NONE;
      proposeverdict(s, VERDICT_CHIP, s.order[i], s.outs[i], s.outs[i]);
      return;
    }
  }
}

// Asks the driver's own reading first, and finds an open when it reads right, else examines its chip;
// a bus is examined by its drivers' selects.
bool followpin(probesearch &s, std::uint32_t w) {
  const std::uint32_t net = s.b->netof[w];
  std::uint32_t d = s.driver[net];
  // Only the set-up drives it.
  if (iscutpin(*s.b, w)) {
    setverdict(s, VERDICT_OUTSIDE, NOWHERE_ON_BOARD, w);
    return false;
  }
  if (d == NOWHERE_ON_BOARD) {
    // Another pin of the net that reads right tells of an open at this one, not of the outside.
    const std::uint32_t wrong = readingpin(s, w);
    const std::uint32_t other = otherpin(s, net, wrong);
    if (other != NOWHERE_ON_BOARD && s.pinstate[other] == NET_UNREAD) {
      s.tracing = w;
      ask(s, other);
      return true;
    }
    if (other != NOWHERE_ON_BOARD && s.pinstate[other] == NET_RIGHT && wrong != NOWHERE_ON_BOARD &&
        s.pinstate[wrong] == NET_WRONG) {
      setverdict(s, VERDICT_OPEN, NOWHERE_ON_BOARD, wrong);
      s.rightpin = other;
      return false;
    }
    proposeverdict(s, VERDICT_OUTSIDE, NOWHERE_ON_BOARD, w, NOWHERE_ON_BOARD);
    return false;
  }
  if (s.bus[net]) {
    startbus(s, w);
    return false;
  }
  unsigned char own = s.pinstate[d];
  if (own == NET_UNREAD && issigned(*s.b, d)) {
    s.tracing = w;
    ask(s, d);
    return true;
  }
  if (own == NET_RIGHT) {
    setverdict(s, VERDICT_OPEN, NOWHERE_ON_BOARD, readingpin(s, w));
    s.rightpin = d;
    return false;
  }
  examinechip(s, w, d);
  return false;
}

// To no driver, to a driver whose gate was not examined, or to one that reads right, which tells of an
// open though its gate was examined; to a bus not examined yet.
bool worthfollowing(const probesearch &s, std::uint32_t p) {
  const board &b = *s.b;
  const std::uint32_t net = b.netof[p];
  std::uint32_t d = s.driver[net];
  if (d == NOWHERE_ON_BOARD) {
    return true;
  }
  if (!s.bus[net]) {
    return !gateexamined(s, d) || s.pinstate[d] == NET_RIGHT;
  }
  return !s.busexamined[net];
}

namespace {

// One step of the examination on top of the stack: true when it asked for a pin.
bool examinetop(probesearch &s) {
  const board &b = *s.b;
  probeframe &f = s.stack.back();
  if (f.chip == NOWHERE_ON_BOARD) {
    return examinebus(s);
  }
  if (!f.following) {
    // Each input at the chip's own pin: a net read right elsewhere says nothing of an open before it.
    // Those that enable, select or clock it first, a wrong one followed at once.
    for (; f.pass < 2; ++f.pass, f.next = b.firstpin[f.chip]) {
      for (; ofchip(b, f.next, f.chip); ++f.next) {
        const std::uint32_t p = f.next;
        if (!isinputfor(s, p, f.out) || isenablepin(s, p) != (f.pass == 0)) {
          continue;
        }
        if (s.pinstate[p] == NET_UNREAD) {
          ask(s, p);
          return true;
        }
        if (f.pass == 0 && stateat(s, p) == NET_WRONG && worthfollowing(s, p)) {
          ++f.next;
          // F may go with a push.
          return followpin(s, p);
        }
      }
    }
    f.following = true;
    f.next = b.firstpin[f.chip];
    if (inputsright(s, f.out)) {
      proposeverdict(s, VERDICT_CHIP, f.chip, f.entry, f.out);
      return false;
    }
  }
  for (; ofchip(b, f.next, f.chip); ++f.next) {
    std::uint32_t p = f.next;
    if (isinputfor(s, p, f.out) && stateat(s, p) == NET_WRONG && worthfollowing(s, p)) {
      ++f.next;
      // F may go with a push.
      return followpin(s, p);
    }
  }
  popframe(s);
  return false;
}

// The outputs and bus pins inside the board, each net read once, the first wrong one followed back.
// True when it asked for a pin.
bool sweepboard(probesearch &s) {
  if (!s.sweepmade) {
    s.sweep = sweeppins(s);
    s.sweepmade = true;
  }
  for (; s.nextsweep < s.sweep.size(); ++s.nextsweep) {
    std::uint32_t p = s.sweep[s.nextsweep];
    unsigned char st = stateat(s, p);
    if (st == NET_UNREAD) {
      ask(s, p);
      return true;
    }
    if (st == NET_WRONG) {
      ++s.nextsweep;
      return followpin(s, p);
    }
  }
  s.verdict = s.sweep.empty() ? VERDICT_NOOUTPUT : VERDICT_ALLRIGHT;
  return false;
}

// The board's outputs in file order, the first wrong one followed back; then the sweep inside the
// board. A board in free-run is swept at once from the chip that the set-up cuts. True when it asked
// for a pin.
bool readoutputs(probesearch &s) {
  for (; !s.freerun && s.nextoutput < s.b->pins.size(); ++s.nextoutput) {
    std::uint32_t p = s.nextoutput;
    if (!isboardoutput(s, p)) {
      continue;
    }
    unsigned char st = stateat(s, p);
    if (st == NET_UNREAD) {
      ask(s, p);
      return true;
    }
    if (st == NET_WRONG) {
      ++s.nextoutput;
      return followpin(s, p);
    }
  }
  return sweepboard(s);
}

// The first pin of mode P whose signature is not all zeros, or none.
std::uint32_t findsetuppin(const board &b) {
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    if (b.pinmodes[p] == 'P' && issigned(b, p) &&
        pinsignature(b, p).find_first_not_of('0') != std::string::npos) {
      return p;
    }
  }
  return NOWHERE_ON_BOARD;
}

// The first pin of the set-up's net that reads wrong, its own power pin first; none when none does.
std::uint32_t setupwrong(const probesearch &s) {
  const board &b = *s.b;
  if (s.pinstate[s.setuppin] == NET_WRONG) {
    return s.setuppin;
  }
  const std::uint32_t net = b.netof[s.setuppin];
  for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
    if (s.pinstate[b.netpins[k]] == NET_WRONG) {
      return b.netpins[k];
    }
  }
  return NOWHERE_ON_BOARD;
}

// The set-up checked before any other reading, at whichever pin of its net it was read: true when it
// asked for its pin.
bool checksetup(probesearch &s) {
  if (s.verdict != VERDICT_NONE || s.setupchecked || s.setuppin == NOWHERE_ON_BOARD) {
    return false;
  }
  std::uint32_t wrong = setupwrong(s);
  if (wrong != NOWHERE_ON_BOARD) {
    s.setupchecked = true;
    setverdict(s, VERDICT_SETUP, NOWHERE_ON_BOARD, wrong);
    return false;
  }
  if (s.pinstate[s.setuppin] == NET_UNREAD && s.readat[s.b->netof[s.setuppin]] == NOWHERE_ON_BOARD) {
    ask(s, s.setuppin);
    return true;
  }
  s.setupchecked = true;
  return false;
}

} // namespace

bool isinputfor(const probesearch &s, std::uint32_t index, std::uint32_t out) {
  const board &b = *s.b;
  const int mode = b.pinmodes[index];
  return issigned(b, index) && (mode == 'I' || (mode == 'B' && hasoutput(s, b.netof[index]))) &&
         ingateof(s, index, out);
}

bool inputsright(const probesearch &s, std::uint32_t out) {
  const board &b = *s.b;
  const std::uint32_t c = b.chipof[out];
  for (std::uint32_t p = b.firstpin[c]; ofchip(b, p, c); ++p) {
    if (isinputfor(s, p, out) && stateat(s, p) == NET_WRONG) {
      return false;
    }
  }
  return true;
}

bool isbusdriver(const probesearch &s, std::uint32_t index) {
  return s.b->pinmodes[index] == 'B' && !hasoutput(s, s.b->netof[index]);
}

unsigned char stateat(const probesearch &s, std::uint32_t index) {
  std::uint32_t at = readingpin(s, index);
  // A net read right at one pin and wrong at another says nothing of a pin between: it is read itself.
  constexpr unsigned bothways = (1U << NET_RIGHT) | (1U << NET_WRONG);
  if (at == NOWHERE_ON_BOARD || (at != index && (s.netreads[s.b->netof[index]] & bothways) == bothways)) {
    return NET_UNREAD;
  }
  return s.pinstate[at];
}

bool ofchip(const board &b, std::uint32_t index, std::uint32_t c) {
  return index < b.pins.size() && b.chipof[index] == c;
}

std::vector<std::uint32_t> unreadoutputs(const probesearch &s) {
  std::vector<std::uint32_t> unread;
  for (std::uint32_t p = 0; p < s.b->pins.size(); ++p) {
    if (issweptpin(*s.b, p) && s.pinstate[p] == NET_SKIPPED) {
      unread.push_back(p);
    }
  }
  return unread;
}

bool isboardoutput(const probesearch &s, std::uint32_t index) {
  const board &b = *s.b;
  std::uint32_t net = b.netof[index];
  return b.pinmodes[index] == 'O' && issigned(b, index) && !s.hasinput[net] && b.netleaves[net];
}

probesearch startsearch(const board &b, std::uint32_t start) {
  probesearch s;
  s.b = &b;
  s.start = start;
  s.pinstate.assign(b.pins.size(), NET_UNREAD);
  s.readingat.assign(b.pins.size(), NOWHERE_ON_BOARD);
  s.readat.assign(netcount(b), NOWHERE_ON_BOARD);
  s.netreads.assign(netcount(b), 0);
  s.examined.assign(b.chips.size(), false);
  s.busexamined.assign(netcount(b), false);
  finddrivers(s);
  for (std::uint32_t p = 0; p < b.pins.size() && !s.freerun; ++p) {
    s.freerun = iscutpin(b, p);
  }
  s.setuppin = findsetuppin(b);
  return s;
}

std::uint32_t nextpin(probesearch &s) {
  if (s.asking != NOWHERE_ON_BOARD) {
    return s.asking;
  }
  if (checksetup(s)) {
    return s.asking;
  }
  while (s.verdict == VERDICT_NONE) {
    if (s.pending != VERDICT_NONE) {
      if (readneighbours(s)) {
        return s.asking;
      }
      continue;
    }
    if (s.tracing != NOWHERE_ON_BOARD) {
      std::uint32_t w = s.tracing;
      s.tracing = NOWHERE_ON_BOARD;
      if (followpin(s, w)) {
        return s.asking;
      }
      continue;
    }
    if (!s.stack.empty()) {
      if (examinetop(s)) {
        return s.asking;
      }
      continue;
    }
    if (!s.started && s.start != NOWHERE_ON_BOARD) {
      if (stateat(s, s.start) == NET_UNREAD) {
        return ask(s, s.start);
      }
      s.started = true;
      if (stateat(s, s.start) == NET_WRONG) {
        if (followpin(s, s.start)) {
          return s.asking;
        }
        continue;
      }
    }
    s.started = true;
    if (readoutputs(s)) {
      return s.asking;
    }
  }
  return NOWHERE_ON_BOARD;
}

netstate takereadingat(probesearch &s, std::uint32_t index, const char *text, std::size_t len) {
  readingkind kind = readingkindof(text, len);
  // No signature anywhere says nothing of the board, but that the set-up is wrong: the search stops.
  if (kind == READING_NOGATE) {
    if (s.verdict == VERDICT_NONE) {
      setverdict(s, VERDICT_NOGATE, NOWHERE_ON_BOARD, index);
    }
    return NET_UNREAD;
  }
  // What no analyser shows was no reading: the pin is still to be read.
  if (kind != READING_SIGNATURE) {
    return NET_UNREAD;
  }
  if (s.pinstate[index] != NET_UNREAD) {
    return static_cast<netstate>(s.pinstate[index]);
  }
  const board &b = *s.b;
  // Judged by nothing, it tells nothing of the pin or of its net.
  if (!issigned(b, index)) {
    return NET_RIGHT;
  }
  trimblanks(text, len);
  bool exactly = len > 0 && readsexactly(b, index, text, len);
  netstate st = len == 0                                              ? NET_SKIPPED
                : exactly || readsright(b, *b.pins[index], text, len) ? NET_RIGHT
                                                                      : NET_WRONG;
  if (!exactly) {
    keepreading(s, index, text, len);
  }
  s.pinstate[index] = st;
  // Its signature is its own, and tells nothing of its net.
  if (iscutpin(b, index)) {
    return st;
  }
  std::uint32_t net = b.netof[index];
  s.netreads[net] = static_cast<unsigned char>(s.netreads[net] | 1U << st);
  if (s.readat[net] == NOWHERE_ON_BOARD) {
    s.readat[net] = index;
  }
  return st;
}

netstate takereading(probesearch &s, const char *text, std::size_t len) {
  std::uint32_t p = s.asking;
  if (p == NOWHERE_ON_BOARD) {
    return NET_UNREAD;
  }
  s.asking = NOWHERE_ON_BOARD;
  return takereadingat(s, p, text, len);
}

std::uint32_t readingpin(const probesearch &s, std::uint32_t index) {
  if (s.pinstate[index] != NET_UNREAD) {
    return index;
  }
  return iscutpin(*s.b, index) ? NOWHERE_ON_BOARD : s.readat[s.b->netof[index]];
}
