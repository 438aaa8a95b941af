// sigtable --simulate: every net's signature computed from the board's part models.
#ifndef SIGTABLE_SIMULATEFORM_H
#define SIGTABLE_SIMULATEFORM_H

#include <vector>

namespace sigtable::forms {

// --simulate STRUCTURE [SETUP] [READINGS]: the NAMES after the option, COUNT of them, with the models of
// the folder MODELS (from --models, or null) beside the built-in ones, and the FAULTS given with --fault
// planted. Gives back the exit status: 0 written; 1 a set-up that cannot run, or a failure; 2 a usage
// error.
int run_simulate(int count, char **names, const char *models, const std::vector<const char *> &faults);

} // namespace sigtable::forms

#endif
