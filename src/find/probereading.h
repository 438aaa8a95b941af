// The readings that a search keeps, each beyond what the file's signature says, in one text; and how a
// reading is judged against a pin's signature.
#ifndef SIGTABLE_PROBEREADING_H
#define SIGTABLE_PROBEREADING_H

#include "find/search.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace sigtable::find {

// Keeps the reading LENGTH bytes at TEXT of pin INDEX: its length seven bits a byte, the last byte's top
// bit clear, then its bytes.
void keep_reading(search_progress &progress, std::uint32_t index, const char *text, std::size_t length);

// The reading kept of pin INDEX, which must have one: LENGTH bytes at the place given back.
const char *kept_reading(const search_progress &progress, std::uint32_t index, std::size_t *length);

// True when the LENGTH bytes at TEXT, without blanks around them, are Q's signature, capitals and small
// letters alike. A pin without a signature reads right whatever it reads.
bool reads_right(const board::board_record &b, const structure::pin &q, const char *text, std::size_t length);

// True when the LENGTH bytes at TEXT are pin INDEX's signature byte for byte, as most readings are: told
// from the board's packed signatures, without a look at the pin's record.
bool reads_exactly(const board::board_record &b, std::uint32_t index, const char *text, std::size_t length);

// The reading taken at pin INDEX, without the blanks around it.
std::string reading_text(const search_state &s, std::uint32_t index);

} // namespace sigtable::find

#endif
