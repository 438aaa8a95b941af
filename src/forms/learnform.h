// sigtable --learn: the signatures read on a good board written into its structure file.
#ifndef SIGTABLE_LEARNFORM_H
#define SIGTABLE_LEARNFORM_H

namespace sigtable::forms {

// --learn STRUCTURE [READINGS [OUTPUT]], the readings from READINGS or typed at the console: the NAMES
// after the option, COUNT of them. Gives back the exit status: 0 every reading taken; 1 one warned of,
// or a failure; 2 a usage error.
int run_learn(int count, char **names);

} // namespace sigtable::forms

#endif
