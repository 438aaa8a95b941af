// The structure file's text, chip by chip, and a design's text as a field holds it.
#ifndef SIGTABLE_DESIGNTEXT_H
#define SIGTABLE_DESIGNTEXT_H

#include "design/design.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace sigtable::design {

// TEXT as a field holds it, kept in D's store where it differs from TEXT: on one line, each run of
// blanks and controls (C0, DEL, C1, and the controls of bidirectional text and of line breaks) made one
// blank, none at either end, and no longer than FIELD_KEPT characters. That is more than any field
// holds, and keeps a text shared by many parts from costing each of them more than a field's worth.
constexpr std::size_t FIELD_KEPT = 101;
std::string_view kept_as_field(kicad_design &d, std::string_view text);

// The length of the blank or control at I in TEXT that a field makes one blank; 0 for none.
std::size_t control_length(std::string_view text, std::size_t i);

// How many chips the structure file holds, and the text of the K-th, appended to OUT.
std::size_t chip_count(const kicad_design &d);
void write_chip_text(const kicad_design &d, std::size_t k, std::string &out, design_notes &notes);

} // namespace sigtable::design

#endif
