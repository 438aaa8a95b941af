// The folder of KiCad's symbol libraries that the forms take their parts from, and the book of parts
// over its .kicad_sym files, each read only when the first part is looked up. The parts themselves are
// left to parts/.
#ifndef SIGTABLE_PARTSIO_H
#define SIGTABLE_PARTSIO_H

#include "parts/parts.h"

#include <string>

namespace sigtable::forms {

// True when FOLDER, given with --parts, is a folder that can be read; else false after saying why.
bool is_parts_folder(const char *folder);

// The folder of the libraries: GIVEN when not null, else the first that exists of $KICAD9_SYMBOL_DIR,
// $KICAD8_SYMBOL_DIR, $KICAD7_SYMBOL_DIR, $KICAD6_SYMBOL_DIR and /usr/share/kicad/symbols; empty for
// none.
std::string parts_folder(const char *given);

// BOOK over the .kicad_sym files of FOLDER in the order of their names; empty when it holds none. The
// warnings go to standard error as every diagnostic does, or, at the CONSOLE, to standard output.
void open_parts(parts::part_book &book, const std::string &folder, bool console);

} // namespace sigtable::forms

#endif
