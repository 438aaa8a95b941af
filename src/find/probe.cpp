#include "find/probe.h"

#include "find/probeloop.h"

#include <algorithm>
#include <cctype>
#include <cstring>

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

// Begins the examination of the chip that drives the wrong pin W, or names the outside.
void tracepin(probesearch &s, std::uint32_t w) {
  std::uint32_t d = s.driver[s.b->netof[w]];
  if (d == NOWHERE_ON_BOARD) {
    setverdict(s, VERDICT_OUTSIDE, NOWHERE_ON_BOARD, w);
    return;
  }
  std::uint32_t c = s.b->chipof[d];
  s.examined[c] = true;
  s.order.push_back(c);
  s.stack.push_back(probeframe{c, w, s.b->firstpin[c]});
}

// One step of the examination on top of the stack: true when it asked for a pin.
bool examinetop(probesearch &s) {
  const board &b = *s.b;
  probeframe &f = s.stack.back();
  if (!f.following) {
    for (; ofchip(b, f.next, f.chip); ++f.next) {
      if (isreadinput(b, f.next) && stateat(s, f.next) == NET_UNREAD) {
        ask(s, f.next);
        return true;
      }
    }
    f.following = true;
    f.next = b.firstpin[f.chip];
    bool anywrong = false;
    for (std::uint32_t p = f.next; ofchip(b, p, f.chip); ++p) {
      anywrong = anywrong || (isreadinput(b, p) && stateat(s, p) == NET_WRONG);
    }
    if (!anywrong) {
      setverdict(s, VERDICT_CHIP, f.chip, f.entry);
      return false;
    }
  }
  for (; ofchip(b, f.next, f.chip); ++f.next) {
    std::uint32_t p = f.next;
    if (!isreadinput(b, p) || stateat(s, p) != NET_WRONG) {
      continue;
    }
    std::uint32_t d = s.driver[b.netof[p]];
    if (d == NOWHERE_ON_BOARD) {
      setverdict(s, VERDICT_OUTSIDE, NOWHERE_ON_BOARD, p);
      return false;
    }
    if (!s.examined[b.chipof[d]]) {
      ++f.next;
      // F goes with the push.
      tracepin(s, p);
      return false;
    }
  }
  s.stack.pop_back();
  if (s.stack.empty()) {
    s.verdict = VERDICT_LOOP;
    s.loop = findloop(s);
  }
  return false;
}

// The board's outputs in file order, the first wrong one traced back.
std::uint32_t readoutputs(probesearch &s) {
  for (; s.nextoutput < s.b->pins.size(); ++s.nextoutput) {
    std::uint32_t p = s.nextoutput;
    if (!isboardoutput(s, p)) {
      continue;
    }
    unsigned char st = stateat(s, p);
    if (st == NET_UNREAD) {
      return ask(s, p);
    }
    if (st == NET_WRONG) {
      ++s.nextoutput;
      tracepin(s, p);
      return NOWHERE_ON_BOARD;
    }
  }
  s.verdict = VERDICT_ALLRIGHT;
  return NOWHERE_ON_BOARD;
}

std::string pinnumber(const pin &q) {
  return fieldtext(q.pnum.data());
}

// NUMBERS joined as "1, 2, 3".
std::string joinlist(const std::vector<std::string> &numbers) {
  std::string text;
  for (const std::string &n : numbers) {
    text += text.empty() ? n : ", " + n;
  }
  return text;
}

std::string readingof(const probesearch &s, std::uint32_t net) {
  auto got = s.wrongreading.find(net);
  return got == s.wrongreading.end() ? std::string() : got->second;
}

// "U3.9 (/Y6) reads 0000, expected 5F8C" for the pin that the wrong net of W was read at.
std::string wrongtext(const probesearch &s, std::uint32_t w) {
  std::uint32_t net = s.b->netof[w];
  std::uint32_t at = s.readat[net];
  return pinnamed(*s.b, at) + " reads " + readingof(s, net) + ", expected " +
         fieldtext(s.b->pins[at]->psig.data());
}

// A handful of items is enough to look at; the rest are only counted.
constexpr std::size_t HANDFUL = 8;

struct handful {
  std::vector<std::string> items;
  std::size_t more = 0;
};

// True when H has room for one more item; else the item is counted.
bool takesone(handful &h) {
  if (h.items.size() < HANDFUL) {
    return true;
  }
  ++h.more;
  return false;
}

// The items of H and the count of the rest, as the end of a sentence.
std::string listhandful(const handful &h) {
  return joinlist(h.items) + (h.more > 0 ? " and " + std::to_string(h.more) + " more." : ".");
}

// Why the chip is suspected: its wrong output, its inputs, and the other pins of that net.
void explainchip(const probesearch &s, std::vector<std::string> &lines) {
  const board &b = *s.b;
  std::uint32_t net = b.netof[s.wrongpin];
  std::uint32_t d = s.driver[net];
  std::uint32_t at = s.readat[net];
  const pin &out = *b.pins[d];
  std::string name = fieldtext(out.pname.data());
  std::string output = "Its output " + pinnumber(out) + (name.empty() ? "" : " (" + name + ")");
  if (at == d) {
    lines.push_back(output + " reads " + readingof(s, net) + ", expected " + fieldtext(out.psig.data()) +
                    ".");
  } else {
    lines.push_back(output + " is wrong: " + wrongtext(s, s.wrongpin) + ".");
  }
  std::vector<std::string> right;
  std::vector<std::string> unread;
  for (std::uint32_t p = b.firstpin[s.suspect]; ofchip(b, p, s.suspect); ++p) {
    if (isreadinput(b, p)) {
      (stateat(s, p) == NET_RIGHT ? right : unread).push_back(pinnumber(*b.pins[p]));
    }
  }
  if (right.empty() && unread.empty()) {
    lines.emplace_back("It has no inputs to read.");
  }
  if (!right.empty()) {
    lines.push_back((right.size() == 1 ? "Its input " : "Its inputs ") + joinlist(right) +
                    (right.size() == 1 ? " reads right." : " read right."));
  }
  if (!unread.empty()) {
    lines.push_back((unread.size() == 1 ? "Its input " : "Its inputs ") + joinlist(unread) +
                    (unread.size() == 1 ? " was not read." : " were not read."));
  }
  handful others;
  for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
    std::uint32_t p = b.netpins[k];
    if (p != d && takesone(others)) {
      others.items.push_back(pinlabel(b, p));
    }
  }
  if (!others.items.empty()) {
    lines.push_back("Or a short on that net, with " + listhandful(others));
  }
}

// The wrong inputs of the loop's chips with the pins that drive them, a handful of them.
void explainloop(const probesearch &s, std::vector<std::string> &lines) {
  const board &b = *s.b;
  handful inputs;
  for (std::uint32_t c : s.loop) {
    for (std::uint32_t p = b.firstpin[c]; ofchip(b, p, c); ++p) {
      if (isreadinput(b, p) && stateat(s, p) == NET_WRONG && takesone(inputs)) {
        inputs.items.push_back(pinnamed(b, p) + " from " + pinnamed(b, s.driver[b.netof[p]]));
      }
    }
  }
  lines.push_back("Wrong inputs: " + listhandful(inputs));
}

} // namespace

// An input of its chip that the search reads: mode I or B, with a signature.
bool isreadinput(const board &b, std::uint32_t index) {
  return isinputmode(b.pinmodes[index]) && b.pinsigned[index];
}

unsigned char stateat(const probesearch &s, std::uint32_t index) {
  return s.state[s.b->netof[index]];
}

bool ofchip(const board &b, std::uint32_t index, std::uint32_t c) {
  return index < b.pins.size() && b.chipof[index] == c;
}

std::vector<std::uint32_t> unreadoutputs(const probesearch &s) {
  std::vector<std::uint32_t> unread;
  for (std::uint32_t p = 0; p < s.b->pins.size(); ++p) {
    if (isboardoutput(s, p) && s.readat[s.b->netof[p]] == p && stateat(s, p) == NET_SKIPPED) {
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
  if (size == 0) {
    return true;
  }
  if (len != size) {
    return false;
  }
  for (std::size_t i = 0; i < len; ++i) {
    if (capital(text[i]) != capital(expected[i])) {
      return false;
    }
  }
  return true;
}

bool isboardoutput(const probesearch &s, std::uint32_t index) {
  const board &b = *s.b;
  std::uint32_t net = b.netof[index];
  return b.pinmodes[index] == 'O' && b.pinsigned[index] && !s.hasinput[net] && b.netleaves[net];
}

probesearch startsearch(const board &b, std::uint32_t start) {
  probesearch s;
  s.b = &b;
  s.start = start;
  std::size_t nets = netcount(b);
  s.state.assign(nets, NET_UNREAD);
  s.readat.assign(nets, NOWHERE_ON_BOARD);
  s.examined.assign(b.chips.size(), false);
  finddrivers(s);
  return s;
}

std::uint32_t nextpin(probesearch &s) {
  if (s.asking != NOWHERE_ON_BOARD) {
    return s.asking;
  }
  while (s.verdict == VERDICT_NONE) {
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
        tracepin(s, s.start);
        continue;
      }
    }
    s.started = true;
    if (readoutputs(s) != NOWHERE_ON_BOARD) {
      return s.asking;
    }
  }
  return NOWHERE_ON_BOARD;
}

netstate takereading(probesearch &s, const char *text, std::size_t len) {
  std::uint32_t p = s.asking;
  if (p == NOWHERE_ON_BOARD) {
    return NET_UNREAD;
  }
  s.asking = NOWHERE_ON_BOARD;
  std::uint32_t net = s.b->netof[p];
  trimblanks(text, len);
  s.readat[net] = p;
  netstate st = len == 0 ? NET_SKIPPED : readsright(*s.b->pins[p], text, len) ? NET_RIGHT : NET_WRONG;
  if (st == NET_WRONG) {
    s.wrongreading[net] = std::string(text, len);
  }
  s.state[net] = st;
  return st;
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
    lines.emplace_back("Every output of the board reads right.");
    std::vector<std::string> unread;
    for (std::uint32_t p : unreadoutputs(s)) {
      unread.push_back(pinlabel(b, p));
    }
    if (!unread.empty()) {
      lines.push_back("But " + joinlist(unread) + (unread.size() == 1 ? " was" : " were") + " not read.");
    }
  } else if (s.verdict == VERDICT_CHIP) {
    lines.push_back("Suspect: " + chiplabel(b, s.suspect));
    explainchip(s, lines);
  } else if (s.verdict == VERDICT_OUTSIDE) {
    lines.push_back("Suspect: outside the board, on the net of " + pinlabel(b, s.wrongpin));
    lines.push_back(wrongtext(s, s.wrongpin) + ", and no chip of the board drives its net.");
  } else if (s.verdict == VERDICT_LOOP) {
    std::vector<std::string> chips;
    for (std::uint32_t c : s.loop) {
      chips.push_back(chiplabel(b, c));
    }
    lines.push_back("Suspect: " + joinlist(chips));
    lines.emplace_back(chips.size() == 1
                           ? "Its wrong inputs all come from its own outputs: the fault is inside this loop."
                           : "Their wrong inputs all come from one another: the fault is inside this loop.");
    explainloop(s, lines);
  }
  return lines;
}
