// Packs numbers into keys and keeps the seeded tables that find chips and pins by them, and finds the
// chip or pin that a text names.
#include "board/netkeys.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace sigtable::board {

using namespace sigtable::reader;
using namespace sigtable::structure;

namespace {

// The mask of a slot's low half.
constexpr std::uint64_t LOW_HALF = 0xFFFFFFFFU;

// A chip of up to this many pins has its numbers looked through in a row, which stays in the cache;
// only larger ones have theirs in a table.
constexpr std::uint32_t SCAN_PINS = 64;

// The key of the pin number N written in decimal, for N from 1 to SCAN_PINS.
constexpr std::uint32_t order_key(std::uint32_t n) {
  return n < 10 ? '0' + n : ('0' + n / 10) | ('0' + n % 10) << 8U;
}
static_assert(SCAN_PINS < 100, "pin numbers in order are keyed by one or two digits");

// The number N that the key PIN_NUMBER_KEY writes in decimal, one or two digits without a leading zero; 0
// when it writes none.
std::uint32_t ordinal_of(std::uint32_t pin_number_key) {
  const std::uint32_t first = pin_number_key & 0xFFU;
  const std::uint32_t second = pin_number_key >> 8U;
  if (first < '1' || first > '9') {
    return 0;
  }
  if (second == 0) {
    return first - '0';
  }
  return second >= '0' && second <= '9' ? (first - '0') * 10 + (second - '0') : 0;
}

// True when the COUNT pins from FIRST are numbered 1, 2, 3 … in order.
bool numbered_in_order(const board_record &b, std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t k = 0; k < count; ++k) {
    if (b.pin_number_keys[first + k] != order_key(k + 1)) {
      return false;
    }
  }
  return true;
}

} // namespace

std::size_t table_size(std::size_t n) {
  std::size_t size = 16;
  while (size < 2 * n) {
    size *= 2;
  }
  return size;
}

// Packed byte by byte here, not by pack_text's loop: it is called for every item and every reading.
std::uint64_t number_key(const char *text, std::size_t length) {
  const auto *u = reinterpret_cast<const unsigned char *>(text);
  std::uint32_t k = 0;
  std::uint32_t filler = 0; // the bytes past LENGTH, filled
  switch (length) {
  case 1:
    k = u[0];
    filler = 0xFFFFFF00U;
    break;
  case 2:
    k = u[0] | std::uint32_t{u[1]} << 8U;
    filler = 0xFFFF0000U;
    break;
  case 3:
    k = u[0] | std::uint32_t{u[1]} << 8U | std::uint32_t{u[2]} << 16U;
    filler = 0xFF000000U;
    break;
  case 4:
    k = u[0] | std::uint32_t{u[1]} << 8U | std::uint32_t{u[2]} << 16U | std::uint32_t{u[3]} << 24U;
    break;
  default:
    return 0;
  }
  // A NUL byte would pack as no byte at all, and "U1" and "U1\0" would give one number. With the bytes
  // past LENGTH filled, any zero byte left is a NUL in the text.
  const std::uint32_t filled = k | filler;
  return ((filled - 0x01010101U) & ~filled & 0x80808080U) != 0 ? 0 : k;
}

// Fills the lookup of system numbers; the first chip of a number wins.
void fill_chips(board_record &b) {
  b.chip_table.assign(table_size(b.chips.size()), 0);
  b.first_chip.reserve(b.chips.size());
  b.chip_number_keys.reserve(b.chips.size());
  const std::size_t mask = b.chip_table.size() - 1;
  for (std::size_t c = 0; c < b.chips.size(); ++c) {
    const chip *k = b.chips[c];
    const std::string_view number = field_text(b, k->system_number);
    std::uint64_t key = number_key(number.data(), number.size());
    b.chip_number_keys.push_back(static_cast<std::uint32_t>(key));
    if (key == 0) {
      b.first_chip.push_back(number.empty() ? NOWHERE_ON_BOARD : static_cast<std::uint32_t>(c));
      continue;
    }
    std::size_t h = mix_key(key) & mask;
    while (b.chip_table[h] != 0 && (b.chip_table[h] & LOW_HALF) != key) {
      h = (h + 1) & mask;
    }
    if (b.chip_table[h] == 0) {
      b.chip_table[h] = static_cast<std::uint64_t>(c) << 32U | key;
    }
    b.first_chip.push_back(static_cast<std::uint32_t>(b.chip_table[h] >> 32U));
  }
}

// Fills the lookup of the pin numbers of large chips; a small chip's numbers are looked through where
// they stand. The first pin of a number wins.
void fill_pins(board_record &b) {
  std::size_t large = 0;
  b.chip_numbered_in_order.assign(b.chips.size(), false);
  for (std::size_t c = 0; c < b.chips.size(); ++c) {
    std::uint32_t count = b.first_pin[c + 1] - b.first_pin[c];
    large += count > SCAN_PINS ? count : 0;
    b.chip_numbered_in_order[c] = count <= SCAN_PINS && numbered_in_order(b, b.first_pin[c], count);
  }
  b.pin_table.assign(large > 0 ? table_size(large) : 0, 0);
  b.pin_table_index.assign(b.pin_table.size(), NOWHERE_ON_BOARD);
  const std::size_t mask = b.pin_table.size() - 1;
  for (std::size_t c = 0; c < b.chips.size() && large > 0; ++c) {
    if (b.first_pin[c + 1] - b.first_pin[c] <= SCAN_PINS) {
      continue;
    }
    for (std::uint32_t i = b.first_pin[c]; i < b.first_pin[c + 1]; ++i) {
      std::uint64_t pin_number_key = b.pin_number_keys[i];
      if (pin_number_key == 0) {
        continue;
      }
      std::uint64_t key = static_cast<std::uint64_t>(c) << 32U | pin_number_key;
      std::size_t h = mix_key(key) & mask;
      while (b.pin_table[h] != 0 && b.pin_table[h] != key) {
        h = (h + 1) & mask;
      }
      if (b.pin_table[h] == 0) {
        b.pin_table[h] = key;
        b.pin_table_index[h] = i;
      }
    }
  }
}

// The first pin of chip C with the number key PIN_NUMBER_KEY; NOWHERE_ON_BOARD when it has none.
std::uint32_t find_pin_by_number(const board_record &b, std::uint32_t c, std::uint32_t pin_number_key) {
  if (pin_number_key == 0) {
    return NOWHERE_ON_BOARD;
  }
  const std::uint32_t first = b.first_pin[c];
  const std::uint32_t last = b.first_pin[c + 1];
  if (b.chip_numbered_in_order[c]) {
    // The chip's numbers are 1 up to its count written plainly, each once: the key is pin N's or none's.
    const std::uint32_t n = ordinal_of(pin_number_key);
    return n >= 1 && n <= last - first ? first + n - 1 : NOWHERE_ON_BOARD;
  }
  if (last - first <= SCAN_PINS) {
    for (std::uint32_t i = first; i < last; ++i) {
      if (b.pin_number_keys[i] == pin_number_key) {
        return i;
      }
    }
    return NOWHERE_ON_BOARD;
  }
  std::uint64_t key = static_cast<std::uint64_t>(c) << 32U | pin_number_key;
  const std::size_t mask = b.pin_table.size() - 1;
  for (std::size_t h = mix_key(key) & mask; b.pin_table[h] != 0; h = (h + 1) & mask) {
    if (b.pin_table[h] == key) {
      return b.pin_table_index[h];
    }
  }
  return NOWHERE_ON_BOARD;
}

std::uint32_t find_chip_by_key(const board_record &b, std::uint64_t key) {
  const std::size_t mask = b.chip_table.size() - 1;
  for (std::size_t h = mix_key(key) & mask; b.chip_table[h] != 0; h = (h + 1) & mask) {
    if ((b.chip_table[h] & LOW_HALF) == key) {
      return static_cast<std::uint32_t>(b.chip_table[h] >> 32U);
    }
  }
  return NOWHERE_ON_BOARD;
}

std::uint32_t find_chip_near(const board_record &b, std::uint64_t key, std::uint32_t near) {
  if (key == 0) {
    return NOWHERE_ON_BOARD;
  }
  const std::uint32_t next = near + 1;
  if (near != NOWHERE_ON_BOARD && next < b.chip_number_keys.size() && b.chip_number_keys[next] == key &&
      b.first_chip[next] == next) {
    return next;
  }
  return find_chip_by_key(b, key);
}

std::uint32_t find_chip(const board_record &b, const char *name, std::size_t length) {
  std::uint64_t key = number_key(name, length);
  return key != 0 ? find_chip_by_key(b, key) : NOWHERE_ON_BOARD;
}

std::uint32_t find_pin_of(const board_record &b, std::uint32_t c, const char *number, std::size_t length) {
  return find_pin_by_number(b, c, static_cast<std::uint32_t>(number_key(number, length)));
}

std::uint32_t find_pin(const board_record &b, const char *text, std::size_t length) {
  const auto *dot = static_cast<const char *>(std::memchr(text, '.', length));
  if (dot == nullptr) {
    return NOWHERE_ON_BOARD;
  }
  auto name_length = static_cast<std::size_t>(dot - text);
  std::uint32_t c = find_chip(b, text, name_length);
  return c == NOWHERE_ON_BOARD ? NOWHERE_ON_BOARD : find_pin_of(b, c, dot + 1, length - name_length - 1);
}

std::uint32_t find_first_chip(const board_record &b, std::uint32_t c) {
  return b.first_chip[c] != NOWHERE_ON_BOARD ? b.first_chip[c] : c;
}

std::uint32_t find_first_pin(const board_record &b, std::uint32_t index) {
  std::uint32_t first = find_pin_by_number(b, b.chip_of[index], b.pin_number_keys[index]);
  return first != NOWHERE_ON_BOARD ? first : index;
}

long pin_line(const board_record &b, std::uint32_t index) {
  std::uint32_t c = b.chip_of[index];
  return b.chip_line[c] + CHIP_LINES + PIN_LINES * static_cast<long>(index - b.first_pin[c]);
}

} // namespace sigtable::board
