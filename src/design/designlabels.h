// The nets' members and labels, once the pins are planned.
#ifndef SIGTABLE_DESIGNLABELS_H
#define SIGTABLE_DESIGNLABELS_H

#include "design/design.h"

namespace sigtable::design {

// The members of each net of D and its label, once its pins are planned.
void plan_labels(kicad_design &d);

} // namespace sigtable::design

#endif
