// sigtable --compare: the search for a faulty chip over a file of readings.
#ifndef SIGTABLE_COMPAREFORM_H
#define SIGTABLE_COMPAREFORM_H

namespace sigtable::forms {

// --compare STRUCTURE READINGS, the readings a file of `PIN SIGNATURE` lines: the NAMES after the
// option, COUNT of them; PARTS as for run_check. Gives back the exit status as run_probe does.
int run_compare(int count, char **names, const char *parts);

} // namespace sigtable::forms

#endif
