// sigtable --check: where a structure file contradicts itself and its chips' parts.
#ifndef SIGTABLE_CHECKFORM_H
#define SIGTABLE_CHECKFORM_H

namespace sigtable::forms {

// --check STRUCTURE: the NAMES after the option, COUNT of them. PARTS is the folder given with --parts,
// or null to look for KiCad's symbol libraries where KiCad has them. Gives back the exit status: 0 no
// finding; 1 one or more findings, or a failure; 2 a usage error.
int run_check(int count, char **names, const char *parts);

} // namespace sigtable::forms

#endif
