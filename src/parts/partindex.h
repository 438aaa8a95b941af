// The index of the libraries: each symbol's name, library and place, made once in one thread or taken
// from what an earlier run kept, and every place checked against the text actually read.
#ifndef SIGTABLE_PARTINDEX_H
#define SIGTABLE_PARTINDEX_H

#include "parts/parts.h"

#include <string>

// The index of every library, recalled where it can be and read where not, and the tables of names
// over it; done once. Throws std::bad_alloc.
void indexbook(partbook &book);

// The text of library K, read when a symbol of it is first read; false, after a warning, when it
// cannot be.
bool holdtext(partbook &book, std::uint32_t k);

// The offset of PLACE's '(' in its library's text when that text holds there the head of the symbol
// that the index names; false when the library changed since it was indexed.
bool placeholds(const partbook &book, symbolplace place, std::size_t *offset);

// Library K indexed again from the text held of it, the tables made anew and every symbol read so far
// forgotten, and the index handed to KEEP.
void reindex(partbook &book, std::uint32_t k);

// The first library's symbol whose name in capitals is NAME (in capitals); false when none is.
bool symbolnamed(const partbook &book, std::string_view name, symbolplace *place);

// The symbol named NAME (as the library has it) in library K; false when it holds none.
bool symbolin(partbook &book, std::uint32_t k, const std::string &name, symbolplace *place);

// The symbols whose names in capitals without their package suffix are STEM.
const std::vector<symbolplace> *symbolsstemmed(partbook &book, const std::string &stem);

// The text NAME without one letter at its end, and a '-' or '/' left before it; NAME itself when it
// does not end in letters after a digit.
std::string_view lessoneletter(std::string_view name);

// The name of the symbol at PLACE, as the index holds it.
const std::string &symbolname(const partbook &book, symbolplace place);

#endif
