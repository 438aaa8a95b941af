// sigtable --import: a structure file drafted from a KiCad netlist or board.
#ifndef SIGTABLE_IMPORTFORM_H
#define SIGTABLE_IMPORTFORM_H

namespace sigtable::forms {

// --import DESIGN [STRUCTURE]: the NAMES after the option, COUNT of them. Gives back the exit status: 0
// written, warnings and all; 1 a failure; 2 a usage error.
int run_import(int count, char **names);

} // namespace sigtable::forms

#endif
