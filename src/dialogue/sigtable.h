// The signature table: one block per chip.
#ifndef SIGTABLE_SIGTABLE_H
#define SIGTABLE_SIGTABLE_H

#include "structure/chipfile.h"

#include <cstdio>

// Writes the blocks of every chip of S. False when a write failed.
bool writesigtable(const structure &s, FILE *fp);

#endif
