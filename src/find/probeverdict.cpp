// The verdict of a search in words: the suspect, and a few lines that say why.
#include "find/probe.h"

#include "board/nets.h"
#include "board/readings.h"
#include "find/probegates.h"
#include "find/probeloop.h"
#include "find/probereading.h"
#include "find/probesteps.h"
#include "reader/seededhash.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

std::string pinnumber(const board &b, const pin &q) {
  return std::string(fieldview(b, q.pnum));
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

// The pins of NET but EXCEPT and the pins that the set-up cuts, then the points outside the board that
// its pins name, each once, into H: what a short on it may be with.
void listshorts(const board &b, std::uint32_t net, std::uint32_t except, handful &h, bool drivers,
                const probesearch &s) {
  for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
    std::uint32_t p = b.netpins[k];
    if (p != except && !iscutpin(b, p) && !(drivers && isbusdriver(s, p)) && takesone(h)) {
      h.items.push_back(pinlabel(b, p));
    }
  }
  std::vector<connitem> items;
  std::unordered_set<std::string, seededhash> points;
  for (std::uint32_t k = b.netstart[net]; b.netleaves[net] && k < b.netstart[net + 1]; ++k) {
    readitems(b, b.netpins[k], items);
    for (const connitem &item : items) {
      if (item.kind != ITEM_POINT || !points.emplace(item.text, item.len).second) {
        continue;
      }
      if (takesone(h)) {
        h.items.emplace_back(item.text, item.len);
      }
    }
  }
}

// Why the chip is suspected: its wrong output, its inputs, and the other pins of that net.
void explainchip(const probesearch &s, std::vector<std::string> &lines) {
  const board &b = *s.b;
  std::uint32_t net = b.netof[s.wrongpin];
  std::uint32_t d = s.outpin;
  const pin &out = *b.pins[d];
  std::string name = std::string(fieldview(b, out.pname));
  std::string output = "Its output " + pinnumber(b, out) + (name.empty() ? "" : " (" + name + ")");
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
        h.items.push_back(pinnumber(b, *b.pins[p]));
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
  listshorts(b, net, d, others, false, s);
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

// The power pin Q as a stuck line names it: its net by its label, else Q by its name.
std::string supplyname(const board &b, std::uint32_t q) {
  std::string name = netlabelof(b, q);
  name = name.empty() ? std::string(fieldview(b, b.pins[q]->pname)) : name;
  return name.empty() ? pinlabel(b, q) : name;
}

// The first power pin whose signature the wrong reading of pin AT is, or none.
std::uint32_t supplyreadas(const probesearch &s, std::uint32_t at) {
  const board &b = *s.b;
  if (s.pinstate[at] != NET_WRONG || s.readingat[at] == NOWHERE_ON_BOARD) {
    return NOWHERE_ON_BOARD;
  }
  std::size_t len = 0;
  const char *text = keptreading(s, at, &len);
  for (std::uint32_t q = 0; q < b.pins.size(); ++q) {
    if (b.pinmodes[q] == 'P' && issigned(b, q)) {
      std::string sig = pinsignature(b, q);
      if (samesignature(sig.data(), sig.size(), text, len)) {
        return q;
      }
    }
  }
  return NOWHERE_ON_BOARD;
}

// The chips that drive the wrong bus and whose selects read right, each once, the step that tells them
// apart, and the other pins of the bus but its drivers.
void explainbus(const probesearch &s, std::vector<std::string> &lines) {
  const board &b = *s.b;
  const std::uint32_t net = b.netof[s.wrongpin];
  handful chips;
  handful others;
  std::unordered_set<std::uint32_t> named;
  for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
    std::uint32_t q = b.netpins[k];
    if (isbusdriver(s, q) && selectsright(s, q) && named.insert(b.chipof[q]).second) {
      if (takesone(chips)) {
        chips.items.push_back(chiplabel(b, b.chipof[q]));
      }
    }
  }
  listshorts(b, net, NOWHERE_ON_BOARD, others, true, s);
  std::string label = netlabelof(b, s.wrongpin);
  label = label.empty() ? "the net of " + pinlabel(b, s.wrongpin) : label;
  lines.push_back("Suspect: " + listchoice(chips) + ", which drive " + label);
  // Stuck at a supply, it is read until it lets go.
  const std::uint32_t wrongat = readingpin(s, s.wrongpin);
  const std::uint32_t supply = wrongat == NOWHERE_ON_BOARD ? NOWHERE_ON_BOARD : supplyreadas(s, wrongat);
  lines.push_back(
      "Pull the socketed ones one at a time, or lift each one's pin on " + label + ", and read it again" +
      (supply == NOWHERE_ON_BOARD ? "" : ", until it no longer reads as " + supplyname(b, supply) + " does") +
      ".");
  lines.push_back(wrongtext(s, readingpin(s, s.wrongpin)) + ", and the selects of each of them read right.");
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
// signature of the power pin Q.
std::string stuckline(const board &b, std::uint32_t at, const std::string &reading, std::uint32_t q) {
  const std::string name = supplyname(b, q);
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
  const std::uint32_t supply = supplyreadas(s, at);
  if (supply != NOWHERE_ON_BOARD) {
    lines.push_back(stuckline(b, at, reading, supply));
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

// The two neighbouring pins that read alike, the lower first.
void explainbridge(const probesearch &s, std::vector<std::string> &lines) {
  const board &b = *s.b;
  std::uint32_t one = std::min(s.wrongpin, s.bridgepin);
  std::uint32_t two = std::max(s.wrongpin, s.bridgepin);
  lines.push_back("Suspect: a bridge between " + pinnamed(b, one) + " and " + pinnamed(b, two));
  if (s.pinstate[readingpin(s, s.bridgepin)] == NET_RIGHT) {
    lines.push_back(wrongtext(s, readingpin(s, s.wrongpin)) + ", which " + pinlabel(b, s.bridgepin) +
                    " next to it reads right: solder, or a splash of it, between them.");
  } else {
    lines.push_back(pinlabel(b, readingpin(s, one)) + " and " + pinlabel(b, readingpin(s, two)) +
                    " read the same wrong " + readingtext(s, readingpin(s, s.wrongpin)) + ", and " +
                    pinlabel(b, one) + " stands next to " + pinlabel(b, two) +
                    ": solder, or a splash of it, between them.");
  }
  // The two nets may stand side by side on other packages too; the signatures cannot tell where.
  const std::uint32_t net = b.netof[s.wrongpin];
  const std::uint32_t other = b.netof[s.bridgepin];
  handful places;
  for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
    const std::uint32_t q = b.netpins[k];
    for (std::uint32_t r : dipneighbours(b, q)) {
      if (r != NOWHERE_ON_BOARD && q != s.wrongpin && b.netof[r] == other && !iscutpin(b, q) &&
          !iscutpin(b, r) && takesone(places)) {
        places.items.push_back(pinlabel(b, std::min(q, r)) + " and " + pinlabel(b, std::max(q, r)));
      }
    }
  }
  if (!places.items.empty()) {
    lines.push_back("Or between " + listhandful(places) + ", where the two nets stand side by side too.");
  }
}

} // namespace

std::string chiplabel(const board &b, std::uint32_t chip) {
  return std::string(fieldview(b, b.chips[chip]->cnumsys));
}

std::string pinsignature(const board &b, std::uint32_t index) {
  return std::string(fieldview(b, b.pins[index]->psig));
}

std::string pinlabel(const board &b, std::uint32_t index) {
  return chiplabel(b, b.chipof[index]) + "." + pinnumber(b, *b.pins[index]);
}

std::string pinnamed(const board &b, std::uint32_t index) {
  std::string name = std::string(fieldview(b, b.pins[index]->pname));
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
  } else if (s.verdict == VERDICT_BRIDGE) {
    explainbridge(s, lines);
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
