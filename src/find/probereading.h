// The readings that a search keeps: each beyond what the file's signature says, in one text.
#ifndef SIGTABLE_PROBEREADING_H
#define SIGTABLE_PROBEREADING_H

#include "find/search.h"

#include <cstddef>
#include <cstdint>

namespace sigtable::find {

// Keeps the reading LEN bytes at TEXT of pin INDEX: its length seven bits a byte, the last byte's top
// bit clear, then its bytes.
void keep_reading(search_state &s, std::uint32_t index, const char *text, std::size_t len);

// The reading kept of pin INDEX, which must have one: LEN bytes at the place given back.
const char *kept_reading(const search_state &s, std::uint32_t index, std::size_t *len);

} // namespace sigtable::find

#endif
