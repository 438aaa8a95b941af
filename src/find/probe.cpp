// Leads the search pin by pin and words its verdict; which chips form a loop is left to probeloop.
#include "find/probe.h"

#include "board/netkeys.h"
#include "find/probegates.h"
#include "find/probeloop.h"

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

// The driver of each net: its first pin of mode O in file order, else its first of mode B.
void finddrivers(probesearch &s) {
  const board &b = *s.b;
  std::size_t nets = netcount(b);
  s.driver.assign(nets, NOWHERE_ON_BOARD);
  s.hasinput.assign(nets, false);
  for (std::size_t n = 0; n < nets; ++n) {
    std::uint32_t bus = NOWHERE_ON_BOARD;
    for (std::uint32_t k = b.netstart[n]; k < b.netstart[n + 1]; ++k) {
      std::uint32_t p = b.netpins[k];
      int mode = b.pinmodes[p];
      if (mode == 'O' && s.driver[n] == NOWHERE_ON_BOARD) {
        s.driver[n] = p;
      } else if (mode == 'B' && bus == NOWHERE_ON_BOARD) {
        bus = p;
      }
      if (isinputmode(mode)) {
        s.hasinput[n] = true;
      }
    }
    if (s.driver[n] == NOWHERE_ON_BOARD) {
      s.driver[n] = bus;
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

// Begins the examination of the chip that drives the wrong pin W.
void examinechip(probesearch &s, std::uint32_t w, std::uint32_t d) {
  std::uint32_t c = s.b->chipof[d];
  s.examined[c] = true;
  s.order.push_back(c);
  lookpart(s, c);
  markgate(s, c, d);
  s.stack.push_back(probeframe{c, w, s.b->firstpin[c], false, d});
}

// Follows the wrong pin W back to its net's driver: asks the driver's own reading first, and finds an
// open when it reads right, else examines its chip. True when it asked for a pin.
bool followpin(probesearch &s, std::uint32_t w) {
  std::uint32_t d = s.driver[s.b->netof[w]];
  if (d == NOWHERE_ON_BOARD) {
    setverdict(s, VERDICT_OUTSIDE, NOWHERE_ON_BOARD, w);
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

// One step of the examination on top of the stack: true when it asked for a pin.
bool examinetop(probesearch &s) {
  const board &b = *s.b;
  probeframe &f = s.stack.back();
  if (!f.following) {
    for (; ofchip(b, f.next, f.chip); ++f.next) {
      if (countsfor(s, f.next, f.output) && stateat(s, f.next) == NET_UNREAD) {
        ask(s, f.next);
        return true;
      }
    }
    f.following = true;
    f.next = b.firstpin[f.chip];
    bool anywrong = false;
    for (std::uint32_t p = f.next; ofchip(b, p, f.chip); ++p) {
      anywrong = anywrong || (countsfor(s, p, f.output) && stateat(s, p) == NET_WRONG);
    }
    if (!anywrong) {
      setverdict(s, VERDICT_CHIP, f.chip, f.entry);
      return false;
    }
  }
  for (; ofchip(b, f.next, f.chip); ++f.next) {
    std::uint32_t p = f.next;
    if (!countsfor(s, p, f.output) || stateat(s, p) != NET_WRONG) {
      continue;
    }
    std::uint32_t d = s.driver[b.netof[p]];
    // A driver read right already tells of an open, though its gate was examined.
    if (d == NOWHERE_ON_BOARD || !gateexamined(s, d) || s.pinstate[d] == NET_RIGHT) {
      ++f.next;
      // F may go with a push.
      return followpin(s, p);
    }
  }
  s.stack.pop_back();
  if (s.stack.empty()) {
    s.verdict = VERDICT_LOOP;
    s.loopat = findloop(s);
    s.loop = loopchips(s);
  }
  return false;
}

// The board's outputs in file order, the first wrong one followed back. True when it asked for a pin.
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
  s.verdict = hasboardoutput(s) ? VERDICT_ALLRIGHT : VERDICT_NOOUTPUT;
  return false;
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
  std::uint32_t d = s.driver[net];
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
    if (countsfor(s, p, d)) {
      handful &h = stateat(s, p) == NET_RIGHT ? right : unread;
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
    if (p != d && takesone(others)) {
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
  std::vector<bool> listed(b.pins.size(), false);
  for (std::uint32_t i : s.loopat) {
    std::uint32_t c = s.order[i];
    for (std::uint32_t p = b.firstpin[c]; ofchip(b, p, c); ++p) {
      if (listed[p] || !countsfor(s, p, s.examinedfor[i]) || stateat(s, p) != NET_WRONG) {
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
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    if (isboardoutput(s, p)) {
      anyright = anyright || stateat(s, p) == NET_RIGHT;
      if (s.pinstate[p] == NET_SKIPPED && takesone(unread)) {
        unread.items.push_back(pinlabel(b, p));
      }
    }
  }
  if (!anyright) {
    lines.emplace_back("No output of the board was read.");
    return;
  }
  lines.emplace_back("Every output of the board reads right.");
  if (!unread.items.empty()) {
    lines.push_back("But " + listhandful(unread) + (handfulsize(unread) == 1 ? " was" : " were") +
                    " not read.");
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

// An input of its chip that the search reads: mode I or B, with a signature.
bool isreadinput(const board &b, std::uint32_t index) {
  return isinputmode(b.pinmodes[index]) && issigned(b, index);
}

bool isinputof(const probesearch &s, std::uint32_t index) {
  return isreadinput(*s.b, index) && s.driver[s.b->netof[index]] != index;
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
    if (isboardoutput(s, p) && s.pinstate[p] == NET_SKIPPED) {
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

bool isboardoutput(const probesearch &s, std::uint32_t index) {
  const board &b = *s.b;
  std::uint32_t net = b.netof[index];
  return b.pinmodes[index] == 'O' && issigned(b, index) && !s.hasinput[net] && b.netleaves[net];
}

bool hasboardoutput(const probesearch &s) {
  for (std::uint32_t p = 0; p < s.b->pins.size(); ++p) {
    if (isboardoutput(s, p)) {
      return true;
    }
  }
  return false;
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
  return s;
}

std::uint32_t nextpin(probesearch &s) {
  if (s.asking != NOWHERE_ON_BOARD) {
    return s.asking;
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
  return s.pinstate[index] != NET_UNREAD ? index : s.readat[s.b->netof[index]];
}

std::string readingtext(const probesearch &s, std::uint32_t index) {
  std::uint32_t at = s.readingat[index];
  if (at == NOWHERE_ON_BOARD) {
    return pinsignature(*s.b, index);
  }
  std::size_t len = 0;
  unsigned shift = 0;
  for (unsigned char byte = 0x80; (byte & 0x80U) != 0; shift += 7) {
    byte = static_cast<unsigned char>(s.readings[at++]);
    len |= std::size_t{byte & 0x7FU} << shift;
  }
  return s.readings.substr(at, len);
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
  } else if (s.verdict == VERDICT_OPEN) {
    lines.push_back("Suspect: an open between " + pinlabel(b, s.rightpin) + " and " +
                    pinlabel(b, s.wrongpin));
    lines.push_back(
        pinnamed(b, s.rightpin) + " reads right and " + pinnamed(b, s.wrongpin) +
        " reads wrong on the same net: a cracked trace, a socket or a solder joint between them.");
  } else if (s.verdict == VERDICT_OUTSIDE) {
    lines.push_back("Suspect: outside the board, on the net of " + pinlabel(b, s.wrongpin));
    lines.push_back(wrongtext(s, readingpin(s, s.wrongpin)) + ", and no chip of the board drives its net.");
  } else if (s.verdict == VERDICT_LOOP) {
    explainloopverdict(s, lines);
  } else if (s.verdict == VERDICT_NOOUTPUT && s.start != NOWHERE_ON_BOARD) {
    lines.push_back(pinlabel(b, s.start) +
                    (s.pinstate[s.start] == NET_SKIPPED ? " was not read" : " reads right") +
                    ", and no output of the board is known to read next.");
  }
  return lines;
}
