// The verdict of a search in words: the suspect, and a few lines that say why.
#include "find/probeverdict.h"

#include "board/board.h"
#include "board/netitems.h"
#include "board/readings.h"
#include "find/probe.h"
#include "find/probebus.h"
#include "find/probegates.h"
#include "find/probeneighbours.h"
#include "find/probereading.h"
#include "reader/seededhash.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace sigtable::find {

using namespace sigtable::reader;
using namespace sigtable::board;
using namespace sigtable::structure;

namespace {

std::string pin_number(const board_record &b, const pin &q) {
  return std::string(field_view(b, q.number));
}

// A handful of items is as many as a technician reads in a line; the rest are only counted.
constexpr std::size_t HANDFUL = 8;

struct handful {
  std::vector<std::string> items;
  std::size_t more = 0;
};

// True when H has room for one more item; otherwise counts it. Asked before an item's text is made, so
// that no text is made for an item that is only counted.
bool takes_one(handful &h) {
  if (h.items.size() < HANDFUL) {
    return true;
  }
  ++h.more;
  return false;
}

std::size_t handful_size(const handful &h) {
  return h.items.size() + h.more;
}

// The items of H joined as "1, 2, 3", and the count of the rest.
std::string list_handful(const handful &h) {
  std::string text;
  for (const std::string &n : h.items) {
    text += text.empty() ? n : ", " + n;
  }
  return h.more > 0 ? text + " and " + std::to_string(h.more) + " more" : text;
}

// "U3.9 (/Y6) reads 0000, expected 5F8C", for the pin AT where a reading was taken.
std::string wrong_text(const search_state &s, std::uint32_t at) {
  return pin_with_name(*s.b, at) + " reads " + reading_text(s, at) + ", expected " + pin_signature(*s.b, at);
}

// The line for the chip's inputs in H, as "Its inputs 1, 2 read right."; the first such line also says
// where its gate came from (SOURCE, then emptied).
void list_inputs(std::vector<std::string> &lines, const handful &h, const char *one, const char *many,
                 std::string &source) {
  if (!h.items.empty()) {
    lines.push_back((handful_size(h) == 1 ? "Its input " : "Its inputs ") + list_handful(h) +
                    (handful_size(h) == 1 ? one : many) + source + ".");
    source.clear();
  }
}

// What a short on NET may be with, into H: its pins but EXCEPT, those the set-up cuts and, with
// DRIVERS, its bus drivers; then the points outside the board that its pins name, each once.
void list_shorts(const board_record &b, std::uint32_t net, std::uint32_t except, handful &h, bool drivers,
                 const search_state &s) {
  for (std::uint32_t k = b.net_start[net]; k < b.net_start[net + 1]; ++k) {
    std::uint32_t p = b.net_pins[k];
    if (p != except && !is_cut_pin(b, p) && !(drivers && is_bus_driver(s, p)) && takes_one(h)) {
      h.items.push_back(pin_label(b, p));
    }
  }
  std::vector<connection_item> items;
  std::unordered_set<std::string, seeded_hash> points;
  for (std::uint32_t k = b.net_start[net]; b.net_names_leaf[net] && k < b.net_start[net + 1]; ++k) {
    read_items(b, b.net_pins[k], items);
    for (const connection_item &item : items) {
      if (item.kind != ITEM_POINT || !points.emplace(item.text, item.length).second) {
        continue;
      }
      if (takes_one(h)) {
        h.items.emplace_back(item.text, item.length);
      }
    }
  }
}

// Why the chip is suspected: its wrong output, its inputs, and the other pins of that net.
void explain_chip(const search_state &s, std::vector<std::string> &lines) {
  const board_record &b = *s.b;
  std::uint32_t net = b.net_of[s.verdict.wrong_pin];
  std::uint32_t d = s.verdict.output_pin;
  const pin &out = *b.pins[d];
  std::string name = std::string(field_view(b, out.name));
  std::string output = "Its output " + pin_number(b, out) + (name.empty() ? "" : " (" + name + ")");
  const bool output_reads_wrong = s.progress.pin_state[d] == NET_WRONG;
  if (output_reads_wrong) {
    lines.push_back(output + " reads " + reading_text(s, d) + ", expected " + pin_signature(b, d) + ".");
  } else {
    lines.push_back(output + (has_signature(b, d) ? " was not read: " : " has no signature to read: ") +
                    wrong_text(s, reading_pin(s, s.verdict.wrong_pin)) + ".");
  }
  handful right;
  handful unread;
  for (std::uint32_t p = b.first_pin[s.verdict.suspect]; is_pin_of_chip(b, p, s.verdict.suspect); ++p) {
    if (is_input_for(s, p, d)) {
      handful &h = s.progress.pin_state[p] == NET_RIGHT ? right : unread;
      if (takes_one(h)) {
        h.items.push_back(pin_number(b, *b.pins[p]));
      }
    }
  }
  std::string source = gate_source(s, d);
  if (right.items.empty() && unread.items.empty()) {
    lines.push_back("It has no inputs to read" + source + ".");
  }
  list_inputs(lines, right, " reads right", " read right", source);
  list_inputs(lines, unread, " was not read", " were not read", source);
  // An output that was not read may well be right, and the fault lie between it and the wrong reading.
  if (!output_reads_wrong) {
    lines.push_back("Or an open between " + pin_label(b, d) + " and " +
                    pin_label(b, reading_pin(s, s.verdict.wrong_pin)) + ".");
  }
  handful others;
  list_shorts(b, net, d, others, false, s);
  if (!others.items.empty()) {
    lines.push_back("Or a short on that net, with " + list_handful(others) + ".");
  }
}

// A handful of the wrong inputs of the loop's chips, with the pins that drive them; and where a driver
// does not read wrong, the open that its wrong input may come from instead.
void explain_loop(const search_state &s, std::vector<std::string> &lines) {
  const board_record &b = *s.b;
  handful inputs;
  handful opens;
  // A chip examined for two of its gates would list an input that both share twice.
  std::vector<bool> listed(b.pins.size(), false);
  for (std::uint32_t i : s.verdict.loop_gates) {
    const std::uint32_t c = s.progress.order[i];
    for (std::uint32_t p = b.first_pin[c]; is_pin_of_chip(b, p, c); ++p) {
      if (listed[p] || !is_input_for(s, p, s.progress.outputs[i]) || state_at(s, p) != NET_WRONG) {
        continue;
      }
      listed[p] = true;
      std::uint32_t d = s.analysis.driver[b.net_of[p]];
      if (takes_one(inputs)) {
        inputs.items.push_back(pin_with_name(b, p) + " from " + pin_with_name(b, d));
      }
      if (s.progress.pin_state[d] != NET_WRONG && takes_one(opens)) {
        opens.items.push_back(pin_label(b, d) + " and " + pin_label(b, reading_pin(s, p)));
      }
    }
  }
  lines.push_back("Wrong inputs: " + list_handful(inputs) + ".");
  if (!opens.items.empty()) {
    lines.push_back("Or an open between " + list_handful(opens) + ".");
  }
}

void explain_all_right(const search_state &s, std::vector<std::string> &lines) {
  const board_record &b = *s.b;
  bool any_right = false;
  handful unread;
  for (std::uint32_t p : s.progress.sweep) {
    any_right = any_right || state_at(s, p) == NET_RIGHT;
    if (s.progress.pin_state[p] == NET_SKIPPED && takes_one(unread)) {
      unread.items.push_back(pin_label(b, p));
    }
  }
  if (!any_right) {
    lines.emplace_back("No output of the board was read.");
    return;
  }
  lines.emplace_back("Every output reads right.");
  if (!unread.items.empty()) {
    lines.push_back("But " + list_handful(unread) + (handful_size(unread) == 1 ? " was" : " were") +
                    " not read.");
  }
}

// The items of H joined as "U2, U3 or U9", and the count of the rest.
std::string list_choice(const handful &h) {
  std::string text;
  for (std::size_t i = 0; i < h.items.size(); ++i) {
    bool last = i + 1 == h.items.size() && h.more == 0;
    text += i == 0 ? h.items[i] : (last ? " or " : ", ") + h.items[i];
  }
  return h.more > 0 ? text + " or " + std::to_string(h.more) + " more" : text;
}

// The power pin Q as the line on a stuck pin names it: its net's label, else Q's name, else Q itself.
std::string supply_name(const board_record &b, std::uint32_t q) {
  std::string name = net_label_of(b, q);
  name = name.empty() ? std::string(field_view(b, b.pins[q]->name)) : name;
  return name.empty() ? pin_label(b, q) : name;
}

// The first power pin whose signature is what pin AT reads wrong; none when there is none.
std::uint32_t supply_read_as(const search_state &s, std::uint32_t at) {
  const board_record &b = *s.b;
  if (s.progress.pin_state[at] != NET_WRONG || s.progress.reading_place[at] == NOWHERE_ON_BOARD) {
    return NOWHERE_ON_BOARD;
  }
  std::size_t len = 0;
  const char *text = kept_reading(s.progress, at, &len);
  for (std::uint32_t q = 0; q < b.pins.size(); ++q) {
    if (b.pin_modes[q] == 'P' && has_signature(b, q)) {
      std::string signature = pin_signature(b, q);
      if (same_signature(signature.data(), signature.size(), text, len)) {
        return q;
      }
    }
  }
  return NOWHERE_ON_BOARD;
}

// The chips that drive the wrong bus and whose selects read right, each once; how to tell them apart;
// and the other pins of the bus, its drivers left out.
void explain_bus(const search_state &s, std::vector<std::string> &lines) {
  const board_record &b = *s.b;
  const std::uint32_t net = b.net_of[s.verdict.wrong_pin];
  handful chips;
  handful others;
  std::unordered_set<std::uint32_t> named;
  for (std::uint32_t k = b.net_start[net]; k < b.net_start[net + 1]; ++k) {
    std::uint32_t q = b.net_pins[k];
    if (is_bus_driver(s, q) && selects_right(s, q) && named.insert(b.chip_of[q]).second) {
      if (takes_one(chips)) {
        chips.items.push_back(chip_label(b, b.chip_of[q]));
      }
    }
  }
  list_shorts(b, net, NOWHERE_ON_BOARD, others, true, s);
  std::string label = net_label_of(b, s.verdict.wrong_pin);
  label = label.empty() ? "the net of " + pin_label(b, s.verdict.wrong_pin) : label;
  lines.push_back("Suspect: " + list_choice(chips) + ", which drive " + label);
  // A bus stuck at a supply is read again after each chip is pulled, until it lets go.
  const std::uint32_t wrong_reading_pin = reading_pin(s, s.verdict.wrong_pin);
  const std::uint32_t supply =
      wrong_reading_pin == NOWHERE_ON_BOARD ? NOWHERE_ON_BOARD : supply_read_as(s, wrong_reading_pin);
  lines.push_back(
      "Pull the socketed ones one at a time, or lift each one's pin on " + label + ", and read it again" +
      (supply == NOWHERE_ON_BOARD ? ""
                                  : ", until it no longer reads as " + supply_name(b, supply) + " does") +
      ".");
  lines.push_back(wrong_text(s, reading_pin(s, s.verdict.wrong_pin)) +
                  ", and the selects of each of them read right.");
  if (!others.items.empty()) {
    lines.push_back("Or a short on that net, with " + list_handful(others) + ".");
  }
}

// True when the wrong reading of pin P is the LEN bytes at TEXT, capitals and small letters alike.
bool reads_wrong_as(const search_state &s, std::uint32_t p, const char *text, std::size_t len) {
  if (p == NOWHERE_ON_BOARD || s.progress.pin_state[p] != NET_WRONG ||
      s.progress.reading_place[p] == NOWHERE_ON_BOARD) {
    return false;
  }
  std::size_t n = 0;
  const char *kept = kept_reading(s.progress, p, &n);
  return same_signature(kept, n, text, len);
}

// "U6.35 reads 0000, as GND does: stuck low, or shorted to it.", for the READING of pin AT, which is
// the signature of the power pin Q.
std::string stuck_line(const board_record &b, std::uint32_t at, const std::string &reading, std::uint32_t q) {
  const std::string name = supply_name(b, q);
  const bool low = pin_signature(b, q).find_first_not_of('0') == std::string::npos;
  return pin_label(b, at) + " reads " + reading + ", as " + name +
         " does: " + (low ? "stuck low" : "stuck high") + ", or shorted to it.";
}

// What the wrong reading of pin AT looks like: a power pin's signature, as a pin stuck at that supply
// or shorted to it reads; else another net's same wrong reading, as two bridged nets read. No line
// when it looks like neither.
void explain_look(const search_state &s, std::uint32_t at, std::vector<std::string> &lines) {
  const board_record &b = *s.b;
  if (at == NOWHERE_ON_BOARD || s.progress.pin_state[at] != NET_WRONG ||
      s.progress.reading_place[at] == NOWHERE_ON_BOARD) {
    return;
  }
  std::size_t len = 0;
  const char *text = kept_reading(s.progress, at, &len);
  const std::string reading(text, len);
  const std::uint32_t supply = supply_read_as(s, at);
  if (supply != NOWHERE_ON_BOARD) {
    lines.push_back(stuck_line(b, at, reading, supply));
    return;
  }
  const std::uint32_t net = b.net_of[at];
  const std::uint32_t read = s.progress.first_reading_pin[net];
  const std::uint32_t first = read != NOWHERE_ON_BOARD && s.progress.pin_state[read] == NET_WRONG ? read : at;
  for (std::uint32_t n = 0; n < net_count(b); ++n) {
    if (n != net && reads_wrong_as(s, s.progress.first_reading_pin[n], text, len)) {
      lines.push_back(pin_label(b, first) + " and " + pin_label(b, s.progress.first_reading_pin[n]) +
                      " read the same wrong " + reading + ": their nets may be bridged.");
      return;
    }
  }
}

void explain_loop_verdict(const search_state &s, std::vector<std::string> &lines) {
  handful chips;
  for (std::uint32_t c : s.verdict.loop) {
    if (takes_one(chips)) {
      chips.items.push_back(chip_label(*s.b, c));
    }
  }
  lines.push_back("Suspect: " + list_handful(chips));
  lines.emplace_back(s.verdict.loop.size() == 1
                         ? "Its wrong inputs all come from its own outputs: the fault is inside this loop."
                         : "Their wrong inputs all come from one another: the fault is inside this loop.");
  explain_loop(s, lines);
}

// The bridge between two neighbouring pins that read alike, the lower first.
void explain_bridge(const search_state &s, std::vector<std::string> &lines) {
  const board_record &b = *s.b;
  std::uint32_t one = std::min(s.verdict.wrong_pin, s.verdict.bridge_pin);
  std::uint32_t two = std::max(s.verdict.wrong_pin, s.verdict.bridge_pin);
  lines.push_back("Suspect: a bridge between " + pin_with_name(b, one) + " and " + pin_with_name(b, two));
  if (s.progress.pin_state[reading_pin(s, s.verdict.bridge_pin)] == NET_RIGHT) {
    lines.push_back(wrong_text(s, reading_pin(s, s.verdict.wrong_pin)) + ", which " +
                    pin_label(b, s.verdict.bridge_pin) +
                    " next to it reads right: solder, or a splash of it, between them.");
  } else {
    lines.push_back(pin_label(b, reading_pin(s, one)) + " and " + pin_label(b, reading_pin(s, two)) +
                    " read the same wrong " + reading_text(s, reading_pin(s, s.verdict.wrong_pin)) +
                    ", and " + pin_label(b, one) + " stands next to " + pin_label(b, two) +
                    ": solder, or a splash of it, between them.");
  }
  // The two nets may stand side by side on other packages too, and the signatures cannot tell where.
  const std::uint32_t net = b.net_of[s.verdict.wrong_pin];
  const std::uint32_t other = b.net_of[s.verdict.bridge_pin];
  handful places;
  for (std::uint32_t k = b.net_start[net]; k < b.net_start[net + 1]; ++k) {
    const std::uint32_t q = b.net_pins[k];
    for (std::uint32_t r : dip_neighbours(b, q)) {
      if (r != NOWHERE_ON_BOARD && q != s.verdict.wrong_pin && b.net_of[r] == other && !is_cut_pin(b, q) &&
          !is_cut_pin(b, r) && takes_one(places)) {
        places.items.push_back(pin_label(b, std::min(q, r)) + " and " + pin_label(b, std::max(q, r)));
      }
    }
  }
  if (!places.items.empty()) {
    lines.push_back("Or between " + list_handful(places) + ", where the two nets stand side by side too.");
  }
}

} // namespace

std::string chip_label(const board_record &b, std::uint32_t chip) {
  return std::string(field_view(b, b.chips[chip]->system_number));
}

std::string pin_signature(const board_record &b, std::uint32_t index) {
  return std::string(field_view(b, b.pins[index]->signature));
}

std::string pin_label(const board_record &b, std::uint32_t index) {
  return chip_label(b, b.chip_of[index]) + "." + pin_number(b, *b.pins[index]);
}

std::string pin_with_name(const board_record &b, std::uint32_t index) {
  std::string name = std::string(field_view(b, b.pins[index]->name));
  return pin_label(b, index) + (name.empty() ? "" : " (" + name + ")");
}

std::vector<std::string> verdict_lines(const search_state &s) {
  const board_record &b = *s.b;
  std::vector<std::string> lines;
  if (s.verdict.kind == VERDICT_ALL_RIGHT) {
    explain_all_right(s, lines);
  } else if (s.verdict.kind == VERDICT_CHIP) {
    lines.push_back("Suspect: " + chip_label(b, s.verdict.suspect));
    explain_chip(s, lines);
    explain_look(s,
                 s.progress.pin_state[s.verdict.output_pin] == NET_WRONG
                     ? s.verdict.output_pin
                     : reading_pin(s, s.verdict.wrong_pin),
                 lines);
  } else if (s.verdict.kind == VERDICT_OPEN) {
    lines.push_back("Suspect: an open between " + pin_label(b, s.verdict.right_pin) + " and " +
                    pin_label(b, s.verdict.wrong_pin));
    lines.push_back(
        pin_with_name(b, s.verdict.right_pin) + " reads right and " + pin_with_name(b, s.verdict.wrong_pin) +
        " reads wrong on the same net: a cracked trace, a socket or a solder joint between them.");
    explain_look(s, s.verdict.wrong_pin, lines);
  } else if (s.verdict.kind == VERDICT_OUTSIDE) {
    if (is_cut_pin(b, s.verdict.wrong_pin)) {
      lines.push_back("Suspect: the set-up, at " + pin_label(b, s.verdict.wrong_pin));
      lines.push_back(wrong_text(s, s.verdict.wrong_pin) +
                      ", and the set-up cuts it from its net: check what holds it.");
    } else {
      lines.push_back("Suspect: outside the board, on the net of " + pin_label(b, s.verdict.wrong_pin));
      lines.push_back(wrong_text(s, reading_pin(s, s.verdict.wrong_pin)) +
                      ", and no chip of the board drives its net.");
    }
    explain_look(s, reading_pin(s, s.verdict.wrong_pin), lines);
  } else if (s.verdict.kind == VERDICT_LOOP) {
    explain_loop_verdict(s, lines);
  } else if (s.verdict.kind == VERDICT_SETUP) {
    lines.push_back("The set-up is wrong: " + wrong_text(s, s.verdict.wrong_pin) + ".");
    lines.emplace_back(
        "Check the analyser's start, stop and clock, and the supply, before any other reading.");
  } else if (s.verdict.kind == VERDICT_BUS) {
    explain_bus(s, lines);
    explain_look(s, reading_pin(s, s.verdict.wrong_pin), lines);
  } else if (s.verdict.kind == VERDICT_BRIDGE) {
    explain_bridge(s, lines);
  } else if (s.verdict.kind == VERDICT_NO_GATE) {
    lines.push_back("No gate at " + pin_label(b, s.verdict.wrong_pin) +
                    ": the analyser's start or stop does not arrive.");
    lines.emplace_back("Check them, and the clock, with a logic probe.");
  } else if (s.verdict.kind == VERDICT_NO_OUTPUT && s.progress.start != NOWHERE_ON_BOARD) {
    lines.push_back(
        pin_label(b, s.progress.start) +
        (s.progress.pin_state[s.progress.start] == NET_SKIPPED ? " was not read" : " reads right") +
        ", and no output of the board is known to read next.");
  }
  return lines;
}

} // namespace sigtable::find
