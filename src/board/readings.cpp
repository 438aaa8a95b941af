// Splits a line of readings into its words, and finds the pin that the first one names.
#include "board/readings.h"

#include "board/board.h"
#include "board/netkeys.h"
#include "reader/shown.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sigtable::board {

using namespace sigtable::reader;
using namespace sigtable::structure;

namespace {

// A system and a pin number of up to four bytes each, none zero, as one number: in capitals when FOLD.
// Zero when they cannot be numbers.
std::uint64_t pack_numbers(const char *name, std::size_t name_length, const char *number,
                           std::size_t number_length, bool fold) {
  constexpr std::size_t MOST = 4;
  if (name_length > MOST || number_length > MOST || std::memchr(name, '\0', name_length) != nullptr ||
      std::memchr(number, '\0', number_length) != nullptr) {
    return 0;
  }
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < MOST; ++i) {
    unsigned char n = i < name_length ? static_cast<unsigned char>(name[i]) : 0;
    unsigned char m = i < number_length ? static_cast<unsigned char>(number[i]) : 0;
    key |= std::uint64_t{fold ? capital(static_cast<char>(n)) : n} << (8 * (7 - i));
    key |= std::uint64_t{fold ? capital(static_cast<char>(m)) : m} << (8 * (3 - i));
  }
  return key;
}

// Every pin of B by its numbers in capitals, one entry for each: the first pin with them when every
// such pin has the same numbers as written, else none. However many pins share numbers in capitals, a
// name is then found by one binary search.
std::vector<folded_pin> fold_pins(const board_record &b) {
  std::vector<folded_pin> folded;
  folded.reserve(b.pins.size());
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    const chip &c = *b.chips[b.chip_of[p]];
    const pin &q = *b.pins[p];
    const std::string_view name = field_text(b, c.system_number);
    const std::string_view number = field_text(b, q.number);
    std::uint64_t exact = pack_numbers(name.data(), name.size(), number.data(), number.size(), false);
    if (exact != 0) {
      folded.push_back(
          folded_pin{pack_numbers(name.data(), name.size(), number.data(), number.size(), true), exact, p});
    }
  }
  std::sort(folded.begin(), folded.end(), [](const folded_pin &x, const folded_pin &y) {
    return x.folded != y.folded ? x.folded < y.folded : x.pin < y.pin;
  });
  std::size_t kept = 0;
  for (const folded_pin &f : folded) {
    if (kept > 0 && folded[kept - 1].folded == f.folded) {
      folded_pin &first = folded[kept - 1];
      first.pin = first.exact == f.exact ? first.pin : NOWHERE_ON_BOARD;
    } else {
      folded[kept++] = f;
    }
  }
  folded.resize(kept);
  return folded;
}

// The one pin whose numbers are those of KEY in capitals, or none.
std::uint32_t find_folded(const std::vector<folded_pin> &folded, std::uint64_t key) {
  auto at = std::lower_bound(folded.begin(), folded.end(), key,
                             [](const folded_pin &x, std::uint64_t k) { return x.folded < k; });
  return at == folded.end() || at->folded != key ? NOWHERE_ON_BOARD : at->pin;
}

} // namespace

namespace {

// What each byte is in a reading: shown by an analyser, a dash, a control of one byte, a byte of a
// longer UTF-8 character, or anything else.
enum : unsigned char { BYTE_OTHER, BYTE_SHOWN, BYTE_DASH, BYTE_CONTROL, BYTE_HIGH };

constexpr std::array<unsigned char, 256> make_byte_kinds() {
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

constexpr std::array<unsigned char, 256> BYTE_KINDS = make_byte_kinds();

// Each byte's kind as its bit, so that a reading's kinds are gathered without a shift for each byte.
constexpr std::array<unsigned char, 256> make_byte_bits() {
  std::array<unsigned char, 256> bits{};
  for (std::size_t c = 0; c < 0x100; ++c) {
    bits[c] = static_cast<unsigned char>(1U << BYTE_KINDS[c]);
  }
  return bits;
}

constexpr std::array<unsigned char, 256> BYTE_BITS = make_byte_bits();

// What each byte is between the words of a line: a blank, the '#' that begins a remark, or a word's.
enum : unsigned char { WORD_BYTE, WORD_BLANK, WORD_REMARK };

constexpr std::array<unsigned char, 256> make_word_bytes() {
  std::array<unsigned char, 256> kinds{};
  kinds[' '] = WORD_BLANK;
  kinds['\t'] = WORD_BLANK;
  kinds['#'] = WORD_REMARK;
  return kinds;
}

constexpr std::array<unsigned char, 256> WORD_BYTES = make_word_bytes();

} // namespace

reading_kind reading_kind_of(const char *text, std::size_t length) {
  trim_blanks(text, length);
  // Each kind of byte that the reading holds, as a bit.
  unsigned seen = 0;
  for (std::size_t i = 0; i < length; ++i) {
    seen |= BYTE_BITS[static_cast<unsigned char>(text[i])];
  }
  // Bytes above 127 are a control only as whole characters, which the shown text tells.
  if ((seen & (1U << BYTE_CONTROL)) != 0 ||
      ((seen & (1U << BYTE_HIGH)) != 0 && holds_control(text, length))) {
    return READING_CONTROL;
  }
  if (seen == 1U << BYTE_DASH) {
    return READING_NO_GATE;
  }
  return (seen & ~(1U << BYTE_SHOWN)) == 0 ? READING_SIGNATURE : READING_FOREIGN;
}

// In one walk, without a search for the remark first: a word ends at a blank or at the remark.
int split_words(const char *text, std::size_t length, std::array<reading_word, 2> &words) {
  const auto *at = reinterpret_cast<const unsigned char *>(text);
  const auto *end = at + length;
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
          reading_word{reinterpret_cast<const char *>(from), static_cast<std::size_t>(at - from)};
    }
    ++count;
  }
  return count;
}

namespace {

// The pin that TEXT names as find_pin finds it.
std::uint32_t find_exact_pin(const board_record &b, reading_word text, chip_seen &seen) {
  const auto *dot = static_cast<const char *>(std::memchr(text.text, '.', text.length));
  if (dot == nullptr) {
    return NOWHERE_ON_BOARD;
  }
  auto name_length = static_cast<std::size_t>(dot - text.text);
  const std::uint64_t key = number_key(text.text, name_length);
  if (!seen.known || key != seen.key) {
    seen.chip = find_chip_near(b, key, seen.chip);
    seen.key = key;
    seen.known = true;
  }
  if (seen.chip == NOWHERE_ON_BOARD) {
    return NOWHERE_ON_BOARD;
  }
  return find_pin_of(b, seen.chip, dot + 1, text.length - name_length - 1);
}

} // namespace

std::uint32_t find_read_pin(const board_record &b, reading_word text, chip_seen &seen) {
  std::uint32_t p = find_exact_pin(b, text, seen);
  if (p != NOWHERE_ON_BOARD) {
    return p;
  }
  const auto *dot = static_cast<const char *>(std::memchr(text.text, '.', text.length));
  if (dot == nullptr) {
    return NOWHERE_ON_BOARD;
  }
  auto name_length = static_cast<std::size_t>(dot - text.text);
  std::uint64_t key = pack_numbers(text.text, name_length, dot + 1, text.length - name_length - 1, true);
  if (key == 0) {
    return NOWHERE_ON_BOARD;
  }
  if (!seen.folded_made) {
    seen.folded = fold_pins(b);
    seen.folded_made = true;
  }
  return find_folded(seen.folded, key);
}

} // namespace sigtable::board
