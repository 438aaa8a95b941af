// Packs numbers into keys and keeps the seeded tables that find chips and pins by them; what the
// numbers name is left to the nets.
#include "board/netkeys.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The mask of a slot's low half.
constexpr std::uint64_t LOW_HALF = 0xFFFFFFFFU;

// A chip of up to this many pins has its numbers looked through in a row, which stays in the cache;
// only larger ones have theirs in a table.
constexpr std::uint32_t SCAN_PINS = 64;

// The key of the pin number N written in decimal, for N from 1 to SCAN_PINS.
constexpr std::uint32_t orderkey(std::uint32_t n) {
  return n < 10 ? '0' + n : ('0' + n / 10) | ('0' + n % 10) << 8U;
}
static_assert(SCAN_PINS < 100, "pin numbers in order are keyed by one or two digits");

// The number N that the key NUM writes in decimal, one or two digits without a leading zero; 0 when it
// writes none.
std::uint32_t ordinalof(std::uint32_t num) {
  const std::uint32_t first = num & 0xFFU;
  const std::uint32_t second = num >> 8U;
  if (first < '1' || first > '9') {
    return 0;
  }
  if (second == 0) {
    return first - '0';
  }
  return second >= '0' && second <= '9' ? (first - '0') * 10 + (second - '0') : 0;
}

// True when the COUNT pins from FIRST are numbered 1, 2, 3 … in order.
bool numberedinorder(const board &b, std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t k = 0; k < count; ++k) {
    if (b.pinnums[first + k] != orderkey(k + 1)) {
      return false;
    }
  }
  return true;
}

} // namespace

std::size_t tablesize(std::size_t n) {
  std::size_t size = 16;
  while (size < 2 * n) {
    size *= 2;
  }
  return size;
}

// Packed byte by byte in place, not by packtext's loop: it is asked for at every item and reading.
std::uint64_t numberkey(const char *text, std::size_t len) {
  const auto *u = reinterpret_cast<const unsigned char *>(text);
  std::uint32_t k = 0;
  std::uint32_t filler = 0; // the bytes past LEN, filled
  switch (len) {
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
  // A NUL byte would pack as no byte at all: "U1" and "U1\0" would be one number. With the bytes past
  // LEN filled, a zero byte left is a NUL of the text.
  const std::uint32_t filled = k | filler;
  return ((filled - 0x01010101U) & ~filled & 0x80808080U) != 0 ? 0 : k;
}

// Fills the lookup of system numbers; the first chip of a number wins.
void fillchips(board &b) {
  b.chipkeys.assign(tablesize(b.chips.size()), 0);
  b.chipfirst.reserve(b.chips.size());
  b.chipnums.reserve(b.chips.size());
  const std::size_t mask = b.chipkeys.size() - 1;
  for (std::size_t c = 0; c < b.chips.size(); ++c) {
    const chip *k = b.chips[c];
    const std::string_view number = fieldtext(b, k->cnumsys);
    std::uint64_t key = numberkey(number.data(), number.size());
    b.chipnums.push_back(static_cast<std::uint32_t>(key));
    if (key == 0) {
      b.chipfirst.push_back(number.empty() ? NOWHERE_ON_BOARD : static_cast<std::uint32_t>(c));
      continue;
    }
    std::size_t h = mixkey(key) & mask;
    while (b.chipkeys[h] != 0 && (b.chipkeys[h] & LOW_HALF) != key) {
      h = (h + 1) & mask;
    }
    if (b.chipkeys[h] == 0) {
      b.chipkeys[h] = static_cast<std::uint64_t>(c) << 32U | key;
    }
    b.chipfirst.push_back(static_cast<std::uint32_t>(b.chipkeys[h] >> 32U));
  }
}

// Fills the lookup of the pin numbers of large chips; a small chip's numbers are looked through where
// they stand. The first pin of a number wins.
void fillpins(board &b) {
  std::size_t large = 0;
  b.chipinorder.assign(b.chips.size(), false);
  for (std::size_t c = 0; c < b.chips.size(); ++c) {
    std::uint32_t count = b.firstpin[c + 1] - b.firstpin[c];
    large += count > SCAN_PINS ? count : 0;
    b.chipinorder[c] = count <= SCAN_PINS && numberedinorder(b, b.firstpin[c], count);
  }
  b.pinkeys.assign(large > 0 ? tablesize(large) : 0, 0);
  b.pinat.assign(b.pinkeys.size(), NOWHERE_ON_BOARD);
  const std::size_t mask = b.pinkeys.size() - 1;
  for (std::size_t c = 0; c < b.chips.size() && large > 0; ++c) {
    if (b.firstpin[c + 1] - b.firstpin[c] <= SCAN_PINS) {
      continue;
    }
    for (std::uint32_t i = b.firstpin[c]; i < b.firstpin[c + 1]; ++i) {
      std::uint64_t num = b.pinnums[i];
      if (num == 0) {
        continue;
      }
      std::uint64_t key = static_cast<std::uint64_t>(c) << 32U | num;
      std::size_t h = mixkey(key) & mask;
      while (b.pinkeys[h] != 0 && b.pinkeys[h] != key) {
        h = (h + 1) & mask;
      }
      if (b.pinkeys[h] == 0) {
        b.pinkeys[h] = key;
        b.pinat[h] = i;
      }
    }
  }
}

// The first pin of chip C with the number key NUM; NOWHERE_ON_BOARD when it has none.
std::uint32_t findnumber(const board &b, std::uint32_t c, std::uint32_t num) {
  if (num == 0) {
    return NOWHERE_ON_BOARD;
  }
  const std::uint32_t first = b.firstpin[c];
  const std::uint32_t last = b.firstpin[c + 1];
  if (b.chipinorder[c]) {
    // The chip's numbers are 1 up to its count written plainly, each once: NUM is pin N's or none's.
    const std::uint32_t n = ordinalof(num);
    return n >= 1 && n <= last - first ? first + n - 1 : NOWHERE_ON_BOARD;
  }
  if (last - first <= SCAN_PINS) {
    for (std::uint32_t i = first; i < last; ++i) {
      if (b.pinnums[i] == num) {
        return i;
      }
    }
    return NOWHERE_ON_BOARD;
  }
  std::uint64_t key = static_cast<std::uint64_t>(c) << 32U | num;
  const std::size_t mask = b.pinkeys.size() - 1;
  for (std::size_t h = mixkey(key) & mask; b.pinkeys[h] != 0; h = (h + 1) & mask) {
    if (b.pinkeys[h] == key) {
      return b.pinat[h];
    }
  }
  return NOWHERE_ON_BOARD;
}

std::uint32_t findchipkey(const board &b, std::uint64_t key) {
  const std::size_t mask = b.chipkeys.size() - 1;
  for (std::size_t h = mixkey(key) & mask; b.chipkeys[h] != 0; h = (h + 1) & mask) {
    if ((b.chipkeys[h] & LOW_HALF) == key) {
      return static_cast<std::uint32_t>(b.chipkeys[h] >> 32U);
    }
  }
  return NOWHERE_ON_BOARD;
}

std::uint32_t findchipnear(const board &b, std::uint64_t key, std::uint32_t near) {
  if (key == 0) {
    return NOWHERE_ON_BOARD;
  }
  const std::uint32_t next = near + 1;
  if (near != NOWHERE_ON_BOARD && next < b.chipnums.size() && b.chipnums[next] == key &&
      b.chipfirst[next] == next) {
    return next;
  }
  return findchipkey(b, key);
}

std::uint32_t findchip(const board &b, const char *name, std::size_t len) {
  std::uint64_t key = numberkey(name, len);
  return key != 0 ? findchipkey(b, key) : NOWHERE_ON_BOARD;
}

std::uint32_t findpinof(const board &b, std::uint32_t c, const char *number, std::size_t len) {
  return findnumber(b, c, static_cast<std::uint32_t>(numberkey(number, len)));
}

std::uint32_t findpin(const board &b, const char *text, std::size_t len) {
  const auto *dot = static_cast<const char *>(std::memchr(text, '.', len));
  if (dot == nullptr) {
    return NOWHERE_ON_BOARD;
  }
  auto namelen = static_cast<std::size_t>(dot - text);
  std::uint32_t c = findchip(b, text, namelen);
  return c == NOWHERE_ON_BOARD ? NOWHERE_ON_BOARD : findpinof(b, c, dot + 1, len - namelen - 1);
}

std::uint32_t findfirstchip(const board &b, std::uint32_t c) {
  return b.chipfirst[c] != NOWHERE_ON_BOARD ? b.chipfirst[c] : c;
}

std::uint32_t findfirstpin(const board &b, std::uint32_t index) {
  std::uint32_t first = findnumber(b, b.chipof[index], b.pinnums[index]);
  return first != NOWHERE_ON_BOARD ? first : index;
}

long pinline(const board &b, std::uint32_t index) {
  std::uint32_t c = b.chipof[index];
  return b.chipline[c] + CHIP_LINES + PIN_LINES * static_cast<long>(index - b.firstpin[c]);
}
