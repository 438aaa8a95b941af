// How the search keeps the readings it is given, and judges them against the pins' signatures.
#include "find/probereading.h"

#include "board/netkeys.h"
#include "board/readings.h"
#include "find/probeverdict.h"

#include <cstring>
#include <new>
#include <string>

namespace sigtable::find {

using namespace sigtable::board;
using namespace sigtable::reader;
using namespace sigtable::structure;

// Packs readings one after another into a single text, with reading_place giving each pin's
// offset. keep_reading appends a length prefix and the bytes, kept_reading decodes them, and
// reading_text falls back to the pin's signature where no place is set. The pointer handed back
// aims into that text, so a later keep_reading may leave it dangling.
const char *kept_reading(const search_progress &progress, std::uint32_t index, std::size_t *length) {
  std::uint32_t at = progress.reading_place[index];
  *length = 0;
  unsigned shift = 0;
  for (unsigned char byte = 0x80; (byte & 0x80U) != 0; shift += 7) {
    byte = static_cast<unsigned char>(progress.readings[at++]);
    *length |= std::size_t{byte & 0x7FU} << shift;
  }
  return progress.readings.data() + at;
}

void keep_reading(search_progress &progress, std::uint32_t index, const char *text, std::size_t length) {
  // The places are 32 bits, like every index of the board: a text that would pass that counts as
  // memory running out.
  constexpr std::size_t MOST = 16;
  if (length >= NOWHERE_ON_BOARD - MOST - progress.readings.size()) {
    throw std::bad_alloc();
  }
  // Taken before the prefix is appended, so it points at the prefix; a second reading of the pin
  // moves the place and leaves the old bytes behind.
  progress.reading_place[index] = static_cast<std::uint32_t>(progress.readings.size());
  std::size_t rest = length;
  // Length 300 becomes 0xAC, 0x02: 44 with the top bit set, then 2, read back as 44 + 2 * 128. An
  // empty reading still gets one zero byte.
  do {
    auto low = static_cast<unsigned char>(rest & 0x7FU);
    rest >>= 7U;
    progress.readings.push_back(static_cast<char>(rest != 0 ? low | 0x80U : low));
  } while (rest != 0);
  progress.readings.append(text, length);
}

// False does not mean wrong: 5f8c against 5F8C fails here but passes reads_right.
bool reads_exactly(const board_record &b, std::uint32_t p, const char *text, std::size_t length) {
  return length <= SIGNATURE_LENGTH && std::memchr(text, '\0', length) == nullptr &&
         pack_text(text, length) == b.pin_signatures[p];
}

bool reads_right(const board_record &b, const pin &q, const char *text, std::size_t length) {
  const std::string_view signature = field_view(b, q.signature);
  const char *expected = signature.data();
  std::size_t size = signature.size();
  trim_blanks(text, length);
  return size == 0 || same_signature(text, length, expected, size);
}

std::string reading_text(const search_state &s, std::uint32_t index) {
  // A pin never read also gives its signature here, so pin_state must tell the two apart.
  if (s.progress.reading_place[index] == NOWHERE_ON_BOARD) {
    return pin_signature(*s.b, index);
  }
  std::size_t len = 0;
  const char *text = kept_reading(s.progress, index, &len);
  return {text, len};
}

} // namespace sigtable::find
