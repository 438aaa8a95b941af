// The reader of a KiCad board (kicad_pcb ...): its footprints, pads and their nets.
#ifndef SIGTABLE_KICADBOARD_H
#define SIGTABLE_KICADBOARD_H

#include "design/kicadstate.h"

namespace sigtable::design {

// Reads the board (kicad_pcb ...) after its head.
void read_kicad_board(reading_state &s);

} // namespace sigtable::design

#endif
