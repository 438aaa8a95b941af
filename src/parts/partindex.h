// The index of the libraries: each symbol's name, library and place, made once in one thread or taken
// from what an earlier run kept, and every place checked against the text actually read.
#ifndef SIGTABLE_PARTINDEX_H
#define SIGTABLE_PARTINDEX_H

#include "parts/parts.h"

#include <string>
#include <string_view>
#include <vector>

namespace sigtable::parts {

// TEXT in capitals.
std::string capitals(std::string_view text);

// The text NAME without its package suffix: the letters after its last digit, and a '-' or '/' before
// them; NAME itself when it ends in a digit.
std::string_view without_suffix(std::string_view name);

// The index of every library, recalled where it can be and read where not, and the tables of names
// over it; done once. Throws std::bad_alloc.
void index_book(part_book &book);

// The text of library K, read when a symbol of it is first read; false, after a warning, when it
// cannot be.
bool hold_library_text(part_book &book, std::uint32_t k);

// The offset of PLACE's '(' in its library's text when that text holds there the head of the symbol
// that the index names; false when the library changed since it was indexed.
bool place_holds(const part_book &book, symbol_place place, std::size_t *offset);

// Indexes library K again from the text held of it, makes the tables anew, forgets every symbol read so
// far, and hands the index to the book's `keep_index`.
void index_library_again(part_book &book, std::uint32_t k);

// The first library's symbol whose name in capitals is NAME (in capitals); false when none is.
bool symbol_named(const part_book &book, std::string_view name, symbol_place *place);

// The symbol named NAME (as the library has it) in library K; false when it holds none.
bool symbol_in_library(part_book &book, std::uint32_t k, const std::string &name, symbol_place *place);

// The symbols whose names in capitals without their package suffix are STEM.
const std::vector<symbol_place> *symbols_stemmed(part_book &book, const std::string &stem);

// The text NAME without one letter at its end, and a '-' or '/' left before it; NAME itself when it
// does not end in letters after a digit.
std::string_view without_last_letter(std::string_view name);

// The name of the symbol at PLACE, as the index holds it.
const std::string &symbol_name(const part_book &book, symbol_place place);

} // namespace sigtable::parts

#endif
