// The verdict of a search whose wrong inputs all led back to chips already examined: the chips that lie
// on a loop of wrong inputs from which no wrong input leads out.
#ifndef SIGTABLE_PROBELOOP_H
#define SIGTABLE_PROBELOOP_H

#include "find/search.h"

#include <cstdint>
#include <vector>

// An input of its chip that the search reads: mode I or B, with a signature.
bool isreadinput(const board &b, std::uint32_t index);

// An input of its chip for the search: a read input that is not the bus pin driving its own net.
bool isinputof(const probesearch &s, std::uint32_t index);

// What is known of pin INDEX, a netstate: by its own reading, else by its net's first, unless the
// net read right at one pin and wrong at another.
unsigned char stateat(const probesearch &s, std::uint32_t index);

// True when INDEX is a pin of chip C.
bool ofchip(const board &b, std::uint32_t index, std::uint32_t c);

// The places in S.order of the gates (whole chips, for chips without a part) that lie on a loop no
// wrong input leads out of, in the order they were examined.
std::vector<std::uint32_t> findloop(const probesearch &s);

#endif
