// The run: nets and parts event by event, the stimuli step by step, the gate and the register.
#include "simulate/simulation.h"
#include "board/board.h"
#include "board/netitems.h"
#include "board/netkeys.h"
#include "simulate/modelrun.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <utility>

namespace sigtable::simulate {

using namespace sigtable::board;

namespace {

bool is_ground_name(std::string_view text) {
  static const char *const GROUNDS[] = {"GND", "VSS", "0V", "AGND", "DGND", "PGND"};
  std::string s(text);
  for (char &c : s) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return std::any_of(std::begin(GROUNDS), std::end(GROUNDS), [&](const char *g) { return s == g; });
}

struct simulation_part {
  const model *m = nullptr;
  std::vector<std::uint32_t> nets; // of each model pin, its net, NOWHERE_ON_BOARD when the chip lacks it
  // Of each pin the model reads, in its order, the net whose level it reads: a pin the chip lacks
  // reads the one past the last, which always floats.
  std::vector<std::uint32_t> read_nets;
  part_storage storage;
  std::vector<signal_level> drive;  // of each model pin, what the part drives now
  std::vector<signal_level> levels; // of each model pin, the level it read at its last run
  bool scheduled = false;
  // A part whose model has a table looks its drives up: PACKED is what it drives, 2 bits per pin, and
  // AS_DIGIT each level's digit in the table's index (a floating input read high or unknown).
  drive_table *table = nullptr;
  std::uint64_t packed = 0;
  std::array<std::uint8_t, 4> as_digit{};
};

struct engine {
  const simulation_layout &layout;
  std::vector<std::uint8_t> level;  // of each net, and one past them that floats
  std::vector<std::uint8_t> forced; // of each net, the level the set-up or a fault holds, or NOT_FORCED
  std::vector<std::uint8_t> stuck;
  std::vector<std::array<std::uint32_t, 4>> drivers; // of each net, its drivers at each level
  std::vector<std::uint32_t> reader_start; // the parts that read net N: readers[reader_start[N]] ...
  std::vector<std::uint32_t> readers;
  std::vector<simulation_part> parts;
  std::vector<std::uint32_t> scheduled;
  std::vector<std::uint32_t> running;
  std::vector<std::uint32_t> touched;
  std::vector<std::uint8_t> is_touched;
  std::vector<std::uint64_t> unsettled_at; // of each net, one more than the last step it did not settle in
  std::uint64_t unsettled_step = 0;        // one more than the last step some net did not settle in
  run_scratch scratch;
  std::deque<std::pair<const model *, drive_table>> tables; // of each model the board uses
  // Of each net, whether a bridge gives it more than one of the set-up's stimuli, and the nets that are.
  std::vector<std::uint8_t> shared;
  std::vector<std::uint32_t> shared_nets;
  std::vector<std::uint8_t> combined; // of each shared net, its stimuli's level in this step so far
};

std::uint8_t resolved(const engine &e, std::uint32_t net) {
  if (e.forced[net] != NOT_FORCED) {
    return e.forced[net];
  }
  const std::array<std::uint32_t, 4> &d = e.drivers[net];
  if (e.layout.wired_and[net]) {
    return d[LEVEL_LOW] > 0       ? LEVEL_LOW
           : d[LEVEL_UNKNOWN] > 0 ? LEVEL_UNKNOWN
           : d[LEVEL_HIGH] > 0    ? LEVEL_HIGH
                                  : LEVEL_FLOAT;
  }
  if (d[LEVEL_UNKNOWN] > 0 || (d[LEVEL_LOW] > 0 && d[LEVEL_HIGH] > 0)) {
    return LEVEL_UNKNOWN;
  }
  return d[LEVEL_LOW] > 0 ? LEVEL_LOW : d[LEVEL_HIGH] > 0 ? LEVEL_HIGH : LEVEL_FLOAT;
}

void schedule_readers(engine &e, std::uint32_t net) {
  for (std::uint32_t k = e.reader_start[net]; k < e.reader_start[net + 1]; ++k) {
    simulation_part &p = e.parts[e.readers[k]];
    if (!p.scheduled) {
      p.scheduled = true;
      e.scheduled.push_back(e.readers[k]);
    }
  }
}

void touch(engine &e, std::uint32_t net) {
  if (!e.is_touched[net]) {
    e.is_touched[net] = 1;
    e.touched.push_back(net);
  }
}

// Looks again at the nets touched; those whose level changed wake their readers. Gives back the count of
// nets that changed.
std::size_t update_nets(engine &e, std::uint64_t step, bool last_round) {
  std::size_t changed = 0;
  for (std::uint32_t net : e.touched) {
    e.is_touched[net] = 0;
    std::uint8_t now = resolved(e, net);
    if (now != e.level[net]) {
      e.level[net] = now;
      schedule_readers(e, net);
      ++changed;
      if (last_round) {
        e.unsettled_at[net] = step + 1;
        e.unsettled_step = step + 1;
      }
    }
  }
  e.touched.clear();
  return changed;
}

// A part whose model has a table: its read levels as the index, the drives looked up, the nets of
// the pins whose drive changed touched.
void look_up_drives(engine &e, simulation_part &p) {
  const std::uint32_t *nets = p.nets.data();
  const std::uint8_t *level = e.level.data();
  std::uint32_t index = 0;
  for (auto k = p.read_nets.rbegin(); k != p.read_nets.rend(); ++k) {
    index = index * 3 + p.as_digit[level[*k] & 3U];
  }
  std::uint64_t now = table_drives(*p.m, *p.table, index, e.scratch);
  std::uint64_t changed = now ^ p.packed;
  while (changed != 0) {
    auto k = static_cast<unsigned>(__builtin_ctzll(changed)) / 2;
    changed &= ~(std::uint64_t{3} << (2 * k));
    if (nets[k] != NOWHERE_ON_BOARD) {
      std::array<std::uint32_t, 4> &d = e.drivers[nets[k]];
      --d[p.packed >> (2 * k) & 3U];
      ++d[now >> (2 * k) & 3U];
      touch(e, nets[k]);
    }
  }
  p.packed = now;
}

void run_part(engine &e, simulation_part &p) {
  if (p.table != nullptr) {
    look_up_drives(e, p);
    return;
  }
  // Only the pins the model reads; the same levels in give nothing to do, which the run finds.
  const std::uint32_t *nets = p.nets.data();
  const std::uint8_t *level = e.level.data();
  signal_level *levels = p.levels.data();
  const std::uint16_t *read = p.m->read_pins.data();
  for (std::size_t r = 0; r < p.read_nets.size(); ++r) {
    levels[read[r]] = static_cast<signal_level>(level[p.read_nets[r]]);
  }
  if (!run_model(*p.m, p.storage, p.levels.data(), p.drive.data(), e.scratch)) {
    return;
  }
  for (std::size_t c = 0; c < e.scratch.changed.size(); ++c) {
    std::uint16_t k = e.scratch.changed[c];
    if (nets[k] != NOWHERE_ON_BOARD) {
      std::array<std::uint32_t, 4> &d = e.drivers[nets[k]];
      --d[e.scratch.before[c]];
      ++d[p.drive[k]];
      touch(e, nets[k]);
    }
  }
}

// Rounds until nothing changes: in each, the parts woken read the levels of the round before.
void settle(engine &e, std::uint64_t step) {
  for (int round = 1; !e.scheduled.empty(); ++round) {
    std::swap(e.scheduled, e.running);
    e.scheduled.clear();
    for (std::uint32_t k : e.running) {
      e.parts[k].scheduled = false;
    }
    for (std::uint32_t k : e.running) {
      run_part(e, e.parts[k]);
    }
    update_nets(e, step, round >= SETTLE_ROUNDS);
    if (round >= SETTLE_ROUNDS) {
      return;
    }
  }
}

void force(engine &e, std::uint32_t net, std::uint8_t level) {
  if (e.stuck[net] != NOT_FORCED || e.forced[net] == level) {
    return;
  }
  e.forced[net] = level;
  touch(e, net);
}

// A stimulus of the set-up at LEVEL on NET; on a net that a bridge gives several, the bridge's rule
// joins them once all are in: low when any is low.
void stimulus(engine &e, std::uint32_t net, std::uint8_t level) {
  if (e.shared[net] != 0) {
    if (level == LEVEL_LOW) {
      e.combined[net] = LEVEL_LOW;
    }
  } else {
    force(e, net, level);
  }
}

// The nets that a bridge gives more than one stimulus: every stimulus but the clock, whose net no
// fault may touch.
void find_shared(engine &e, const setup &s) {
  std::vector<std::uint8_t> seen(e.layout.net_count, 0);
  auto count = [&](std::uint32_t net) {
    if (net != NOWHERE_ON_BOARD && seen[net]++ == 1) {
      e.shared[net] = 1;
      e.shared_nets.push_back(net);
    }
  };
  e.shared.assign(e.layout.net_count, 0);
  e.combined.assign(e.layout.net_count, LEVEL_HIGH);
  for (const auto &held : s.held) {
    count(held.first);
  }
  for (const setup_count &c : s.counts) {
    std::for_each(c.nets.begin(), c.nets.end(), count);
  }
  for (const setup_pattern &p : s.patterns) {
    count(p.net);
  }
}

// Every stimulus at its value for step K.
void stimulate(engine &e, const setup &s, std::uint64_t k) {
  for (std::uint32_t net : e.shared_nets) {
    e.combined[net] = LEVEL_HIGH;
  }
  for (const auto &held : s.held) {
    if (e.shared[held.first] != 0) {
      stimulus(e, held.first, held.second);
    }
  }
  for (const setup_count &c : s.counts) {
    std::uint64_t value = k / c.every;
    for (std::size_t bit = 0; bit < c.nets.size(); ++bit) {
      if (c.nets[bit] != NOWHERE_ON_BOARD) {
        stimulus(e, c.nets[bit], static_cast<std::uint8_t>(value >> bit & 1U));
      }
    }
  }
  for (const setup_pattern &p : s.patterns) {
    stimulus(e, p.net, p.bits[k % p.bits.size()]);
  }
  for (std::uint32_t net : e.shared_nets) {
    force(e, net, e.combined[net]);
  }
}

// The table of model M's drives, shared by its parts; null for a model that has none.
drive_table *table_for(engine &e, const model &m) {
  for (auto &t : e.tables) {
    if (t.first == &m) {
      return t.second.drives.empty() ? nullptr : &t.second;
    }
  }
  e.tables.emplace_back(&m, table_of(m));
  return e.tables.back().second.drives.empty() ? nullptr : &e.tables.back().second;
}

// Builds the parts, their readers and the drivers that never change.
void build(engine &e, const setup &s, const std::vector<std::vector<unsigned char>> &images) {
  const simulation_layout &layout = e.layout;
  const board_record &b = *layout.b;
  std::uint32_t nets = layout.net_count;
  e.level.assign(nets + 1, LEVEL_FLOAT);
  e.forced.assign(nets, NOT_FORCED);
  e.stuck = layout.stuck;
  e.drivers.assign(nets, {0, 0, 0, 0});
  e.is_touched.assign(nets, 0);
  e.unsettled_at.assign(nets, 0);
  std::vector<std::vector<std::uint32_t>> reading(nets);
  for (std::uint32_t c = 0; c < b.chips.size(); ++c) {
    const model *m = layout.chip_model[c];
    for (std::uint32_t p = b.first_pin[c]; p < b.first_pin[c + 1]; ++p) {
      unsigned char mode = b.pin_modes[p];
      std::uint32_t net = layout.pin_net[p];
      if (mode == 'P') {
        bool ground = is_ground_name(net_label_of(b, p)) || is_ground_name(field_view(b, b.pins[p]->name));
        ++e.drivers[net][ground ? LEVEL_LOW : LEVEL_HIGH];
      } else if (m == nullptr && mode == 'O') {
        ++e.drivers[net][LEVEL_UNKNOWN];
      }
    }
    if (m == nullptr) {
      continue;
    }
    simulation_part part;
    part.m = m;
    part.storage = power_on(*m, layout.chip_floats_high[c]);
    for (const std::string &number : m->pins) {
      std::uint32_t p = find_pin_of(b, c, number.data(), number.size());
      part.nets.push_back(p == NOWHERE_ON_BOARD ? NOWHERE_ON_BOARD : layout.pin_net[p]);
    }
    for (std::uint16_t k : m->read_pins) {
      part.read_nets.push_back(part.nets[k] == NOWHERE_ON_BOARD ? nets : part.nets[k]);
    }
    part.drive.assign(m->pins.size(), LEVEL_FLOAT);
    part.table = table_for(e, *m);
    if (part.table != nullptr) {
      const bool high = layout.chip_floats_high[c];
      part.as_digit = {0, 1, static_cast<std::uint8_t>(high ? 1 : 2), 2};
      for (std::size_t k = 0; k < m->pins.size(); ++k) {
        part.packed |= std::uint64_t{LEVEL_FLOAT} << (2 * k);
      }
    }
    part.levels.assign(m->pins.size(), LEVEL_FLOAT);
    for (std::size_t r = 0; r < s.roms.size(); ++r) {
      if (s.roms[r].chip == c) {
        part.storage.image = &images[r];
      }
    }
    std::uint32_t index = static_cast<std::uint32_t>(e.parts.size());
    // A part is woken only by the nets it reads, not by those it alone drives.
    for (std::size_t k = 0; k < part.nets.size(); ++k) {
      std::uint32_t net = part.nets[k];
      if (net != NOWHERE_ON_BOARD && m->pin_read[k] &&
          (reading[net].empty() || reading[net].back() != index)) {
        reading[net].push_back(index);
      }
    }
    e.parts.push_back(std::move(part));
  }
  e.reader_start.assign(nets + 1, 0);
  for (std::uint32_t n = 0; n < nets; ++n) {
    e.reader_start[n + 1] = e.reader_start[n] + static_cast<std::uint32_t>(reading[n].size());
    e.readers.insert(e.readers.end(), reading[n].begin(), reading[n].end());
  }
}

// The first chip without a model that drives each net, for the net's comment.
std::vector<std::uint32_t> unmodelled_drivers(const simulation_layout &layout,
                                              const std::vector<std::uint8_t> &forced) {
  const board_record &b = *layout.b;
  std::vector<std::uint32_t> found(layout.net_count, NOWHERE_ON_BOARD);
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    std::uint32_t net = layout.pin_net[p];
    std::uint32_t c = b.chip_of[p];
    if (layout.chip_model[c] == nullptr && b.pin_modes[p] == 'O' && found[net] == NOWHERE_ON_BOARD &&
        forced[net] == NOT_FORCED) {
      found[net] = c;
    }
  }
  return found;
}

// What the analyser sees of one lead at a step: 0, 1, or neither.
bool edge_seen(std::uint8_t before, std::uint8_t now, bool rising) {
  return rising ? before == LEVEL_LOW && now == LEVEL_HIGH : before == LEVEL_HIGH && now == LEVEL_LOW;
}

std::string lead_words(const setup_lead &lead) {
  return lead.text + (lead.rising ? " rising" : " falling");
}

std::string never_came(const char *what, const setup_lead &lead) {
  return std::string("the ") + what + " (" + lead_words(lead) + ") never came in 16,777,216 clocks";
}

// The window being gathered: each net's register and what its samples held.
struct windows {
  int done = 0;
  bool open = false;
  std::uint64_t since = 0; // the step the wait for the next start or stop began
  std::vector<std::vector<signature_register>> stages;
  std::vector<std::uint8_t> seen; // of each net: bit 0 floated, 1 unknown, 2 unsettled
};

void clock_in(windows &w, const engine &e, std::uint64_t step) {
  std::vector<signature_register> &stages = w.stages[static_cast<std::size_t>(w.done)];
  std::size_t nets = stages.size();
  const std::uint8_t *level = e.level.data();
  if (e.unsettled_step != step + 1) {
    // Every net settled: only the floating (2: bit 0) and unknown (3: bit 1) levels are marked, in
    // arithmetic that the compiler can do for many nets at once.
    std::uint8_t *seen = w.seen.data();
    signature_register *stage = stages.data();
    for (std::size_t n = 0; n < nets; ++n) {
      unsigned l = level[n];
      unsigned high = l >> 1U;
      seen[n] = static_cast<std::uint8_t>(seen[n] | (high & ~l & 1U) | ((high & l & 1U) << 1U));
      stage[n] = clock_register(stage[n], l & 1U);
    }
    return;
  }
  for (std::size_t n = 0; n < nets; ++n) {
    std::uint8_t l = level[n];
    if (e.unsettled_at[n] == step + 1) {
      w.seen[n] |= 4U;
    } else if (l > LEVEL_HIGH) {
      w.seen[n] |= l == LEVEL_FLOAT ? 1U : 2U;
    }
    stages[n] = clock_register(stages[n], l & 1U);
  }
}

void fill_outcome(const engine &e, const windows &w, simulation_result &result) {
  std::size_t nets = e.layout.net_count;
  result.outcome.assign(nets, NET_SIGNED);
  result.signature.assign(nets, 0);
  for (std::size_t n = 0; n < nets; ++n) {
    net_outcome o = NET_SIGNED;
    if (result.unmodelled_driver[n] != NOWHERE_ON_BOARD && w.seen[n] != 0) {
      o = NET_NO_MODEL;
    } else if ((w.seen[n] & 4U) != 0) {
      o = NET_UNSETTLED;
    } else if ((w.seen[n] & 1U) != 0) {
      o = NET_FLOATS;
    } else if ((w.seen[n] & 2U) != 0) {
      o = NET_UNKNOWN;
    } else if (w.stages[0][n] != w.stages[1][n]) {
      o = NET_CHANGES;
    }
    result.outcome[n] = o;
    result.signature[n] = w.stages[0][n];
  }
}

// A board whose whole state comes back after a whole number of the stimuli's periods runs round for
// ever: a start or stop not seen by then never comes. The state is looked at every LOOK steps (a
// multiple of the period) against one kept at steps that double, so that any cycle is found within
// a few of its lengths.
struct cycle_watch {
  std::uint64_t look = 0; // 0: the stimuli repeat too seldom to watch
  std::uint64_t kept_at = 0;
  std::uint64_t next_keep = 0;
  std::uint64_t writes = 0;
  std::vector<std::uint8_t> kept;
  std::vector<std::uint8_t> now;
};

std::uint64_t gcd_of(std::uint64_t a, std::uint64_t b) {
  while (b != 0) {
    std::uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// The period of the stimuli in steps, or 0 when it is longer than a watch is worth.
std::uint64_t stimulus_period(const setup &s) {
  constexpr std::uint64_t MOST = std::uint64_t{1} << 16U;
  std::uint64_t period = 1;
  auto join = [&](std::uint64_t p) {
    if (period == 0 || p == 0 || p > MOST) {
      period = 0;
      return;
    }
    period = period / gcd_of(period, p) * p;
    period = period > MOST ? 0 : period;
  };
  for (const setup_count &c : s.counts) {
    join(c.nets.size() >= 16 || c.every > MOST ? 0 : c.every << c.nets.size());
  }
  for (const setup_pattern &p : s.patterns) {
    join(p.bits.size());
  }
  return period;
}

std::uint64_t memory_writes(const engine &e) {
  std::uint64_t writes = 0;
  for (const simulation_part &p : e.parts) {
    writes += p.storage.writes;
  }
  return writes;
}

void state_of(const engine &e, const std::uint8_t *gate, std::size_t gate_size,
              std::vector<std::uint8_t> &out) {
  out.assign(e.level.begin(), e.level.end());
  out.insert(out.end(), gate, gate + gate_size);
  for (const simulation_part &p : e.parts) {
    for (const trits &t : p.storage.slots) {
      const auto *bytes = reinterpret_cast<const std::uint8_t *>(&t);
      out.insert(out.end(), bytes, bytes + sizeof t);
    }
    out.insert(out.end(), p.storage.last_read.begin(), p.storage.last_read.end());
  }
}

// True when the board at STEP is as it was at the kept step, a whole number of periods before.
bool runs_round(cycle_watch &w, const engine &e, std::uint64_t step, const std::uint8_t *gate,
                std::size_t size) {
  if (w.look == 0 || !e.scheduled.empty()) {
    return false;
  }
  bool looked = !w.kept.empty() && (step - w.kept_at) % w.look == 0;
  if (looked) {
    state_of(e, gate, size, w.now);
    if (w.now == w.kept && memory_writes(e) == w.writes) {
      return true;
    }
  }
  if (step == w.next_keep) {
    std::uint64_t gap = step - w.kept_at;
    if (looked) {
      std::swap(w.kept, w.now);
    } else {
      state_of(e, gate, size, w.kept);
    }
    w.kept_at = step;
    w.writes = memory_writes(e);
    w.next_keep = step + std::max(w.look, gap * 2);
  }
  return false;
}

} // namespace

simulation_result simulate_board(const simulation_layout &layout, const setup &s,
                                 const std::vector<std::vector<unsigned char>> &images) {
  engine e{layout, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0, {}, {}, {}, {}, {}};
  build(e, s, images);
  find_shared(e, s);
  simulation_result result;
  std::uint8_t active = s.clock.rising ? LEVEL_HIGH : LEVEL_LOW;
  std::uint8_t inactive = s.clock.rising ? LEVEL_LOW : LEVEL_HIGH;
  for (const auto &held : s.held) {
    if (e.shared[held.first] == 0) {
      force(e, held.first, held.second);
    }
  }
  force(e, s.clock.net, inactive);
  stimulate(e, s, 0);
  for (std::uint32_t net = 0; net < layout.net_count; ++net) {
    if (e.stuck[net] != NOT_FORCED) {
      e.forced[net] = e.stuck[net];
    }
    touch(e, net);
  }
  update_nets(e, 0, false);
  result.unmodelled_driver = unmodelled_drivers(layout, e.forced);
  for (std::uint32_t k = 0; k < e.parts.size(); ++k) {
    e.parts[k].scheduled = true;
    e.scheduled.push_back(k);
  }
  windows w;
  w.stages.assign(2, std::vector<signature_register>(layout.net_count, 0));
  w.seen.assign(layout.net_count, 0);
  bool counted_before = false;
  std::uint8_t start_before = LEVEL_FLOAT;
  std::uint8_t stop_before = LEVEL_FLOAT;
  cycle_watch watch;
  std::uint64_t period = stimulus_period(s);
  watch.look = period == 0 ? 0 : period * ((64 + period - 1) / period);
  watch.next_keep = watch.look;
  for (std::uint64_t step = 0;; ++step) {
    force(e, s.clock.net, inactive);
    update_nets(e, step, false);
    settle(e, step);
    stimulate(e, s, step);
    update_nets(e, step, false);
    settle(e, step);
    std::uint8_t start_now = e.unsettled_at[s.start.net] == step + 1
                                 ? static_cast<std::uint8_t>(LEVEL_UNKNOWN)
                                 : e.level[s.start.net];
    std::uint8_t stop_now = e.unsettled_at[s.stop.net] == step + 1 ? static_cast<std::uint8_t>(LEVEL_UNKNOWN)
                                                                   : e.level[s.stop.net];
    bool counted = !s.qualified || e.level[s.qualify.net] == (s.qualify.rising ? LEVEL_HIGH : LEVEL_LOW);
    if (counted) {
      bool stopped = w.open && counted_before && edge_seen(stop_before, stop_now, s.stop.rising);
      if (stopped) {
        w.open = false;
        w.since = step;
        if (++w.done == 2) {
          result.clocks = step + 1;
          break;
        }
      } else if (w.open) {
        clock_in(w, e, step);
      }
      if (!w.open && counted_before && edge_seen(start_before, start_now, s.start.rising)) {
        w.open = true;
        w.since = step;
        clock_in(w, e, step);
      }
      start_before = start_now;
      stop_before = stop_now;
      counted_before = true;
    }
    const std::uint8_t gate[] = {static_cast<std::uint8_t>(w.open), static_cast<std::uint8_t>(counted_before),
                                 start_before, stop_before, static_cast<std::uint8_t>(w.done)};
    if (step - w.since >= GATE_LIMIT || runs_round(watch, e, step, gate, sizeof gate)) {
      result.no_gate = w.open ? never_came("stop", s.stop) : never_came("start", s.start);
      result.clocks = step + 1;
      return result;
    }
    force(e, s.clock.net, active);
    update_nets(e, step, false);
    settle(e, step);
  }
  result.gated = true;
  fill_outcome(e, w, result);
  return result;
}

} // namespace sigtable::simulate
