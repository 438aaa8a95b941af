// sigtable --sheet: the bench sheet of a structure file.
#ifndef SIGTABLE_SHEETFORM_H
#define SIGTABLE_SHEETFORM_H

namespace sigtable::forms {

// --sheet STRUCTURE [SHEET]: the NAMES after the option, COUNT of them. Gives back the exit status: 0
// written, warnings and all; 1 a failure; 2 a usage error.
int run_sheet(int count, char **names);

} // namespace sigtable::forms

#endif
