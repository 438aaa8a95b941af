// The reading of a KiCad design: a netlist or a board told apart and read, and a netlist's own reader.
#ifndef SIGTABLE_KICADREAD_H
#define SIGTABLE_KICADREAD_H

#include "design/design.h"
#include "design/kicadstate.h"

#include <cstddef>

namespace sigtable::design {

// True when the SIZE bytes at TEXT are a schematic of KiCad 5 or earlier, which is no s-expression: the
// netlist exported from it is what is read.
bool is_old_schematic(const char *text, std::size_t size);

// Reads the SIZE bytes at TEXT as a netlist or a board into *D, which keeps pointing into TEXT. False,
// with *FAULT, when they are neither. Throws std::bad_alloc when memory runs out.
bool read_design(const char *text, std::size_t size, kicad_design *d, design_fault *fault);

// Reads the netlist (export ...) after its head.
void read_export(reading_state &s);

} // namespace sigtable::design

#endif
