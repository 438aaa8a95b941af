// The verdict of a search in words, and the names of chips and pins that it and the forms print.
#ifndef SIGTABLE_PROBEVERDICT_H
#define SIGTABLE_PROBEVERDICT_H

#include "find/search.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sigtable::find {

// A chip by its system number; a pin's expected signature; without the blanks around them.
std::string chip_label(const board::board_record &b, std::uint32_t chip);
std::string pin_signature(const board::board_record &b, std::uint32_t index);

// A pin as its chip's system number, a dot and its number (U3.9), and that with its name in
// parentheses when it has one (U3.9 (/Y6)).
std::string pin_label(const board::board_record &b, std::uint32_t index);
std::string pin_with_name(const board::board_record &b, std::uint32_t index);

// The verdict line and a few lines that say why, without line breaks; for VERDICT_NO_OUTPUT without a
// pin to start at none, as only the caller knows how a search is started.
std::vector<std::string> verdict_lines(const search_state &s);

} // namespace sigtable::find

#endif
