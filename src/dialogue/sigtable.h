// The signature table: one block per chip.
#ifndef SIGTABLE_SIGTABLE_H
#define SIGTABLE_SIGTABLE_H

#include "reader/chipfile.h"

#include <cstdio>

// Writes the blocks of P and of every chip after it. False when a write failed.
bool writesigtable(const chip *p, FILE *fp);

#endif
