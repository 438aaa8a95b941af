// The loop of chips that a search without a way out ended in.
#ifndef SIGTABLE_PROBELOOP_H
#define SIGTABLE_PROBELOOP_H

#include "find/search.h"

#include <cstdint>
#include <vector>

namespace sigtable::find {

// The places in S.progress.order of the gates (whole chips, for chips without a part) that lie on a loop no
// wrong input leads out of, in the order they were examined.
std::vector<std::uint32_t> find_loop(const search_state &s);

} // namespace sigtable::find

#endif
