// Splits a line of readings into its words, and finds the pin that the first one names.
#include "board/readings.h"

#include "board/nets.h"

#include <cstring>

int splitwords(const char *text, std::size_t len, std::array<word, 2> &words) {
  const auto *hash = static_cast<const char *>(std::memchr(text, '#', len));
  const char *end = hash != nullptr ? hash : text + len;
  int count = 0;
  const char *at = text;
  while (at != end && count < 3) {
    while (at != end && isblankbyte(*at)) {
      ++at;
    }
    const char *from = at;
    while (at != end && !isblankbyte(*at)) {
      ++at;
    }
    if (at != from) {
      if (count < 2) {
        words[static_cast<std::size_t>(count)] = word{from, static_cast<std::size_t>(at - from)};
      }
      ++count;
    }
  }
  return count;
}

std::uint32_t findreadpin(const board &b, word text, chipseen &seen) {
  const auto *dot = static_cast<const char *>(std::memchr(text.text, '.', text.len));
  if (dot == nullptr) {
    return NOWHERE_ON_BOARD;
  }
  auto namelen = static_cast<std::size_t>(dot - text.text);
  if (!seen.known || namelen != seen.len || std::memcmp(seen.name.data(), text.text, namelen) != 0) {
    seen.chip = findchip(b, text.text, namelen);
    seen.known = namelen <= seen.name.size();
    if (seen.known) {
      std::memcpy(seen.name.data(), text.text, namelen);
      seen.len = namelen;
    }
  }
  if (seen.chip == NOWHERE_ON_BOARD) {
    return NOWHERE_ON_BOARD;
  }
  return findpinof(b, seen.chip, dot + 1, text.len - namelen - 1);
}
