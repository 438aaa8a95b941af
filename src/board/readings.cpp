// Splits a line of readings into its words, and finds the pin that the first one names.
#include "board/readings.h"

#include "board/netkeys.h"
#include "board/nets.h"
#include "reader/shown.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A system and a pin number of up to four bytes each, none zero, as one number: in capitals when FOLD.
// Zero when they cannot be numbers.
std::uint64_t packnumbers(const char *name, std::size_t namelen, const char *number, std::size_t numberlen,
                          bool fold) {
  constexpr std::size_t most = 4;
  if (namelen > most || numberlen > most || std::memchr(name, '\0', namelen) != nullptr ||
      std::memchr(number, '\0', numberlen) != nullptr) {
    return 0;
  }
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < most; ++i) {
    unsigned char n = i < namelen ? static_cast<unsigned char>(name[i]) : 0;
    unsigned char m = i < numberlen ? static_cast<unsigned char>(number[i]) : 0;
    key |= std::uint64_t{fold ? capital(static_cast<char>(n)) : n} << (8 * (7 - i));
    key |= std::uint64_t{fold ? capital(static_cast<char>(m)) : m} << (8 * (3 - i));
  }
  return key;
}

// Every pin of B by its numbers in capitals, once for each such numbers: the first pin of them when
// every pin of those capitals has the same numbers as written, else none. However many pins share
// numbers, a name is then found by one binary search.
std::vector<foldedpin> foldpins(const board &b) {
  std::vector<foldedpin> folded;
  folded.reserve(b.pins.size());
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    const chip &c = *b.chips[b.chipof[p]];
    const pin &q = *b.pins[p];
    const std::string_view name = fieldtext(b, c.cnumsys);
    const std::string_view number = fieldtext(b, q.pnum);
    std::uint64_t exact = packnumbers(name.data(), name.size(), number.data(), number.size(), false);
    if (exact != 0) {
      folded.push_back(
          foldedpin{packnumbers(name.data(), name.size(), number.data(), number.size(), true), exact, p});
    }
  }
  std::sort(folded.begin(), folded.end(), [](const foldedpin &x, const foldedpin &y) {
    return x.folded != y.folded ? x.folded < y.folded : x.pin < y.pin;
  });
  std::size_t kept = 0;
  for (const foldedpin &f : folded) {
    if (kept > 0 && folded[kept - 1].folded == f.folded) {
      foldedpin &first = folded[kept - 1];
      first.pin = first.exact == f.exact ? first.pin : NOWHERE_ON_BOARD;
    } else {
      folded[kept++] = f;
    }
  }
  folded.resize(kept);
  return folded;
}

// The one pin whose numbers are those of KEY in capitals, or none.
std::uint32_t findfolded(const std::vector<foldedpin> &folded, std::uint64_t key) {
  auto at = std::lower_bound(folded.begin(), folded.end(), key,
                             [](const foldedpin &x, std::uint64_t k) { return x.folded < k; });
  return at == folded.end() || at->folded != key ? NOWHERE_ON_BOARD : at->pin;
}

} // namespace

namespace {

// What each byte is in a reading: shown by an analyser, a dash, a control of one byte, a byte of a
// longer UTF-8 character, or anything else.
enum : unsigned char { BYTE_OTHER, BYTE_SHOWN, BYTE_DASH, BYTE_CONTROL, BYTE_HIGH };

constexpr std::array<unsigned char, 256> makebytekinds() {
  std::array<unsigned char, 256> kinds{};
  for (std::size_t c = 0; c < 0x20; ++c) {
    kinds[c] = BYTE_CONTROL;
  }
  kinds[0x7f] = BYTE_CONTROL;
  for (std::size_t c = 0x80; c < 0x100; ++c) {
    kinds[c] = BYTE_HIGH;
  }
  for (const char *c = "0123456789ACFHPUacfhpu"; *c != '\0'; ++c) {
    kinds[static_cast<unsigned char>(*c)] = BYTE_SHOWN;
  }
  kinds['-'] = BYTE_DASH;
  return kinds;
}

constexpr std::array<unsigned char, 256> BYTE_KINDS = makebytekinds();

// Each byte's kind as its bit, so that a reading's kinds are gathered without a shift a byte.
constexpr std::array<unsigned char, 256> makebytebits() {
  std::array<unsigned char, 256> bits{};
  for (std::size_t c = 0; c < 0x100; ++c) {
    bits[c] = static_cast<unsigned char>(1U << BYTE_KINDS[c]);
  }
  return bits;
}

constexpr std::array<unsigned char, 256> BYTE_BITS = makebytebits();

// What each byte is between the words of a line: a blank, the '#' that begins a remark, or a word's.
enum : unsigned char { WORD_BYTE, WORD_BLANK, WORD_REMARK };

constexpr std::array<unsigned char, 256> makewordbytes() {
  std::array<unsigned char, 256> kinds{};
  kinds[' '] = WORD_BLANK;
  kinds['\t'] = WORD_BLANK;
  kinds['#'] = WORD_REMARK;
  return kinds;
}

constexpr std::array<unsigned char, 256> WORD_BYTES = makewordbytes();

} // namespace

readingkind readingkindof(const char *text, std::size_t len) {
  trimblanks(text, len);
  // Each kind of byte that the reading holds, as a bit.
  unsigned seen = 0;
  for (std::size_t i = 0; i < len; ++i) {
    seen |= BYTE_BITS[static_cast<unsigned char>(text[i])];
  }
  // Bytes above 127 are a control only as whole characters, which the shown text tells.
  if ((seen & (1U << BYTE_CONTROL)) != 0 || ((seen & (1U << BYTE_HIGH)) != 0 && holdscontrol(text, len))) {
    return READING_CONTROL;
  }
  if (seen == 1U << BYTE_DASH) {
    return READING_NOGATE;
  }
  return (seen & ~(1U << BYTE_SHOWN)) == 0 ? READING_SIGNATURE : READING_FOREIGN;
}

// In one walk, without a search for the remark first: a word ends at a blank or at the remark.
int splitwords(const char *text, std::size_t len, std::array<word, 2> &words) {
  const auto *at = reinterpret_cast<const unsigned char *>(text);
  const auto *end = at + len;
  int count = 0;
  while (count < 3) {
    while (at != end && WORD_BYTES[*at] == WORD_BLANK) {
      ++at;
    }
    if (at == end || WORD_BYTES[*at] == WORD_REMARK) {
      break;
    }
    const auto *from = at;
    while (at != end && WORD_BYTES[*at] == WORD_BYTE) {
      ++at;
    }
    if (count < 2) {
      words[static_cast<std::size_t>(count)] =
          word{reinterpret_cast<const char *>(from), static_cast<std::size_t>(at - from)};
    }
    ++count;
  }
  return count;
}

namespace {

// The pin that TEXT names as findpin finds it.
std::uint32_t findexactpin(const board &b, word text, chipseen &seen) {
  const auto *dot = static_cast<const char *>(std::memchr(text.text, '.', text.len));
  if (dot == nullptr) {
    return NOWHERE_ON_BOARD;
  }
  auto namelen = static_cast<std::size_t>(dot - text.text);
  const std::uint64_t key = numberkey(text.text, namelen);
  if (!seen.known || key != seen.key) {
    seen.chip = findchipnear(b, key, seen.chip);
    seen.key = key;
    seen.known = true;
  }
  if (seen.chip == NOWHERE_ON_BOARD) {
    return NOWHERE_ON_BOARD;
  }
  return findpinof(b, seen.chip, dot + 1, text.len - namelen - 1);
}

} // namespace

std::uint32_t findreadpin(const board &b, word text, chipseen &seen) {
  std::uint32_t p = findexactpin(b, text, seen);
  if (p != NOWHERE_ON_BOARD) {
    return p;
  }
  const auto *dot = static_cast<const char *>(std::memchr(text.text, '.', text.len));
  if (dot == nullptr) {
    return NOWHERE_ON_BOARD;
  }
  auto namelen = static_cast<std::size_t>(dot - text.text);
  std::uint64_t key = packnumbers(text.text, namelen, dot + 1, text.len - namelen - 1, true);
  if (key == 0) {
    return NOWHERE_ON_BOARD;
  }
  if (!seen.foldedmade) {
    seen.folded = foldpins(b);
    seen.foldedmade = true;
  }
  return findfolded(seen.folded, key);
}
