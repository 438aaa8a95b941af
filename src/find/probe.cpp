// The search led pin by pin: what it asks next, and each reading it is given. The loop, the sweep, a
// bus, the pins beside a wrong net, the kept readings and the verdict's words have files of their own.
#include "find/probe.h"

#include "board/board.h"
#include "board/netkeys.h"
#include "board/readings.h"
#include "find/probebus.h"
#include "find/probegates.h"
#include "find/probeloop.h"
#include "find/probenames.h"
#include "find/probeneighbours.h"
#include "find/probereading.h"
#include "find/probesweep.h"
#include "find/probeverdict.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sigtable::find {

using namespace sigtable::board;
using namespace sigtable::structure;

namespace {

bool is_input_mode(int mode) {
  return mode == 'I' || mode == 'B';
}

// The driver of each net is its first output pin in file order, else its first bus pin; a net with no
// output and more than one bus pin is a bus. Also marks the nets with an input and those with a supply.
void find_drivers(const board_record &b, board_analysis &analysis) {
  std::size_t nets = net_count(b);
  analysis.driver.assign(nets, NOWHERE_ON_BOARD);
  analysis.has_input.assign(nets, false);
  analysis.bus.assign(nets, false);
  analysis.supply.assign(nets, false);
  for (std::size_t n = 0; n < nets; ++n) {
    std::uint32_t bus = NOWHERE_ON_BOARD;
    std::uint32_t bus_pins = 0;
    for (std::uint32_t k = b.net_start[n]; k < b.net_start[n + 1]; ++k) {
      std::uint32_t p = b.net_pins[k];
      int mode = b.pin_modes[p];
      if (mode == 'O' && analysis.driver[n] == NOWHERE_ON_BOARD) {
        analysis.driver[n] = p;
      } else if (mode == 'B') {
        bus = bus == NOWHERE_ON_BOARD ? p : bus;
        ++bus_pins;
      }
      if (is_input_mode(mode)) {
        analysis.has_input[n] = true;
      }
      if (mode == 'P') {
        analysis.supply[n] = true;
      }
    }
    if (analysis.driver[n] == NOWHERE_ON_BOARD) {
      analysis.driver[n] = bus;
      analysis.bus[n] = bus_pins > 1;
    }
  }
}

// True when an output drives NET.
bool has_output(const search_state &s, std::uint32_t net) {
  std::uint32_t d = s.analysis.driver[net];
  return d != NOWHERE_ON_BOARD && s.b->pin_modes[d] == 'O';
}

// On a net that no chip drives, another pin than WRONG to read it at: one that already reads right,
// else the first not read yet. Pins the set-up cuts and pins without a signature do not count.
std::uint32_t other_pin(const search_state &s, std::uint32_t net, std::uint32_t wrong) {
  const board_record &b = *s.b;
  std::uint32_t unread = NOWHERE_ON_BOARD;
  for (std::uint32_t k = b.net_start[net]; k < b.net_start[net + 1]; ++k) {
    const std::uint32_t q = b.net_pins[k];
    if (q == wrong || is_cut_pin(b, q) || !has_signature(b, q)) {
      continue;
    }
    if (s.progress.pin_state[q] == NET_RIGHT) {
      return q;
    }
    if (s.progress.pin_state[q] == NET_UNREAD && unread == NOWHERE_ON_BOARD) {
      unread = q;
    }
  }
  return unread;
}

} // namespace

std::uint32_t ask(search_state &s, std::uint32_t index) {
  s.progress.asking = index;
  return index;
}

void set_verdict(search_state &s, verdict_kind kind, std::uint32_t chip, std::uint32_t pin) {
  s.verdict.kind = kind;
  s.verdict.suspect = chip;
  s.verdict.wrong_pin = pin;
  s.progress.stack.clear();
}

void propose_verdict(search_state &s, verdict_kind kind, std::uint32_t chip, std::uint32_t pin,
                     std::uint32_t output) {
  s.progress.pending_kind = kind;
  s.progress.pending_chip = chip;
  s.progress.pending_pin = pin;
  s.progress.pending_output = output;
  s.progress.stack.clear();
}

void examine_chip(search_state &s, std::uint32_t w, std::uint32_t d) {
  std::uint32_t c = s.b->chip_of[d];
  s.progress.examined[c] = true;
  s.progress.order.push_back(c);
  s.progress.outputs.push_back(d);
  look_up_part(s, c);
  mark_gate(s, c, d);
  search_frame f{c, w, d, s.b->first_pin[c], false, 0, NOWHERE_ON_BOARD, {}, {}};
  s.progress.stack.push_back(f);
}

void pop_frame(search_state &s) {
  s.progress.stack.pop_back();
  if (!s.progress.stack.empty()) {
    return;
  }
  s.verdict.kind = VERDICT_LOOP;
  s.verdict.loop_gates = find_loop(s);
  s.verdict.loop = loop_chips(s);
  if (!s.verdict.loop.empty()) {
    return;
  }
  // No loop holds the fault, so the wrong inputs led out through a bus: the first chip examined whose
  // inputs all read right is the one driving it wrong.
  for (std::size_t i = 0; i < s.progress.order.size(); ++i) {
    if (inputs_right(s, s.progress.outputs[i])) {
      s.verdict.kind = VERDICT_NONE;
      propose_verdict(s, VERDICT_CHIP, s.progress.order[i], s.progress.outputs[i], s.progress.outputs[i]);
      return;
    }
  }
}

// The driver's own pin is read first: if it reads right, the fault is an open between it and W; if
// not, its chip is examined. A bus is examined through its drivers' selects instead.
bool follow_pin(search_state &s, std::uint32_t w) {
  const std::uint32_t net = s.b->net_of[w];
  std::uint32_t d = s.analysis.driver[net];
  // A pin the set-up cuts is driven by the set-up alone.
  if (is_cut_pin(*s.b, w)) {
    set_verdict(s, VERDICT_OUTSIDE, NOWHERE_ON_BOARD, w);
    return false;
  }
  if (d == NOWHERE_ON_BOARD) {
    // Another pin of the net that reads right points to an open at this one, not to the outside.
    const std::uint32_t wrong = reading_pin(s, w);
    const std::uint32_t other = other_pin(s, net, wrong);
    if (other != NOWHERE_ON_BOARD && s.progress.pin_state[other] == NET_UNREAD) {
      s.progress.tracing = w;
      ask(s, other);
      return true;
    }
    if (other != NOWHERE_ON_BOARD && s.progress.pin_state[other] == NET_RIGHT && wrong != NOWHERE_ON_BOARD &&
        s.progress.pin_state[wrong] == NET_WRONG) {
      set_verdict(s, VERDICT_OPEN, NOWHERE_ON_BOARD, wrong);
      s.verdict.right_pin = other;
      return false;
    }
    propose_verdict(s, VERDICT_OUTSIDE, NOWHERE_ON_BOARD, w, NOWHERE_ON_BOARD);
    return false;
  }
  if (s.analysis.bus[net]) {
    start_bus(s, w);
    return false;
  }
  unsigned char own = s.progress.pin_state[d];
  if (own == NET_UNREAD && has_signature(*s.b, d)) {
    s.progress.tracing = w;
    ask(s, d);
    return true;
  }
  if (own == NET_RIGHT) {
    set_verdict(s, VERDICT_OPEN, NOWHERE_ON_BOARD, reading_pin(s, w));
    s.verdict.right_pin = d;
    return false;
  }
  examine_chip(s, w, d);
  return false;
}

// Worth following: a net without a driver; a driver whose gate was not examined yet, or one that reads
// right, which points to an open even when its gate was examined; a bus not examined yet.
bool is_worth_following(const search_state &s, std::uint32_t p) {
  const board_record &b = *s.b;
  const std::uint32_t net = b.net_of[p];
  std::uint32_t d = s.analysis.driver[net];
  if (d == NOWHERE_ON_BOARD) {
    return true;
  }
  if (!s.analysis.bus[net]) {
    return !is_gate_examined(s, d) || s.progress.pin_state[d] == NET_RIGHT;
  }
  return !s.progress.bus_examined[net];
}

namespace {

// One step of the examination on top of the stack: true when it asked for a pin.
bool examine_top(search_state &s) {
  const board_record &b = *s.b;
  search_frame &f = s.progress.stack.back();
  if (f.chip == NOWHERE_ON_BOARD) {
    return examine_bus(s);
  }
  if (!f.following) {
    // Each input is read at the chip's own pin: a net that reads right elsewhere may still be open on
    // the way here. The inputs that enable, select or clock the chip come first, and a wrong one of
    // them is followed at once.
    for (; f.pass < 2; ++f.pass, f.next = b.first_pin[f.chip]) {
      for (; is_pin_of_chip(b, f.next, f.chip); ++f.next) {
        const std::uint32_t p = f.next;
        if (!is_input_for(s, p, f.output) || is_enable_pin(s, p) != (f.pass == 0)) {
          continue;
        }
        if (s.progress.pin_state[p] == NET_UNREAD) {
          ask(s, p);
          return true;
        }
        if (f.pass == 0 && state_at(s, p) == NET_WRONG && is_worth_following(s, p)) {
          ++f.next;
          // follow_pin may push a frame, which leaves F dangling: nothing may use it after this.
          return follow_pin(s, p);
        }
      }
    }
    f.following = true;
    f.next = b.first_pin[f.chip];
    if (inputs_right(s, f.output)) {
      propose_verdict(s, VERDICT_CHIP, f.chip, f.entry, f.output);
      return false;
    }
  }
  for (; is_pin_of_chip(b, f.next, f.chip); ++f.next) {
    std::uint32_t p = f.next;
    if (is_input_for(s, p, f.output) && state_at(s, p) == NET_WRONG && is_worth_following(s, p)) {
      ++f.next;
      // As above: F must not be used after follow_pin.
      return follow_pin(s, p);
    }
  }
  pop_frame(s);
  return false;
}

// The sweep inside the board: its outputs and bus pins, each net read once, and the first wrong one
// followed back. True when it asked for a pin.
bool sweep_board(search_state &s) {
  if (!s.progress.sweep_made) {
    s.progress.sweep = sweep_pins(s);
    s.progress.sweep_made = true;
  }
  for (; s.progress.next_sweep < s.progress.sweep.size(); ++s.progress.next_sweep) {
    std::uint32_t p = s.progress.sweep[s.progress.next_sweep];
    unsigned char state = state_at(s, p);
    if (state == NET_UNREAD) {
      ask(s, p);
      return true;
    }
    if (state == NET_WRONG) {
      ++s.progress.next_sweep;
      return follow_pin(s, p);
    }
  }
  s.verdict.kind = s.progress.sweep.empty() ? VERDICT_NO_OUTPUT : VERDICT_ALL_RIGHT;
  return false;
}

// The board's outputs in file order, the first wrong one followed back; then the sweep inside the
// board. A board in free-run has no outputs to start from: it is swept at once, from the chip that the
// set-up cuts. True when it asked for a pin.
bool read_outputs(search_state &s) {
  for (; !s.analysis.free_run && s.progress.next_output < s.b->pins.size(); ++s.progress.next_output) {
    std::uint32_t p = s.progress.next_output;
    if (!is_board_output(s, p)) {
      continue;
    }
    unsigned char state = state_at(s, p);
    if (state == NET_UNREAD) {
      ask(s, p);
      return true;
    }
    if (state == NET_WRONG) {
      ++s.progress.next_output;
      return follow_pin(s, p);
    }
  }
  return sweep_board(s);
}

// The first pin of mode P whose signature is not all zeros, or none.
std::uint32_t find_setup_pin(const board_record &b) {
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    if (b.pin_modes[p] == 'P' && has_signature(b, p) &&
        pin_signature(b, p).find_first_not_of('0') != std::string::npos) {
      return p;
    }
  }
  return NOWHERE_ON_BOARD;
}

// The first pin of the set-up's net that reads wrong, its own power pin first; none when none does.
std::uint32_t wrong_setup_pin(const search_state &s) {
  const board_record &b = *s.b;
  if (s.progress.pin_state[s.analysis.setup_pin] == NET_WRONG) {
    return s.analysis.setup_pin;
  }
  const std::uint32_t net = b.net_of[s.analysis.setup_pin];
  for (std::uint32_t k = b.net_start[net]; k < b.net_start[net + 1]; ++k) {
    if (s.progress.pin_state[b.net_pins[k]] == NET_WRONG) {
      return b.net_pins[k];
    }
  }
  return NOWHERE_ON_BOARD;
}

// Checks the set-up before any other reading, at whichever pin of its net was read. True when it
// asked for the set-up's pin.
bool check_setup(search_state &s) {
  if (s.verdict.kind != VERDICT_NONE || s.progress.setup_checked ||
      s.analysis.setup_pin == NOWHERE_ON_BOARD) {
    return false;
  }
  std::uint32_t wrong = wrong_setup_pin(s);
  if (wrong != NOWHERE_ON_BOARD) {
    s.progress.setup_checked = true;
    set_verdict(s, VERDICT_SETUP, NOWHERE_ON_BOARD, wrong);
    return false;
  }
  if (s.progress.pin_state[s.analysis.setup_pin] == NET_UNREAD &&
      s.progress.first_reading_pin[s.b->net_of[s.analysis.setup_pin]] == NOWHERE_ON_BOARD) {
    ask(s, s.analysis.setup_pin);
    return true;
  }
  s.progress.setup_checked = true;
  return false;
}

} // namespace

bool is_input_for(const search_state &s, std::uint32_t index, std::uint32_t output) {
  const board_record &b = *s.b;
  const int mode = b.pin_modes[index];
  return has_signature(b, index) && (mode == 'I' || (mode == 'B' && has_output(s, b.net_of[index]))) &&
         is_in_gate_of(s, index, output);
}

bool inputs_right(const search_state &s, std::uint32_t output) {
  const board_record &b = *s.b;
  const std::uint32_t c = b.chip_of[output];
  for (std::uint32_t p = b.first_pin[c]; is_pin_of_chip(b, p, c); ++p) {
    if (is_input_for(s, p, output) && state_at(s, p) == NET_WRONG) {
      return false;
    }
  }
  return true;
}

bool is_bus_driver(const search_state &s, std::uint32_t index) {
  return s.b->pin_modes[index] == 'B' && !has_output(s, s.b->net_of[index]);
}

unsigned char state_at(const search_state &s, std::uint32_t index) {
  std::uint32_t at = reading_pin(s, index);
  // A net that reads right at one pin and wrong at another is broken somewhere: its other pins tell
  // nothing until they are read themselves.
  constexpr unsigned RIGHT_AND_WRONG = (1U << NET_RIGHT) | (1U << NET_WRONG);
  if (at == NOWHERE_ON_BOARD ||
      (at != index && (s.progress.net_readings[s.b->net_of[index]] & RIGHT_AND_WRONG) == RIGHT_AND_WRONG)) {
    return NET_UNREAD;
  }
  return s.progress.pin_state[at];
}

bool is_pin_of_chip(const board_record &b, std::uint32_t index, std::uint32_t c) {
  return index < b.pins.size() && b.chip_of[index] == c;
}

std::vector<std::uint32_t> unread_outputs(const search_state &s) {
  std::vector<std::uint32_t> unread;
  for (std::uint32_t p = 0; p < s.b->pins.size(); ++p) {
    if (is_swept_pin(*s.b, p) && s.progress.pin_state[p] == NET_SKIPPED) {
      unread.push_back(p);
    }
  }
  return unread;
}

bool is_board_output(const search_state &s, std::uint32_t index) {
  const board_record &b = *s.b;
  std::uint32_t net = b.net_of[index];
  return b.pin_modes[index] == 'O' && has_signature(b, index) && !s.analysis.has_input[net] &&
         b.net_names_leaf[net];
}

search_state start_search(const board_record &b, std::uint32_t start) {
  search_state s;
  s.b = &b;
  s.progress.start = start;
  s.progress.pin_state.assign(b.pins.size(), NET_UNREAD);
  s.progress.reading_place.assign(b.pins.size(), NOWHERE_ON_BOARD);
  s.progress.first_reading_pin.assign(net_count(b), NOWHERE_ON_BOARD);
  s.progress.net_readings.assign(net_count(b), 0);
  s.progress.examined.assign(b.chips.size(), false);
  s.progress.bus_examined.assign(net_count(b), false);
  find_drivers(b, s.analysis);
  for (std::uint32_t p = 0; p < b.pins.size() && !s.analysis.free_run; ++p) {
    s.analysis.free_run = is_cut_pin(b, p);
  }
  s.analysis.setup_pin = find_setup_pin(b);
  return s;
}

std::uint32_t next_pin(search_state &s) {
  if (s.progress.asking != NOWHERE_ON_BOARD) {
    return s.progress.asking;
  }
  if (check_setup(s)) {
    return s.progress.asking;
  }
  while (s.verdict.kind == VERDICT_NONE) {
    if (s.progress.pending_kind != VERDICT_NONE) {
      if (read_neighbours(s)) {
        return s.progress.asking;
      }
      continue;
    }
    if (s.progress.tracing != NOWHERE_ON_BOARD) {
      std::uint32_t w = s.progress.tracing;
      s.progress.tracing = NOWHERE_ON_BOARD;
      if (follow_pin(s, w)) {
        return s.progress.asking;
      }
      continue;
    }
    if (!s.progress.stack.empty()) {
      if (examine_top(s)) {
        return s.progress.asking;
      }
      continue;
    }
    if (!s.progress.started && s.progress.start != NOWHERE_ON_BOARD) {
      if (state_at(s, s.progress.start) == NET_UNREAD) {
        return ask(s, s.progress.start);
      }
      s.progress.started = true;
      if (state_at(s, s.progress.start) == NET_WRONG) {
        if (follow_pin(s, s.progress.start)) {
          return s.progress.asking;
        }
        continue;
      }
    }
    s.progress.started = true;
    if (read_outputs(s)) {
      return s.progress.asking;
    }
  }
  return NOWHERE_ON_BOARD;
}

net_state take_reading_at(search_state &s, std::uint32_t index, const char *text, std::size_t length) {
  reading_kind kind = reading_kind_of(text, length);
  // A reading with no signature at all says nothing of the board, only that the set-up is wrong: the
  // search stops.
  if (kind == READING_NO_GATE) {
    if (s.verdict.kind == VERDICT_NONE) {
      set_verdict(s, VERDICT_NO_GATE, NOWHERE_ON_BOARD, index);
    }
    return NET_UNREAD;
  }
  // Text that no analyser shows is no reading: the pin is still to be read.
  if (kind != READING_SIGNATURE) {
    return NET_UNREAD;
  }
  if (s.progress.pin_state[index] != NET_UNREAD) {
    return static_cast<net_state>(s.progress.pin_state[index]);
  }
  const board_record &b = *s.b;
  // With no signature to judge it by, the reading tells nothing of the pin or of its net.
  if (!has_signature(b, index)) {
    return NET_RIGHT;
  }
  trim_blanks(text, length);
  bool exactly = length > 0 && reads_exactly(b, index, text, length);
  net_state state = length == 0                                               ? NET_SKIPPED
                    : exactly || reads_right(b, *b.pins[index], text, length) ? NET_RIGHT
                                                                              : NET_WRONG;
  if (!exactly) {
    keep_reading(s.progress, index, text, length);
  }
  s.progress.pin_state[index] = state;
  // A pin the set-up cuts has a signature of its own, which tells nothing of its net.
  if (is_cut_pin(b, index)) {
    return state;
  }
  std::uint32_t net = b.net_of[index];
  s.progress.net_readings[net] = static_cast<unsigned char>(s.progress.net_readings[net] | 1U << state);
  if (s.progress.first_reading_pin[net] == NOWHERE_ON_BOARD) {
    s.progress.first_reading_pin[net] = index;
  }
  return state;
}

net_state take_reading(search_state &s, const char *text, std::size_t length) {
  std::uint32_t p = s.progress.asking;
  if (p == NOWHERE_ON_BOARD) {
    return NET_UNREAD;
  }
  s.progress.asking = NOWHERE_ON_BOARD;
  return take_reading_at(s, p, text, length);
}

std::uint32_t reading_pin(const search_state &s, std::uint32_t index) {
  if (s.progress.pin_state[index] != NET_UNREAD) {
    return index;
  }
  return is_cut_pin(*s.b, index) ? NOWHERE_ON_BOARD : s.progress.first_reading_pin[s.b->net_of[index]];
}

} // namespace sigtable::find
