// Leads the search pin by pin and words its verdict; which chips form a loop is left to probeloop.
#include "find/probe.h"

#include "board/netkeys.h"
#include "board/nets.h"
#include "board/readings.h"
#include "find/probegates.h"
#include "find/probeloop.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace {

// The bytes at TEXT without the blanks around them.
void trimblanks(const char *&text, std::size_t &len) {
  while (len > 0 && isblankbyte(text[0])) {
    ++text;
    --len;
  }
  while (len > 0 && isblankbyte(text[len - 1])) {
    --len;
  }
}

std::string fieldtext(const char *field) {
  const char *text = field;
  std::size_t len = std::strlen(field);
  trimblanks(text, len);
  return {text, len};
}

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
    }
    if (s.driver[n] == NOWHERE_ON_BOARD) {
      s.driver[n] = bus;
      s.bus[n] = buspins > 1;
    }
  }
}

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

// True when an output drives NET.
bool hasoutput(const probesearch &s, std::uint32_t net) {
  std::uint32_t d = s.driver[net];
  return d != NOWHERE_ON_BOARD && s.b->pinmodes[d] == 'O';
}

// Begins the examination of the chip whose pin D drives the wrong pin W; INBUS when D is one of a bus's
// drivers.
void examinechip(probesearch &s, std::uint32_t w, std::uint32_t d, bool inbus) {
  std::uint32_t c = s.b->chipof[d];
  s.examined[c] = true;
  s.order.push_back(c);
  s.outs.push_back(d);
  lookpart(s, c);
  markgate(s, c, d);
  probeframe f{c, w, d, s.b->firstpin[c]};
  f.inbus = inbus;
  s.stack.push_back(f);
}

// Ends the examination on top of the stack: the one below goes on, and with none below every wrong
// input led round a loop.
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
  const board &b = *s.b;
  for (std::size_t i = 0; i < s.order.size(); ++i) {
    bool anywrong = false;
    for (std::uint32_t p = b.firstpin[s.order[i]]; ofchip(b, p, s.order[i]); ++p) {
      anywrong = anywrong || (isinputfor(s, p, s.outs[i]) && stateat(s, p) == NET_WRONG);
    }
    if (!anywrong) {
      setverdict(s, VERDICT_CHIP, s.order[i], s.outs[i]);
      s.outpin = s.outs[i];
      return;
    }
  }
}

// Follows the wrong pin W back to its net's driver: asks the driver's own reading first, and finds an
// open when it reads right, else examines its chip; a bus is examined driver by driver. True when it
// asked for a pin.
bool followpin(probesearch &s, std::uint32_t w) {
  const std::uint32_t net = s.b->netof[w];
  std::uint32_t d = s.driver[net];
  // Only the set-up drives it.
  if (d == NOWHERE_ON_BOARD || iscutpin(*s.b, w)) {
    setverdict(s, VERDICT_OUTSIDE, NOWHERE_ON_BOARD, w);
    return false;
  }
  if (s.bus[net]) {
    s.stack.push_back(probeframe{NOWHERE_ON_BOARD, w, NOWHERE_ON_BOARD, s.b->netstart[net]});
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
  examinechip(s, w, d, false);
  return false;
}

// True when the wrong input P leads somewhere not yet looked at: to no driver, to a driver whose gate
// was not examined, or to one that reads right, which tells of an open though its gate was examined.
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
  for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
    std::uint32_t q = b.netpins[k];
    if (isbusdriver(s, q) && (!gateexamined(s, q) || s.pinstate[q] == NET_RIGHT)) {
      return true;
    }
  }
  return false;
}

// One step of the examination of the bus on top of the stack: each driver read at its own pin, then
// each driver's chip examined. True when it asked for a pin.
bool examinebus(probesearch &s) {
  const board &b = *s.b;
  probeframe &f = s.stack.back();
  const std::uint32_t net = b.netof[f.entry];
  const std::uint32_t end = b.netstart[net + 1];
  if (!f.following) {
    for (; f.next < end; ++f.next) {
      std::uint32_t d = b.netpins[f.next];
      if (!isbusdriver(s, d)) {
        continue;
      }
      if (s.pinstate[d] == NET_UNREAD && issigned(b, d)) {
        ask(s, d);
        return true;
      }
      if (s.pinstate[d] == NET_RIGHT) {
        const std::uint32_t wrong = readingpin(s, f.entry);
        setverdict(s, VERDICT_OPEN, NOWHERE_ON_BOARD, wrong);
        s.rightpin = d;
        return false;
      }
    }
    f.following = true;
    f.next = b.netstart[net];
  }
  for (; f.next < end; ++f.next) {
    std::uint32_t d = b.netpins[f.next];
    if (isbusdriver(s, d) && !gateexamined(s, d)) {
      ++f.next;
      // F may go with the push.
      examinechip(s, f.entry, d, true);
      return false;
    }
  }
  if (!f.anywrong) {
    setverdict(s, VERDICT_BUS, NOWHERE_ON_BOARD, f.entry);
    return false;
  }
  popframe(s);
  return false;
}

// One step of the examination on top of the stack: true when it asked for a pin.
bool examinetop(probesearch &s) {
  const board &b = *s.b;
  probeframe &f = s.stack.back();
  if (f.chip == NOWHERE_ON_BOARD) {
    return examinebus(s);
  }
  if (!f.following) {
    // Each input at the chip's own pin: a net read right elsewhere says nothing of an open before it.
    for (; ofchip(b, f.next, f.chip); ++f.next) {
      if (isinputfor(s, f.next, f.out) && s.pinstate[f.next] == NET_UNREAD) {
        ask(s, f.next);
        return true;
      }
    }
    f.following = true;
    f.next = b.firstpin[f.chip];
    bool anywrong = false;
    for (std::uint32_t p = f.next; ofchip(b, p, f.chip); ++p) {
      anywrong = anywrong || (isinputfor(s, p, f.out) && stateat(s, p) == NET_WRONG);
    }
    if (!anywrong && f.inbus) {
      s.stack.pop_back();
      return false;
    }
    if (!anywrong) {
      const std::uint32_t out = f.out;
      setverdict(s, VERDICT_CHIP, f.chip, f.entry);
      s.outpin = out;
      return false;
    }
    if (f.inbus) {
      s.stack[s.stack.size() - 2].anywrong = true;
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

// True when pin P is one that the sweep reads: an output or a bus pin, with a signature.
bool issweptpin(const board &b, std::uint32_t p) {
  int mode = b.pinmodes[p];
  return (mode == 'O' || mode == 'B') && issigned(b, p);
}

// True when pin P is an input of its chip as the board is wired, whether it has a signature or not.
bool iswiredinput(const probesearch &s, std::uint32_t p) {
  int mode = s.b->pinmodes[p];
  return mode == 'I' || (mode == 'B' && hasoutput(s, s.b->netof[p]));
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

// The pins that the sweep reads, chip by chip in the sweep's order.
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
// board. True when it asked for a pin.
bool readoutputs(probesearch &s) {
  for (; s.nextoutput < s.b->pins.size(); ++s.nextoutput) {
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
        fieldtext(b.pins[p]->psig.data()).find_first_not_of('0') != std::string::npos) {
      return p;
    }
  }
  return NOWHERE_ON_BOARD;
}

// Keeps the reading LEN bytes at TEXT of pin INDEX: its length seven bits a byte, the last byte's top
// bit clear, then its bytes.
void keepreading(probesearch &s, std::uint32_t index, const char *text, std::size_t len) {
  // Their places are kept in 32 bits, like every index of the board.
  constexpr std::size_t most = 16;
  if (len >= NOWHERE_ON_BOARD - most - s.readings.size()) {
    throw std::bad_alloc();
  }
  s.readingat[index] = static_cast<std::uint32_t>(s.readings.size());
  std::size_t rest = len;
  do {
    auto low = static_cast<unsigned char>(rest & 0x7FU);
    rest >>= 7U;
    s.readings.push_back(static_cast<char>(rest != 0 ? low | 0x80U : low));
  } while (rest != 0);
  s.readings.append(text, len);
}

// The reading kept of pin INDEX, which must have one: LEN bytes at the place given back.
const char *keptreading(const probesearch &s, std::uint32_t index, std::size_t *len) {
  std::uint32_t at = s.readingat[index];
  *len = 0;
  unsigned shift = 0;
  for (unsigned char byte = 0x80; (byte & 0x80U) != 0; shift += 7) {
    byte = static_cast<unsigned char>(s.readings[at++]);
    *len |= std::size_t{byte & 0x7FU} << shift;
  }
  return s.readings.data() + at;
}

std::string pinnumber(const pin &q) {
  return fieldtext(q.pnum.data());
}

// A handful of items is enough to look at; the rest are only counted.
constexpr std::size_t HANDFUL = 8;

struct handful {
  std::vector<std::string> items;
  std::size_t more = 0;
};

// True when H would take one more item; else counts it, so that an item is made only when it is kept.
bool takesone(handful &h) {
  if (h.items.size() < HANDFUL) {
    return true;
  }
  ++h.more;
  return false;
}

std::size_t handfulsize(const handful &h) {
  return h.items.size() + h.more;
}

// The items of H joined as "1, 2, 3", and the count of the rest.
std::string listhandful(const handful &h) {
  std::string text;
  for (const std::string &n : h.items) {
    text += text.empty() ? n : ", " + n;
  }
  return h.more > 0 ? text + " and " + std::to_string(h.more) + " more" : text;
}

// "U3.9 (/Y6) reads 0000, expected 5F8C" for the pin AT that a reading was taken at.
std::string wrongtext(const probesearch &s, std::uint32_t at) {
  return pinnamed(*s.b, at) + " reads " + readingtext(s, at) + ", expected " + pinsignature(*s.b, at);
}

// The line of the chip's inputs in H, as "Its inputs 1, 2 read right.", with where its gate came from
// on the first such line.
void listinputs(std::vector<std::string> &lines, const handful &h, const char *one, const char *many,
                std::string &source) {
  if (!h.items.empty()) {
    lines.push_back((handfulsize(h) == 1 ? "Its input " : "Its inputs ") + listhandful(h) +
                    (handfulsize(h) == 1 ? one : many) + source + ".");
    source.clear();
  }
}

// Why the chip is suspected: its wrong output, its inputs, and the other pins of that net.
void explainchip(const probesearch &s, std::vector<std::string> &lines) {
  const board &b = *s.b;
  std::uint32_t net = b.netof[s.wrongpin];
  std::uint32_t d = s.outpin;
  const pin &out = *b.pins[d];
  std::string name = fieldtext(out.pname.data());
  std::string output = "Its output " + pinnumber(out) + (name.empty() ? "" : " (" + name + ")");
  const bool outputread = s.pinstate[d] == NET_WRONG;
  if (outputread) {
    lines.push_back(output + " reads " + readingtext(s, d) + ", expected " + pinsignature(b, d) + ".");
  } else {
    lines.push_back(output + (issigned(b, d) ? " was not read: " : " has no signature to read: ") +
                    wrongtext(s, readingpin(s, s.wrongpin)) + ".");
  }
  handful right;
  handful unread;
  for (std::uint32_t p = b.firstpin[s.suspect]; ofchip(b, p, s.suspect); ++p) {
    if (isinputfor(s, p, d)) {
      handful &h = s.pinstate[p] == NET_RIGHT ? right : unread;
      if (takesone(h)) {
        h.items.push_back(pinnumber(*b.pins[p]));
      }
    }
  }
  std::string source = gatesource(s, d);
  if (right.items.empty() && unread.items.empty()) {
    lines.push_back("It has no inputs to read" + source + ".");
  }
  listinputs(lines, right, " reads right", " read right", source);
  listinputs(lines, unread, " was not read", " were not read", source);
  // An output not read may well be right, and the fault lie between it and the wrong reading.
  if (!outputread) {
    lines.push_back("Or an open between " + pinlabel(b, d) + " and " +
                    pinlabel(b, readingpin(s, s.wrongpin)) + ".");
  }
  handful others;
  for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
    std::uint32_t p = b.netpins[k];
    if (p != d && !iscutpin(b, p) && takesone(others)) {
      others.items.push_back(pinlabel(b, p));
    }
  }
  if (!others.items.empty()) {
    lines.push_back("Or a short on that net, with " + listhandful(others) + ".");
  }
}

// The wrong inputs of the loop's chips with the pins that drive them, a handful of them; and where a
// driver was not read, the open that its wrong input may as well come from.
void explainloop(const probesearch &s, std::vector<std::string> &lines) {
  const board &b = *s.b;
  handful inputs;
  handful opens;
  // A chip met through two of its gates lists an input of both once.
  std::vector<bool> listed(b.pins.size(), false);
  for (std::uint32_t i : s.loopat) {
    const std::uint32_t c = s.order[i];
    for (std::uint32_t p = b.firstpin[c]; ofchip(b, p, c); ++p) {
      if (listed[p] || !isinputfor(s, p, s.outs[i]) || stateat(s, p) != NET_WRONG) {
        continue;
      }
      listed[p] = true;
      std::uint32_t d = s.driver[b.netof[p]];
      if (takesone(inputs)) {
        inputs.items.push_back(pinnamed(b, p) + " from " + pinnamed(b, d));
      }
      if (s.pinstate[d] != NET_WRONG && takesone(opens)) {
        opens.items.push_back(pinlabel(b, d) + " and " + pinlabel(b, readingpin(s, p)));
      }
    }
  }
  lines.push_back("Wrong inputs: " + listhandful(inputs) + ".");
  if (!opens.items.empty()) {
    lines.push_back("Or an open between " + listhandful(opens) + ".");
  }
}

void explainallright(const probesearch &s, std::vector<std::string> &lines) {
  const board &b = *s.b;
  bool anyright = false;
  handful unread;
  for (std::uint32_t p : s.sweep) {
    anyright = anyright || stateat(s, p) == NET_RIGHT;
    if (s.pinstate[p] == NET_SKIPPED && takesone(unread)) {
      unread.items.push_back(pinlabel(b, p));
    }
  }
  if (!anyright) {
    lines.emplace_back("No output of the board was read.");
    return;
  }
  lines.emplace_back("Every output reads right.");
  if (!unread.items.empty()) {
    lines.push_back("But " + listhandful(unread) + (handfulsize(unread) == 1 ? " was" : " were") +
                    " not read.");
  }
}

// The items of H joined as "U2, U3 or U9", and the count of the rest.
std::string listchoice(const handful &h) {
  std::string text;
  for (std::size_t i = 0; i < h.items.size(); ++i) {
    bool last = i + 1 == h.items.size() && h.more == 0;
    text += i == 0 ? h.items[i] : (last ? " or " : ", ") + h.items[i];
  }
  return h.more > 0 ? text + " or " + std::to_string(h.more) + " more" : text;
}

// The first label that a pin of NET names, or nothing.
std::string netlabel(const board &b, std::uint32_t net) {
  std::vector<connitem> items;
  for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
    readitems(b, b.netpins[k], items);
    for (const connitem &item : items) {
      if (item.kind == ITEM_LABEL) {
        return {item.text, item.len};
      }
    }
  }
  return {};
}

// The chips that drive the wrong bus, each of whose inputs reads right, and the other pins of the bus.
void explainbus(const probesearch &s, std::vector<std::string> &lines) {
  const board &b = *s.b;
  const std::uint32_t net = b.netof[s.wrongpin];
  handful chips;
  handful others;
  for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
    std::uint32_t q = b.netpins[k];
    if (isbusdriver(s, q)) {
      if (takesone(chips)) {
        chips.items.push_back(chiplabel(b, b.chipof[q]));
      }
    } else if (!iscutpin(b, q) && takesone(others)) {
      others.items.push_back(pinlabel(b, q));
    }
  }
  std::string label = netlabel(b, net);
  lines.push_back("Suspect: " + listchoice(chips) + ", which drive " +
                  (label.empty() ? "the net of " + pinlabel(b, s.wrongpin) : label));
  lines.push_back(wrongtext(s, readingpin(s, s.wrongpin)) + ", and the inputs of each of them read right.");
  if (!others.items.empty()) {
    lines.push_back("Or a short on that net, with " + listhandful(others) + ".");
  }
}

// True when the wrong reading of pin P is the LEN bytes at TEXT, capitals and small letters alike.
bool readswrongas(const probesearch &s, std::uint32_t p, const char *text, std::size_t len) {
  if (p == NOWHERE_ON_BOARD || s.pinstate[p] != NET_WRONG || s.readingat[p] == NOWHERE_ON_BOARD) {
    return false;
  }
  std::size_t n = 0;
  const char *kept = keptreading(s, p, &n);
  return samesignature(kept, n, text, len);
}

// "U6.35 reads 0000, as GND does: stuck low, or shorted to it." for the READING of pin AT, which is the
// signature of the power pin Q: its net by its label, else Q by its name.
std::string stuckline(const board &b, std::uint32_t at, const std::string &reading, std::uint32_t q) {
  std::string name = netlabel(b, b.netof[q]);
  name = name.empty() ? fieldtext(b.pins[q]->pname.data()) : name;
  name = name.empty() ? pinlabel(b, q) : name;
  const bool low = pinsignature(b, q).find_first_not_of('0') == std::string::npos;
  return pinlabel(b, at) + " reads " + reading + ", as " + name +
         " does: " + (low ? "stuck low" : "stuck high") + ", or shorted to it.";
}

// What the wrong reading of pin AT looks like: the signature of a power pin's net, as a pin stuck at
// it or shorted to it would read; else the same wrong reading as another net's, as two bridged nets
// would. Nothing when it looks like neither.
void explainlook(const probesearch &s, std::uint32_t at, std::vector<std::string> &lines) {
  const board &b = *s.b;
  if (at == NOWHERE_ON_BOARD || s.pinstate[at] != NET_WRONG || s.readingat[at] == NOWHERE_ON_BOARD) {
    return;
  }
  std::size_t len = 0;
  const char *text = keptreading(s, at, &len);
  const std::string reading(text, len);
  for (std::uint32_t q = 0; q < b.pins.size(); ++q) {
    if (b.pinmodes[q] != 'P' || !issigned(b, q)) {
      continue;
    }
    std::string sig = pinsignature(b, q);
    if (!samesignature(sig.data(), sig.size(), text, len)) {
      continue;
    }
    lines.push_back(stuckline(b, at, reading, q));
    return;
  }
  const std::uint32_t net = b.netof[at];
  const std::uint32_t read = s.readat[net];
  const std::uint32_t first = read != NOWHERE_ON_BOARD && s.pinstate[read] == NET_WRONG ? read : at;
  for (std::uint32_t n = 0; n < netcount(b); ++n) {
    if (n != net && readswrongas(s, s.readat[n], text, len)) {
      lines.push_back(pinlabel(b, first) + " and " + pinlabel(b, s.readat[n]) + " read the same wrong " +
                      reading + ": their nets may be bridged.");
      return;
    }
  }
}

void explainloopverdict(const probesearch &s, std::vector<std::string> &lines) {
  handful chips;
  for (std::uint32_t c : s.loop) {
    if (takesone(chips)) {
      chips.items.push_back(chiplabel(*s.b, c));
    }
  }
  lines.push_back("Suspect: " + listhandful(chips));
  lines.emplace_back(s.loop.size() == 1
                         ? "Its wrong inputs all come from its own outputs: the fault is inside this loop."
                         : "Their wrong inputs all come from one another: the fault is inside this loop.");
  explainloop(s, lines);
}

} // namespace

bool readsexactly(const board &b, std::uint32_t p, const char *text, std::size_t len) {
  constexpr std::size_t packed = 7;
  return len <= packed && std::memchr(text, '\0', len) == nullptr && packtext(text, len) == b.pinsigs[p];
}

bool isinputfor(const probesearch &s, std::uint32_t index, std::uint32_t out) {
  const board &b = *s.b;
  const int mode = b.pinmodes[index];
  return issigned(b, index) && (mode == 'I' || (mode == 'B' && hasoutput(s, b.netof[index]))) &&
         ingateof(s, index, out);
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

int pinmode(const pin &q) {
  return std::toupper(static_cast<unsigned char>(q.pmode));
}

bool readsright(const pin &q, const char *text, std::size_t len) {
  const char *expected = q.psig.data();
  std::size_t size = strnlen(expected, q.psig.size());
  trimblanks(expected, size);
  trimblanks(text, len);
  return size == 0 || samesignature(text, len, expected, size);
}

bool iscutpin(const board &b, std::uint32_t index) {
  return b.pinmodes[index] == 'X';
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
  finddrivers(s);
  s.setuppin = findsetuppin(b);
  return s;
}

std::uint32_t nextpin(probesearch &s) {
  if (s.asking != NOWHERE_ON_BOARD) {
    return s.asking;
  }
  if (s.verdict == VERDICT_NONE && !s.setupchecked && s.setuppin != NOWHERE_ON_BOARD) {
    unsigned char st = s.pinstate[s.setuppin];
    if (st == NET_UNREAD && !s.readingsgiven) {
      return ask(s, s.setuppin);
    }
    s.setupchecked = true;
    if (st == NET_WRONG) {
      setverdict(s, VERDICT_SETUP, NOWHERE_ON_BOARD, s.setuppin);
    }
  }
  while (s.verdict == VERDICT_NONE) {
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
  netstate st = len == 0                                           ? NET_SKIPPED
                : exactly || readsright(*b.pins[index], text, len) ? NET_RIGHT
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

std::string readingtext(const probesearch &s, std::uint32_t index) {
  if (s.readingat[index] == NOWHERE_ON_BOARD) {
    return pinsignature(*s.b, index);
  }
  std::size_t len = 0;
  const char *text = keptreading(s, index, &len);
  return {text, len};
}

std::string chiplabel(const board &b, std::uint32_t chip) {
  return fieldtext(b.chips[chip]->cnumsys.data());
}

std::string pinsignature(const board &b, std::uint32_t index) {
  return fieldtext(b.pins[index]->psig.data());
}

std::string pinlabel(const board &b, std::uint32_t index) {
  return chiplabel(b, b.chipof[index]) + "." + pinnumber(*b.pins[index]);
}

std::string pinnamed(const board &b, std::uint32_t index) {
  std::string name = fieldtext(b.pins[index]->pname.data());
  return pinlabel(b, index) + (name.empty() ? "" : " (" + name + ")");
}

std::vector<std::string> verdictlines(const probesearch &s) {
  const board &b = *s.b;
  std::vector<std::string> lines;
  if (s.verdict == VERDICT_ALLRIGHT) {
    explainallright(s, lines);
  } else if (s.verdict == VERDICT_CHIP) {
    lines.push_back("Suspect: " + chiplabel(b, s.suspect));
    explainchip(s, lines);
    explainlook(s, s.pinstate[s.outpin] == NET_WRONG ? s.outpin : readingpin(s, s.wrongpin), lines);
  } else if (s.verdict == VERDICT_OPEN) {
    lines.push_back("Suspect: an open between " + pinlabel(b, s.rightpin) + " and " +
                    pinlabel(b, s.wrongpin));
    lines.push_back(
        pinnamed(b, s.rightpin) + " reads right and " + pinnamed(b, s.wrongpin) +
        " reads wrong on the same net: a cracked trace, a socket or a solder joint between them.");
    explainlook(s, s.wrongpin, lines);
  } else if (s.verdict == VERDICT_OUTSIDE) {
    if (iscutpin(b, s.wrongpin)) {
      lines.push_back("Suspect: the set-up, at " + pinlabel(b, s.wrongpin));
      lines.push_back(wrongtext(s, s.wrongpin) +
                      ", and the set-up cuts it from its net: check what holds it.");
    } else {
      lines.push_back("Suspect: outside the board, on the net of " + pinlabel(b, s.wrongpin));
      lines.push_back(wrongtext(s, readingpin(s, s.wrongpin)) + ", and no chip of the board drives its net.");
    }
    explainlook(s, readingpin(s, s.wrongpin), lines);
  } else if (s.verdict == VERDICT_LOOP) {
    explainloopverdict(s, lines);
  } else if (s.verdict == VERDICT_SETUP) {
    lines.push_back("The set-up is wrong: " + wrongtext(s, s.wrongpin) + ".");
    lines.emplace_back(
        "Check the analyser's start, stop and clock, and the supply, before any other reading.");
  } else if (s.verdict == VERDICT_BUS) {
    explainbus(s, lines);
    explainlook(s, readingpin(s, s.wrongpin), lines);
  } else if (s.verdict == VERDICT_NOGATE) {
    lines.push_back("No gate at " + pinlabel(b, s.wrongpin) +
                    ": the analyser's start or stop does not arrive.");
    lines.emplace_back("Check them, and the clock, with a logic probe.");
  } else if (s.verdict == VERDICT_NOOUTPUT && s.start != NOWHERE_ON_BOARD) {
    lines.push_back(pinlabel(b, s.start) +
                    (s.pinstate[s.start] == NET_SKIPPED ? " was not read" : " reads right") +
                    ", and no output of the board is known to read next.");
  }
  return lines;
}
