// The gates of a chip as its part draws them, for the search and its verdict.
#include "find/probegates.h"

#include "find/probeloop.h"

namespace {

std::string_view pinnumber(const board &b, std::uint32_t p) {
  return fieldview(b, b.pins[p]->pnum);
}

const part *partofpin(const probesearch &s, std::uint32_t p) {
  std::uint32_t c = s.b->chipof[p];
  return c < s.partof.size() ? s.partof[c] : nullptr;
}

} // namespace

std::uint64_t gatekey(const probesearch &s, std::uint32_t d) {
  const part *p = partofpin(s, d);
  std::uint32_t unit = p == nullptr ? 0 : unitof(*p, pinnumber(*s.b, d));
  return std::uint64_t{s.b->chipof[d]} << 32U | unit;
}

void lookpart(probesearch &s, std::uint32_t c) {
  if (s.parts == nullptr || !hasparts(*s.parts)) {
    return;
  }
  if (s.partof.empty()) {
    s.partof.assign(s.b->chips.size(), nullptr);
    s.partlooked.assign(s.b->chips.size(), false);
  }
  if (!s.partlooked[c]) {
    s.partlooked[c] = true;
    s.partof[c] = chippart(*s.parts, *s.b->file, *s.b->chips[c]);
  }
}

bool ingateof(const probesearch &s, std::uint32_t p, std::uint32_t w) {
  const part *gates = w == NOWHERE_ON_BOARD ? nullptr : partofpin(s, p);
  return gates == nullptr || s.b->chipof[w] != s.b->chipof[p] ||
         sameunit(*gates, pinnumber(*s.b, p), pinnumber(*s.b, w));
}

void markgate(probesearch &s, std::uint32_t c, std::uint32_t w) {
  s.gates.insert(w != NOWHERE_ON_BOARD && s.b->chipof[w] == c ? gatekey(s, w) : std::uint64_t{c} << 32U);
}

bool gateexamined(const probesearch &s, std::uint32_t d) {
  std::uint32_t c = s.b->chipof[d];
  if (!s.examined[c] || partofpin(s, d) == nullptr) {
    return s.examined[c];
  }
  return s.gates.count(std::uint64_t{c} << 32U) != 0 || s.gates.count(gatekey(s, d)) != 0;
}

std::string gatesource(const probesearch &s, std::uint32_t w) {
  const part *p = w == NOWHERE_ON_BOARD ? nullptr : partofpin(s, w);
  if (p == nullptr) {
    return "";
  }
  std::uint32_t unit = unitof(*p, pinnumber(*s.b, w));
  bool gates = false;
  for (const partpin &q : p->pins) {
    gates = gates || q.unit > 1;
  }
  if (unit == 0 || !gates) {
    return "";
  }
  return " (gate " + std::to_string(unit) + " of the " + p->name + " in KiCad's library)";
}

std::vector<std::uint32_t> loopchips(const probesearch &s) {
  std::vector<std::uint32_t> chips;
  std::vector<bool> seen(s.b->chips.size(), false);
  for (std::uint32_t i : s.loopat) {
    std::uint32_t c = s.order[i];
    if (!seen[c]) {
      seen[c] = true;
      chips.push_back(c);
    }
  }
  return chips;
}
