// sigtable --table: the signature table of a structure file, without a dialogue.
#ifndef SIGTABLE_TABLEFORM_H
#define SIGTABLE_TABLEFORM_H

namespace sigtable::forms {

// --table STRUCTURE [TABLE]: the NAMES after the option, COUNT of them. Gives back the exit status: 0
// written, warnings and all; 1 a failure; 2 a usage error.
int run_table(int count, char **names);

} // namespace sigtable::forms

#endif
