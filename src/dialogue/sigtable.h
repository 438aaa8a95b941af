// The signature table: one block per chip.
#ifndef SIGTABLE_SIGTABLE_H
#define SIGTABLE_SIGTABLE_H

#include "structure/chipfile.h"

#include <cstdio>

namespace sigtable::dialogue {

// Writes the blocks of every chip of MODEL. False when a write failed.
bool write_signature_table(const structure::structure_file &model, FILE *fp);

} // namespace sigtable::dialogue

#endif
