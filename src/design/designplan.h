// The plan of the structure file: which parts are chips, their pins in order, and the warnings kept.
#ifndef SIGTABLE_DESIGNPLAN_H
#define SIGTABLE_DESIGNPLAN_H

#include "design/design.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sigtable::design {

// Plans the structure file of D: its chips, pins, connections and labels. False, with *FAULT, when it
// would hold no chip.
bool plan_design(kicad_design &d, design_notes &notes, design_fault *fault);

// True when A comes before B in natural order: letters, then the number, then the rest.
bool natural_less(std::string_view a, std::string_view b);

// A warning of LINE added to LIST while it holds fewer than LIMIT; COUNT counts every one.
void add_warning(std::vector<design_warning> &list, long &count, std::size_t limit, long line,
                 std::string text);

} // namespace sigtable::design

#endif
