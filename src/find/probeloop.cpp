// The loop of chips that a search without a way out ended in, found by following their wrong inputs.
#include "find/probeloop.h"

#include "find/probe.h"
#include "find/probegates.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace sigtable::find {

using namespace sigtable::board;

namespace {

using gate_places = std::unordered_map<std::uint64_t, std::uint32_t>;

// The place in S.progress.order of the gate that pin D drives from: its own gate, else its chip examined
// whole; none when neither was examined.
gate_places::const_iterator gate_place_of(const gate_places &place, const search_state &s, std::uint32_t d) {
  if (d == NOWHERE_ON_BOARD) {
    return place.end();
  }
  auto at = place.find(gate_key(s, d));
  return at != place.end() ? at : place.find(std::uint64_t{s.b->chip_of[d]} << 32U);
}

// The step from a gate to the wrong bus NET. The bus gets a place of its own after those of
// S.progress.order, made the first time, with a step to each examined gate that drives it: so a gate
// that reads the bus keeps one step to it, not one to each of its drivers.
std::uint32_t bus_step(const search_state &s, const gate_places &place, std::uint32_t net,
                       std::unordered_map<std::uint32_t, std::uint32_t> &bus_steps,
                       std::vector<std::vector<std::uint32_t>> &steps) {
  auto found = bus_steps.find(net);
  if (found != bus_steps.end()) {
    return found->second;
  }
  const board_record &b = *s.b;
  const auto at = static_cast<std::uint32_t>(steps.size());
  bus_steps.emplace(net, at);
  std::vector<std::uint32_t> drivers;
  for (std::uint32_t k = b.net_start[net]; k < b.net_start[net + 1]; ++k) {
    std::uint32_t q = b.net_pins[k];
    auto from =
        q == s.analysis.driver[net] || !is_bus_driver(s, q) ? place.end() : gate_place_of(place, s, q);
    if (from != place.end()) {
      drivers.push_back(from->second);
    }
  }
  std::sort(drivers.begin(), drivers.end());
  drivers.erase(std::unique(drivers.begin(), drivers.end()), drivers.end());
  steps.push_back(std::move(drivers));
  return at;
}

// For each examined gate (a whole chip, for a chip without a part), the gates that drive its wrong
// inputs, as places in S.progress.order; a wrong bus is a place of its own after them.
std::vector<std::vector<std::uint32_t>> wrong_steps(const search_state &s) {
  const board_record &b = *s.b;
  gate_places place;
  for (std::uint32_t i = 0; i < s.progress.order.size(); ++i) {
    place.emplace(gate_key(s, s.progress.outputs[i]), i);
  }
  std::unordered_map<std::uint32_t, std::uint32_t> bus_steps;
  std::vector<std::vector<std::uint32_t>> steps(s.progress.order.size());
  for (std::uint32_t i = 0; i < s.progress.order.size(); ++i) {
    std::uint32_t c = s.progress.order[i];
    for (std::uint32_t p = b.first_pin[c]; is_pin_of_chip(b, p, c); ++p) {
      if (!is_input_for(s, p, s.progress.outputs[i]) || state_at(s, p) != NET_WRONG) {
        continue;
      }
      const std::uint32_t net = b.net_of[p];
      std::uint32_t d = s.analysis.driver[net];
      auto to = gate_place_of(place, s, d);
      if (to != place.end()) {
        steps[i].push_back(to->second);
      }
      // A wrong bus may come from any of its drivers.
      if (s.analysis.bus[net]) {
        std::uint32_t bus = bus_step(s, place, net, bus_steps, steps);
        steps[i].push_back(bus);
      }
    }
  }
  return steps;
}

} // namespace

// The loop is each strongly connected part of the steps that has a step inside it and none out of it.
// Tarjan's walk, on a stack of its own, so that a long chain of gates cannot overflow the call stack.
std::vector<std::uint32_t> find_loop(const search_state &s) {
  std::vector<std::vector<std::uint32_t>> steps = wrong_steps(s);
  std::size_t n = steps.size();
  const std::uint32_t unseen = NOWHERE_ON_BOARD;
  std::vector<std::uint32_t> index(n, unseen);
  std::vector<std::uint32_t> low(n, 0);
  std::vector<std::uint32_t> part(n, unseen);
  std::vector<bool> on_stack(n, false);
  std::vector<std::uint32_t> held;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> walk; // a gate, and the next of its steps to take
  std::vector<bool> part_leaves;
  std::vector<bool> part_loops;
  std::uint32_t counter = 0;
  for (std::uint32_t root = 0; root < n; ++root) {
    if (index[root] != unseen) {
      continue;
    }
    walk.emplace_back(root, 0);
    index[root] = low[root] = counter++;
    held.push_back(root);
    on_stack[root] = true;
    while (!walk.empty()) {
      auto &[v, k] = walk.back();
      if (k < steps[v].size()) {
        std::uint32_t w = steps[v][k++];
        if (index[w] == unseen) {
          index[w] = low[w] = counter++;
          held.push_back(w);
          on_stack[w] = true;
          walk.emplace_back(w, 0);
        } else if (on_stack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      std::uint32_t done = v;
      walk.pop_back();
      if (!walk.empty()) {
        low[walk.back().first] = std::min(low[walk.back().first], low[done]);
      }
      if (low[done] != index[done]) {
        continue;
      }
      auto id = static_cast<std::uint32_t>(part_leaves.size());
      std::uint32_t size = 0;
      std::uint32_t w = 0;
      do {
        w = held.back();
        held.pop_back();
        on_stack[w] = false;
        part[w] = id;
        ++size;
      } while (w != done);
      part_leaves.push_back(false);
      part_loops.push_back(size > 1);
    }
  }
  for (std::uint32_t v = 0; v < n; ++v) {
    for (std::uint32_t w : steps[v]) {
      if (part[w] != part[v]) {
        part_leaves[part[v]] = true;
      } else if (w == v) {
        part_loops[part[v]] = true;
      }
    }
  }
  std::vector<std::uint32_t> loop;
  for (std::uint32_t v = 0; v < s.progress.order.size(); ++v) {
    if (part_loops[part[v]] && !part_leaves[part[v]]) {
      loop.push_back(v);
    }
  }
  return loop;
}

} // namespace sigtable::find
