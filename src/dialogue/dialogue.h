// The run with the dialogue on the console, and the reader's notices in its words.
#ifndef SIGTABLE_DIALOGUE_H
#define SIGTABLE_DIALOGUE_H

#include "structure/chipfile.h"

#include <cstddef>
#include <cstdio>

namespace sigtable::dialogue {

// The dialogue tells at most this many cut lines one by one, and counts the rest.
constexpr std::size_t NOTICES_SHOWN = 10;

// Writes on FP what the reader mended in NOTES, as the dialogue tells it after a whole read.
void tell_notes(const structure::read_notes &notes, FILE *fp);

// Asks for the structure file, reads it and offers its table; gives back the exit status.
int run_dialogue();

} // namespace sigtable::dialogue

#endif
