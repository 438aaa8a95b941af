// sigtable --check STRUCTURE: what a structure file's connections, numbers and signatures say against
// each other, one finding a line on standard output as STRUCTURE:LINE: TEXT, for editors and CI jobs.
#ifndef SIGTABLE_CHECK_H
#define SIGTABLE_CHECK_H

#include "nets.h"

#include <cstdio>

// Runs the form with the COUNT names after its option. Gives back the exit status: 0 no finding, 1 one
// or more findings or a failure, 2 a usage error.
int runcheck(int count, char **names);

// Writes every finding of the board B, read from the file NAME, to OUT in the order of its lines;
// gives back how many there were.
long writefindings(const char *name, const board &b, FILE *out);

#endif
