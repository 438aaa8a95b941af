// Finds the loop of chips that a search without a way out ended in, by their wrong inputs. The search
// itself is left to probe.
#include "find/probeloop.h"

#include "find/probegates.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

using gateplaces = std::unordered_map<std::uint64_t, std::uint32_t>;

// The place in S.order of the gate that drives with pin D: its own gate's, else its chip's examined
// whole; none when neither was examined.
gateplaces::const_iterator placeof(const gateplaces &place, const probesearch &s, std::uint32_t d) {
  if (d == NOWHERE_ON_BOARD) {
    return place.end();
  }
  auto at = place.find(gatekey(s, d));
  return at != place.end() ? at : place.find(std::uint64_t{s.b->chipof[d]} << 32U);
}

// The step to the wrong bus NET from a gate: a place of its own after S.order's, made the first time,
// which steps to each examined gate that drives the bus; so that each gate that reads a bus keeps one
// step to it, not one to each of its drivers.
std::uint32_t busstep(const probesearch &s, const gateplaces &place, std::uint32_t net,
                      std::unordered_map<std::uint32_t, std::uint32_t> &busat,
                      std::vector<std::vector<std::uint32_t>> &steps) {
  auto found = busat.find(net);
  if (found != busat.end()) {
    return found->second;
  }
  const board &b = *s.b;
  const auto at = static_cast<std::uint32_t>(steps.size());
  busat.emplace(net, at);
  std::vector<std::uint32_t> drivers;
  for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
    std::uint32_t q = b.netpins[k];
    auto from = q == s.driver[net] || !isbusdriver(s, q) ? place.end() : placeof(place, s, q);
    if (from != place.end()) {
      drivers.push_back(from->second);
    }
  }
  std::sort(drivers.begin(), drivers.end());
  drivers.erase(std::unique(drivers.begin(), drivers.end()), drivers.end());
  steps.push_back(std::move(drivers));
  return at;
}

// Each examined gate (a whole chip, without a part) with the gates that drive its wrong inputs, as
// indexes into S.order; a wrong bus by a place of its own after them.
std::vector<std::vector<std::uint32_t>> wrongsteps(const probesearch &s) {
  const board &b = *s.b;
  gateplaces place;
  for (std::uint32_t i = 0; i < s.order.size(); ++i) {
    place.emplace(gatekey(s, s.outs[i]), i);
  }
  std::unordered_map<std::uint32_t, std::uint32_t> busat;
  std::vector<std::vector<std::uint32_t>> steps(s.order.size());
  for (std::uint32_t i = 0; i < s.order.size(); ++i) {
    std::uint32_t c = s.order[i];
    for (std::uint32_t p = b.firstpin[c]; ofchip(b, p, c); ++p) {
      if (!isinputfor(s, p, s.outs[i]) || stateat(s, p) != NET_WRONG) {
        continue;
      }
      const std::uint32_t net = b.netof[p];
      std::uint32_t d = s.driver[net];
      auto to = placeof(place, s, d);
      if (to != place.end()) {
        steps[i].push_back(to->second);
      }
      // A wrong bus may come from any of its drivers.
      if (s.bus[net]) {
        std::uint32_t bus = busstep(s, place, net, busat, steps);
        steps[i].push_back(bus);
      }
    }
  }
  return steps;
}

} // namespace

// The places in S.order of the gates that lie on a loop no step leads out of: the strongly connected parts of
// the steps that step nowhere else and hold a step. Tarjan's walk, on a stack of its own.
std::vector<std::uint32_t> findloop(const probesearch &s) {
  std::vector<std::vector<std::uint32_t>> steps = wrongsteps(s);
  std::size_t n = steps.size();
  const std::uint32_t unseen = NOWHERE_ON_BOARD;
  std::vector<std::uint32_t> index(n, unseen);
  std::vector<std::uint32_t> low(n, 0);
  std::vector<std::uint32_t> part(n, unseen);
  std::vector<bool> onstack(n, false);
  std::vector<std::uint32_t> held;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> walk; // a chip and its next step
  std::vector<bool> partleaves;
  std::vector<bool> partloops;
  std::uint32_t counter = 0;
  for (std::uint32_t root = 0; root < n; ++root) {
    if (index[root] != unseen) {
      continue;
    }
    walk.emplace_back(root, 0);
    index[root] = low[root] = counter++;
    held.push_back(root);
    onstack[root] = true;
    while (!walk.empty()) {
      auto &[v, k] = walk.back();
      if (k < steps[v].size()) {
        std::uint32_t w = steps[v][k++];
        if (index[w] == unseen) {
          index[w] = low[w] = counter++;
          held.push_back(w);
          onstack[w] = true;
          walk.emplace_back(w, 0);
        } else if (onstack[w]) {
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
      auto id = static_cast<std::uint32_t>(partleaves.size());
      std::uint32_t size = 0;
      std::uint32_t w = 0;
      do {
        w = held.back();
        held.pop_back();
        onstack[w] = false;
        part[w] = id;
        ++size;
      } while (w != done);
      partleaves.push_back(false);
      partloops.push_back(size > 1);
    }
  }
  for (std::uint32_t v = 0; v < n; ++v) {
    for (std::uint32_t w : steps[v]) {
      if (part[w] != part[v]) {
        partleaves[part[v]] = true;
      } else if (w == v) {
        partloops[part[v]] = true;
      }
    }
  }
  std::vector<std::uint32_t> loop;
  for (std::uint32_t v = 0; v < s.order.size(); ++v) {
    if (partloops[part[v]] && !partleaves[part[v]]) {
      loop.push_back(v);
    }
  }
  return loop;
}
