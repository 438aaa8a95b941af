// The forms that main runs, each in a file of its own beside this header. Each takes the COUNT names
// after its option and gives back the exit status: 0 done, 1 failed (or, for the checking and
// fault-finding forms, something found), 2 a usage error. A new form adds its line here.
#ifndef SIGTABLE_FORMS_H
#define SIGTABLE_FORMS_H

#include <vector>

namespace sigtable::forms {

// --table STRUCTURE [TABLE] and --sheet STRUCTURE [SHEET]: 0 written, warnings and all.
int run_table(int count, char **names);
int run_sheet(int count, char **names);

// --check STRUCTURE: 0 no finding, 1 one or more findings or a failure. PARTS is the folder given with
// --parts, or null to look for KiCad's symbol libraries where KiCad has them; so for the searches.
int run_check(int count, char **names, const char *parts);

// --probe STRUCTURE [PIN] asks for each reading on the console; --compare STRUCTURE READINGS takes them
// from a file of `PIN SIGNATURE` lines. 0 every output reads right, 1 a suspect named, no verdict, or a
// failure.
int run_probe(int count, char **names, const char *parts);
int run_compare(int count, char **names, const char *parts);

// --import DESIGN [STRUCTURE]: a structure file drafted from a KiCad netlist or board; 0 written,
// warnings and all.
int run_import(int count, char **names);

// --learn STRUCTURE [READINGS [OUTPUT]]: the signatures read on a good board written into the structure
// file, from READINGS or typed at the console. 0 every reading taken, 1 one warned of or a failure.
int run_learn(int count, char **names);

// --simulate STRUCTURE [SETUP] [READINGS]: every net's signature computed from the board's part models
// in its set-up, with the models of the folder MODELS (from --models, or null) beside the built-in ones
// and the FAULTS given with --fault planted. 0 written, 1 a set-up that cannot run or a failure.
int run_simulate(int count, char **names, const char *models, const std::vector<const char *> &faults);

} // namespace sigtable::forms

#endif
