// The bench sheet: one HTML page that draws every chip as its package, with the signature at each pin.
#ifndef SIGTABLE_SHEET_H
#define SIGTABLE_SHEET_H

#include "structure/chipfile.h"

#include <cstdio>
#include <string>

namespace sigtable::sheet {

// What the page shows otherwise than the file holds it.
struct sheet_notes {
  int converter_errno = 0; // of the code page converter that text needed and that could not be opened
  // Given: the set-up in words, shown in the place the page keeps for it; empty, that place is left
  // with blanks to fill in by hand.
  std::string setup;
};

// Writes the whole page for the structure file MODEL, naming the structure file NAME ("-" for standard
// input), and tells in *NOTES what it could not show as it is. False when a write failed.
bool write_sheet(const structure::structure_file &model, const char *name, FILE *fp, sheet_notes *notes);

} // namespace sigtable::sheet

#endif
