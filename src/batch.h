// The command-line forms that run without a dialogue, for scripts and make:
//   sigtable --table STRUCTURE [TABLE]
//   sigtable --sheet STRUCTURE [SHEET]
// Names are used as given; `-` is standard input or output. Data goes to the output only, and every
// diagnostic to standard error as `sigtable: ...`.
#ifndef SIGTABLE_BATCH_H
#define SIGTABLE_BATCH_H

// True when ARG names one of the forms.
bool isbatchform(const char *arg);

// Runs the form ARGV[0] with the names after it. Gives back the exit status: 0 written (warnings and
// all), 1 failed, 2 a usage error.
int runbatch(int argc, char **argv);

#endif
