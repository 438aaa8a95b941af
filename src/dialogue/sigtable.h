// The signature table: the question, the output file, and one block per chip.
#ifndef SIGTABLE_SIGTABLE_H
#define SIGTABLE_SIGTABLE_H

#include "reader/chipfile.h"

#include <cstdio>

// Offers to write the table of the list P and writes it where the user says, never over the
// structure file that SOURCE has open. 0, or 1 when the user gave up after a failure: the table is then
// not written.
int creatsigtable(chip *p, FILE *source);

// Writes the blocks of P and of every chip after it. False when a write failed.
bool writesigtable(const chip *p, FILE *fp);

// Writes the rows of P and of every pin after it, then the empty line that ends the block.
void printpin(const pin *p, FILE *fp);

#endif
