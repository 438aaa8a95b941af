// sigtable --probe: the search for a faulty chip, each reading asked for at the console.
#ifndef SIGTABLE_PROBEFORM_H
#define SIGTABLE_PROBEFORM_H

namespace sigtable::forms {

// --probe STRUCTURE [PIN]: the NAMES after the option, COUNT of them; PARTS as for run_check. Gives back
// the exit status: 0 every output reads right; 1 a suspect named, no verdict, or a failure; 2 a usage
// error.
int run_probe(int count, char **names, const char *parts);

} // namespace sigtable::forms

#endif
