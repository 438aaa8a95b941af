// What a new draft of a structure file keeps of the older file it replaces: the signatures learned and
// the pins marked X for the jig, on every pin that is still the same pin on the same net. Where the two
// files come from, and where the kept bytes go, is left to the forms.
#ifndef SIGTABLE_KEEP_H
#define SIGTABLE_KEEP_H

#include "board/board.h"
#include "learn/learn.h"

#include <cstddef>
#include <string>

namespace sigtable::learn {

// What was kept, and what was lost, of the older file.
struct kept_count {
  std::size_t signatures = 0; // pins that keep their signature
  std::size_t cut_pins = 0;   // pins that keep their mode X
  std::size_t changed = 0;    // pins with a signature or an X whose net is no longer the same
  std::size_t gone = 0;       // pins with a signature or an X that the draft no longer has
  bool in_common = false;     // a pin of the draft stands with another on the same net as before, or
                              // alone on a net of the same label
};

// The bytes of the draft DRAFT_BYTES, whose board is DRAFT, with each pin that has the same system
// number, pin number and net as a pin of OLDER given that pin's signature and, when it has one, its mode
// X; the rest byte for byte. A net is the same when its pins and the points outside the chips that they
// name are, whatever its label. *COUNT tells what was kept and lost. Throws std::bad_alloc when memory
// runs out.
std::string keep_learned(const board::board_record &older, const board::board_record &draft,
                         byte_view draft_bytes, kept_count *count);

} // namespace sigtable::learn

#endif
