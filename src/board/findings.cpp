// Finds where a board contradicts itself and writes each finding as its line, every field shown safe
// for a terminal; which file is read, and where the lines go, is left to the form.
#include "board/findings.h"

#include "board/netkeys.h"
#include "board/partfindings.h"
#include "reader/chipfile.h"
#include "reader/shown.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>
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

// The signature that pin P gives its net: none for a pin that the set-up cuts from it.
std::uint64_t netsig(const board &b, std::uint32_t p) {
  return iscutpin(b, p) ? 0 : b.pinsigs[p];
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
    while (carrier != last && netsig(b, *carrier) == 0) {
      ++carrier;
    }
    const std::uint32_t *other = carrier;
    while (other != last && (netsig(b, *other) == 0 || netsig(b, *other) == b.pinsigs[*carrier])) {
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
      if (std::uint64_t key = netsig(b, *i)) {
        ++countof(t, key);
      }
    }
    std::uint32_t most = 0;
    for (const std::uint32_t *i = first; i != last; ++i) {
      std::uint64_t key = netsig(b, *i);
      if (key != 0 && countof(t, key) > most) {
        most = countof(t, key);
        sigs[k] = *i;
      }
    }
    emptycounts(t);
  }
  return sigs;
}

// Of each net whose pins, two or more but those of mode X, are all inputs or not connected and none of which
// leaves the board, its first input; NOWHERE_ON_BOARD for every other net. Nothing drives such a net.
bigvector<std::uint32_t> findundriven(const board &b) {
  const std::size_t nets = netcount(b);
  bigvector<std::uint32_t> undriven(nets, NOWHERE_ON_BOARD);
  for (std::size_t k = 0; k < nets; ++k) {
    const std::uint32_t *first = b.netpins.data() + b.netstart[k];
    const std::uint32_t *last = b.netpins.data() + b.netstart[k + 1];
    if (last - first < 2 || b.netleaves[k]) {
      continue;
    }
    std::uint32_t input = NOWHERE_ON_BOARD;
    std::uint32_t counted = 0;
    const std::uint32_t *i = first;
    for (; i != last && (b.pinmodes[*i] == 'I' || b.pinmodes[*i] == 'N' || iscutpin(b, *i)); ++i) {
      input = input == NOWHERE_ON_BOARD && b.pinmodes[*i] == 'I' ? *i : input;
      counted += iscutpin(b, *i) ? 0 : 1;
    }
    undriven[k] = i == last && counted >= 2 ? input : NOWHERE_ON_BOARD;
  }
  return undriven;
}

// Where the findings go, and the structure file's name as they show it.
struct findingsink {
  FILE *out;
  std::string name;
  std::string line; // room for the line being written
};

// One finding, where an editor jumps to it, with each control byte of a field shown as ?, so that no
// field can move the cursor or start a line of its own. A C variadic, so that the compiler checks each
// format.
// NOLINTNEXTLINE(cert-dcl50-cpp)
__attribute__((format(printf, 3, 4))) void writefinding(findingsink &sink, long line, const char *format,
                                                        ...) {
  std::array<char, 1024> text{};
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  std::size_t len = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), text.size() - 1);
  sink.line = sink.name;
  sink.line += ':';
  sink.line += std::to_string(line);
  sink.line += ": ";
  appendshown(sink.line, text.data(), len);
  sink.line += '\n';
  std::fwrite(sink.line.data(), 1, sink.line.size(), sink.out);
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

// Pin P's chip as the findings about its numbers name it: a chip without a system number is "the chip".
const char *chipcalled(const board &b, std::uint32_t p) {
  const char *num = chipname(b, p);
  return num[0] != '\0' ? num : "the chip";
}

long writeconnfindings(findingsink &sink, const board &b, std::uint32_t p, std::vector<connitem> &items) {
  long found = 0;
  readitems(b, p, items);
  const char *pnum = b.pins[p]->pnum.data();
  long line = pinline(b, p) + 3;
  for (const connitem &item : items) {
    auto len = static_cast<int>(item.len);
    if (item.kind == ITEM_NOPIN) {
      const auto *dot = static_cast<const char *>(std::memchr(item.text, '.', item.len));
      auto namelen = static_cast<int>(dot - item.text);
      writefinding(sink, line, "%s.%s names %.*s, but %.*s has no pin %.*s", chipname(b, p), pnum, len,
                   item.text, namelen, item.text, len - namelen - 1, dot + 1);
      ++found;
    } else if (item.kind == ITEM_PIN && !namesback(b, item.target, p)) {
      writefinding(sink, line, "%s.%s names %.*s, but %.*s does not name %s.%s", chipname(b, p), pnum, len,
                   item.text, len, item.text, chipname(b, p), pnum);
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
  if (num == 0 || b.chipinorder[b.chipof[p]]) {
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

// The signature of pin Q without the blanks around it, as LEN bytes at the place it gives back.
const char *signatureof(const pin *q, int *len) {
  const char *first = q->psig.data();
  std::size_t size = fieldlength(q->psig);
  trimblanks(first, size);
  *len = static_cast<int>(size);
  return first;
}

// The bytes that a signature analyser shows, a small letter as its capital; and the zero of a short
// signature's unused bytes.
constexpr std::array<bool, 256> makeshown() {
  std::array<bool, 256> shown{};
  for (const char *c = "0123456789ACFHPUacfhpu"; *c != '\0'; ++c) {
    shown[static_cast<unsigned char>(*c)] = true;
  }
  shown[0] = true;
  return shown;
}

constexpr std::array<bool, 256> ANALYSER_SHOWS = makeshown();

// True when a signature analyser shows every byte of the packed signature KEY; the pin's record, most
// often out of the cache, is not read, and no byte is a branch.
bool isanalysersignature(std::uint64_t key) {
  bool shown = true;
  for (std::size_t i = 0; i < SIGNATURE_LENGTH; ++i) {
    shown = shown & ANALYSER_SHOWS[(key >> (8 * i)) & 0xFFU];
  }
  return shown;
}

// The findings of pin P's first line: its number.
long writenumberfindings(findingsink &sink, const board &b, std::uint32_t p) {
  const pin *q = b.pins[p];
  if (b.pinnums[p] == 0) {
    writefinding(sink, pinline(b, p), "%s has a pin with no number", chipcalled(b, p));
    return 1;
  }
  if (repeatsnumber(b, p)) {
    writefinding(sink, pinline(b, p), "%s already has a pin %s, at line %ld", chipcalled(b, p),
                 q->pnum.data(), pinline(b, findfirstpin(b, p)));
    return 1;
  }
  return 0;
}

// The findings of pin P's mode-and-signature line.
long writesigfindings(findingsink &sink, const board &b, std::uint32_t p,
                      const bigvector<std::uint32_t> &netsigs, const bigvector<std::uint32_t> &undriven) {
  long found = 0;
  const long line = pinline(b, p) + 4;
  std::uint32_t carrier = netsigs[b.netof[p]];
  const bool shown = isanalysersignature(b.pinsigs[p]);
  const bool undriveninput = undriven[b.netof[p]] == p;
  const bool othersig = carrier != NOWHERE_ON_BOARD && !iscutpin(b, p) && b.pinsigs[p] != b.pinsigs[carrier];
  if (shown && !undriveninput && !othersig) {
    return 0;
  }
  int len = 0;
  const char *sig = signatureof(b.pins[p], &len);
  const char *pnum = b.pins[p]->pnum.data();
  if (othersig) {
    int rlen = 0;
    const char *rsig = signatureof(b.pins[carrier], &rlen);
    const char *rnum = b.pins[carrier]->pnum.data();
    if (len == 0) {
      writefinding(sink, line, "%s.%s has no signature, but its net has %.*s (%s.%s)", chipname(b, p), pnum,
                   rlen, rsig, chipname(b, carrier), rnum);
    } else {
      writefinding(sink, line, "%s.%s has signature %.*s, but its net has %.*s (%s.%s)", chipname(b, p), pnum,
                   len, sig, rlen, rsig, chipname(b, carrier), rnum);
    }
    ++found;
  }
  if (undriveninput) {
    writefinding(sink, line, "%s.%s is an input that no output drives, and its net does not leave the board",
                 chipname(b, p), pnum);
    ++found;
  }
  if (!shown) {
    writefinding(
        sink, line,
        "%s.%s has signature %.*s, with a character an analyser does not show (it shows 0-9 A C F H P U)",
        chipname(b, p), pnum, len, sig);
    ++found;
  }
  return found;
}

// The findings of pin P's mode-and-signature line against its chip's part.
long writepartfindings(findingsink &sink, const board &b, std::uint32_t p, const part &chipspart,
                       std::vector<std::string> &texts) {
  texts.clear();
  partfindings(b, p, chipspart, texts);
  for (const std::string &text : texts) {
    writefinding(sink, pinline(b, p) + 4, "%s", text.c_str());
  }
  return static_cast<long>(texts.size());
}

long writepinfindings(findingsink &sink, const board &b, std::uint32_t p,
                      const bigvector<std::uint32_t> &netsigs, const bigvector<std::uint32_t> &undriven,
                      std::vector<connitem> &items) {
  long found = writenumberfindings(sink, b, p);
  if (hasconnfinding(b, p)) {
    found += writeconnfindings(sink, b, p, items);
  }
  return found + writesigfindings(sink, b, p, netsigs, undriven);
}

// The findings of chip C's first line: its system number.
long writechipfindings(findingsink &sink, const board &b, std::uint32_t c) {
  // The chip's record, most often out of the cache, is read only for a finding.
  if (b.chipfirst[c] == NOWHERE_ON_BOARD) {
    writefinding(sink, b.chipline[c],
                 "a chip with no system number (the number follows the $ directly, as $U2)");
    return 1;
  }
  std::uint32_t first = findfirstchip(b, c);
  if (first != c) {
    writefinding(sink, b.chipline[c], "%s is already the system number of the chip at line %ld",
                 b.chips[c]->cnumsys.data(), b.chipline[first]);
    return 1;
  }
  return 0;
}

} // namespace

long writefindings(const char *name, const board &b, FILE *out, partbook *parts) {
  bigvector<std::uint32_t> netsigs = findnetsigs(b);
  bigvector<std::uint32_t> undriven = findundriven(b);
  findingsink sink{out, showntext(name, std::strlen(name)), std::string()};
  std::vector<connitem> items;
  long found = 0;
  std::vector<std::string> texts;
  for (std::uint32_t c = 0; c < b.chips.size(); ++c) {
    found += writechipfindings(sink, b, c);
    const chip &ch = *b.chips[c];
    // Only the right part, or none: a symbol whose pins are not the chip's would find fault with every pin.
    const part *chipspart = parts == nullptr ? nullptr : chippart(*parts, ch);
    for (std::uint32_t p = b.firstpin[c]; p < b.firstpin[c + 1]; ++p) {
      found += writepinfindings(sink, b, p, netsigs, undriven, items);
      if (chipspart != nullptr) {
        found += writepartfindings(sink, b, p, *chipspart, texts);
      }
    }
  }
  return found;
}
