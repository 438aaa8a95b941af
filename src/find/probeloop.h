// The verdict of a search whose wrong inputs all led back to chips already examined: the chips that lie
// on a loop of wrong inputs from which no wrong input leads out.
#ifndef SIGTABLE_PROBELOOP_H
#define SIGTABLE_PROBELOOP_H

#include "find/search.h"

#include <cstdint>
#include <vector>

namespace sigtable::find {

// True when pin INDEX counts as an input of its chip, the chip examined for its wrong output OUT: a
// pin with a signature of mode I, or of mode B on a net that an output drives. Every examination, loop
// and why line asks this one question.
bool is_input_for(const search_state &s, std::uint32_t index, std::uint32_t out);

// True when pin INDEX is a bus pin that drives its net with the others: one of a net without an output.
bool is_bus_driver(const search_state &s, std::uint32_t index);

// What is known of pin INDEX, a net_state: by its own reading, else by its net's first, unless the
// net read right at one pin and wrong at another.
unsigned char state_at(const search_state &s, std::uint32_t index);

// True when no input of the chip of pin OUT that counts for OUT reads wrong.
bool inputs_right(const search_state &s, std::uint32_t out);

// True when INDEX is a pin of chip C.
bool is_pin_of_chip(const board::board_record &b, std::uint32_t index, std::uint32_t c);

// The places in S.order of the gates (whole chips, for chips without a part) that lie on a loop no
// wrong input leads out of, in the order they were examined.
std::vector<std::uint32_t> find_loop(const search_state &s);

} // namespace sigtable::find

#endif
