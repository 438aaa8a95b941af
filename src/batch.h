// The command-line forms that run without a dialogue, for scripts and make:
//   sigtable --table STRUCTURE [TABLE]
//   sigtable --sheet STRUCTURE [SHEET]
// Names are used as given; `-` is standard input or output. Data goes to the output only, and every
// diagnostic to standard error as `sigtable: ...`.
#ifndef SIGTABLE_BATCH_H
#define SIGTABLE_BATCH_H

#include "chipfile.h"

#include <cstdio>

// True when ARG names one of the forms.
bool isbatchform(const char *arg);

// Runs the form ARGV[0] with the names after it. Gives back the exit status: 0 written (warnings and
// all), 1 failed, 2 a usage error.
int runbatch(int argc, char **argv);

// Every diagnostic: one line on standard error, after the program's name.
__attribute__((format(printf, 1, 2))) void complain(const char *format, ...);

// Reads the structure file NAME, open as IN, into *ROOT as every form without a dialogue does: its
// warnings and failures on standard error. False after a failure, with *ROOT null.
bool readstructure(const char *name, FILE *in, chip **root);

// Opens the structure file NAME ("-": standard input) and reads it as readstructure does; false, after
// saying why, when it cannot be opened or read. Release *ROOT with releasestructure.
bool loadstructure(const char *name, chip **root);

#endif
