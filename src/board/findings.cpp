#include "board/findings.h"

#include "board/netkeys.h"
#include "reader/chipfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

namespace {

// How many pins of the net being looked at carry each signature; its slots are emptied after each net.
struct sigcounts {
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> counts;
  std::vector<std::size_t> used;
};

std::uint32_t &countof(sigcounts &t, std::uint64_t key) {
  const std::size_t mask = t.keys.size() - 1;
  std::size_t h = mixkey(key) & mask;
  while (t.keys[h] != 0 && t.keys[h] != key) {
    h = (h + 1) & mask;
  }
  if (t.keys[h] == 0) {
    t.keys[h] = key;
    t.used.push_back(h);
  }
  return t.counts[h];
}

void emptycounts(sigcounts &t) {
  for (std::size_t h : t.used) {
    t.keys[h] = 0;
    t.counts[h] = 0;
  }
  t.used.clear();
}

// Of each net, the first pin that carries the signature most of its pins carry, the first such in the
// file on a tie; NOWHERE_ON_BOARD for a lone pin's net and for one without signatures.
bigvector<std::uint32_t> findnetsigs(const board &b) {
  const std::size_t nets = netcount(b);
  std::uint32_t largest = 0;
  for (std::size_t k = 0; k < nets; ++k) {
    largest = std::max(largest, b.netstart[k + 1] - b.netstart[k]);
  }
  // Made when a net first needs counting, with room for the largest.
  sigcounts t;
  bigvector<std::uint32_t> sigs(nets, NOWHERE_ON_BOARD);
  for (std::size_t k = 0; k < nets; ++k) {
    const std::uint32_t *first = b.netpins.data() + b.netstart[k];
    const std::uint32_t *last = b.netpins.data() + b.netstart[k + 1];
    if (last - first < 2) {
      continue;
    }
    // Most nets carry one signature only, and need no counting: it is the first pin's that has one.
    const std::uint32_t *carrier = first;
    while (carrier != last && b.pinsigs[*carrier] == 0) {
      ++carrier;
    }
    const std::uint32_t *other = carrier;
    while (other != last && (b.pinsigs[*other] == 0 || b.pinsigs[*other] == b.pinsigs[*carrier])) {
      ++other;
    }
    if (other == last) {
      sigs[k] = carrier != last ? *carrier : NOWHERE_ON_BOARD;
      continue;
    }
    if (t.keys.empty()) {
      std::size_t size = tablesize(largest);
      t.keys.assign(size, 0);
      t.counts.assign(size, 0);
    }
    for (const std::uint32_t *i = first; i != last; ++i) {
      if (std::uint64_t key = b.pinsigs[*i]) {
        ++countof(t, key);
      }
    }
    std::uint32_t most = 0;
    for (const std::uint32_t *i = first; i != last; ++i) {
      std::uint64_t key = b.pinsigs[*i];
      if (key != 0 && countof(t, key) > most) {
        most = countof(t, key);
        sigs[k] = *i;
      }
    }
    emptycounts(t);
  }
  return sigs;
}

// One finding, where an editor jumps to it. A C variadic, so that the compiler checks each format.
// NOLINTNEXTLINE(cert-dcl50-cpp)
__attribute__((format(printf, 4, 5))) void writefinding(FILE *out, const char *name, long line,
                                                        const char *format, ...) {
  std::fprintf(out, "%s:%ld: ", name, line);
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fputc('\n', out);
}

// True when one of pin Q's items names pin P.
bool namesback(const board &b, std::uint32_t q, std::uint32_t p) {
  for (std::uint32_t j = b.linkstart[q]; j < b.linkstart[q + 1]; ++j) {
    if (b.links[j] == p) {
      return true;
    }
  }
  return false;
}

// True when pin P has a finding on its connections line; most have none, and their items are not read
// again.
bool hasconnfinding(const board &b, std::uint32_t p) {
  if (b.namesnopin[p]) {
    return true;
  }
  for (std::uint32_t j = b.linkstart[p]; j < b.linkstart[p + 1]; ++j) {
    if (!namesback(b, b.links[j], p)) {
      return true;
    }
  }
  return false;
}

// The system number of pin P's chip, which comes first in the pin's name in the texts.
const char *chipname(const board &b, std::uint32_t p) {
  return b.chips[b.chipof[p]]->cnumsys.data();
}

long writeconnfindings(FILE *out, const char *name, const board &b, std::uint32_t p,
                       std::vector<connitem> &items) {
  long found = 0;
  readitems(b, p, items);
  const char *pnum = b.pins[p]->pnum.data();
  long line = pinline(b, p) + 3;
  for (const connitem &item : items) {
    auto len = static_cast<int>(item.len);
    if (item.kind == ITEM_NOPIN) {
      const auto *dot = static_cast<const char *>(std::memchr(item.text, '.', item.len));
      auto namelen = static_cast<int>(dot - item.text);
      writefinding(out, name, line, "%s.%s names %.*s, but %.*s has no pin %.*s", chipname(b, p), pnum, len,
                   item.text, namelen, item.text, len - namelen - 1, dot + 1);
      ++found;
    } else if (item.kind == ITEM_PIN && !namesback(b, item.target, p)) {
      writefinding(out, name, line, "%s.%s names %.*s, but %.*s does not name %s.%s", chipname(b, p), pnum,
                   len, item.text, len, item.text, chipname(b, p), pnum);
      ++found;
    }
  }
  return found;
}

// A chip of up to this many pins has the numbers before a pin looked through for its own.
constexpr std::uint32_t SHORT_CHIP = 64;

// True when an earlier pin of pin P's chip has P's number. Most pins have none, and are told so by a
// look at every number before them, without a branch for each.
bool repeatsnumber(const board &b, std::uint32_t p) {
  const std::uint32_t num = b.pinnums[p];
  const std::uint32_t first = b.firstpin[b.chipof[p]];
  if (num == 0) {
    return false;
  }
  if (p - first > SHORT_CHIP) {
    return findfirstpin(b, p) != p;
  }
  std::uint32_t same = 0;
  for (std::uint32_t j = first; j < p; ++j) {
    same += b.pinnums[j] == num ? 1U : 0U;
  }
  return same > 0;
}

long writepinfindings(FILE *out, const char *name, const board &b, std::uint32_t p,
                      const bigvector<std::uint32_t> &netsigs, std::vector<connitem> &items) {
  long found = 0;
  const pin *q = b.pins[p];
  if (repeatsnumber(b, p)) {
    writefinding(out, name, pinline(b, p), "%s already has a pin %s, at line %ld", chipname(b, p),
                 q->pnum.data(), pinline(b, findfirstpin(b, p)));
    ++found;
  }
  if (hasconnfinding(b, p)) {
    found += writeconnfindings(out, name, b, p, items);
  }
  std::uint32_t carrier = netsigs[b.netof[p]];
  if (carrier != NOWHERE_ON_BOARD && b.pinsigs[p] != b.pinsigs[carrier]) {
    const pin *r = b.pins[carrier];
    long line = pinline(b, p) + 4;
    if (q->psig[0] == '\0') {
      writefinding(out, name, line, "%s.%s has no signature, but its net has %s (%s.%s)", chipname(b, p),
                   q->pnum.data(), r->psig.data(), chipname(b, carrier), r->pnum.data());
    } else {
      writefinding(out, name, line, "%s.%s has signature %s, but its net has %s (%s.%s)", chipname(b, p),
                   q->pnum.data(), q->psig.data(), r->psig.data(), chipname(b, carrier), r->pnum.data());
    }
    ++found;
  }
  return found;
}

} // namespace

long writefindings(const char *name, const board &b, FILE *out) {
  bigvector<std::uint32_t> netsigs = findnetsigs(b);
  std::vector<connitem> items;
  long found = 0;
  for (std::uint32_t c = 0; c < b.chips.size(); ++c) {
    const chip *k = b.chips[c];
    std::uint32_t first = findfirstchip(b, c);
    if (first != c) {
      writefinding(out, name, b.chipline[c], "%s is already the system number of the chip at line %ld",
                   k->cnumsys.data(), b.chipline[first]);
      ++found;
    }
    for (std::uint32_t p = b.firstpin[c]; p < b.firstpin[c + 1]; ++p) {
      found += writepinfindings(out, name, b, p, netsigs, items);
    }
  }
  return found;
}
