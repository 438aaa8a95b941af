// What the readers of KiCad's netlists and boards share: the state of one reading, the parts by
// reference, and the atoms kept for as long as the design.
#ifndef SIGTABLE_KICADSTATE_H
#define SIGTABLE_KICADSTATE_H

#include "design/design.h"
#include "reader/seededhash.h"
#include "reader/sexpr.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sigtable::design {

// The parts by reference, looked up for every pin: open addressing over a key of the bytes, which is
// the bytes themselves for a reference of up to 8, so that most lookups never read the text again.
struct reference_slot {
  std::uint64_t key = 0;
  std::uint32_t part = NO_DESIGN;
  std::uint32_t length = 0;
};

struct reference_table {
  std::vector<reference_slot> slots;
  std::size_t used = 0;
};

// One reading of a design: the design being filled, the tokens of its text, and the lookups so far.
struct reading_state {
  kicad_design *design;
  reader::sexpr_reader tokens;
  reference_table references;
  std::unordered_map<std::string_view, std::uint32_t, reader::seeded_hash> nets; // a board's nets by name
  std::unordered_set<std::string_view, reader::seeded_hash> sheets;
};

// True when TOKEN is NAME; with the length known at compile time, the comparison is a few loads.
template <std::size_t N> inline bool is_named(const reader::sexpr_token &token, const char (&name)[N]) {
  return token.text.size() == N - 1 && std::memcmp(token.text.data(), name, N - 1) == 0;
}

// The items of the list being read that are lists headed by HEAD, each read by READ; the rest skipped.
template <std::size_t N, typename F> inline void read_each(reading_state &s, const char (&head)[N], F read) {
  reader::sexpr_token t;
  bool is_list = false;
  while (reader::next_list_item(s.tokens, &t, &is_list)) {
    if (is_list && is_named(t, head)) {
      read(t.line);
    } else if (is_list) {
      reader::skip_list(s.tokens);
    }
  }
}

// LINE as a pin's record holds it: a line past 2^32 - 1 is given as 2^32 - 1.
std::uint32_t line_of_pin(long line);

// TOKEN's text, kept for as long as the design: in the design's text, or in its store once its escapes are
// undone.
std::string_view kept_token_text(kicad_design &d, const reader::sexpr_token &token);

// The first atom of the list being read, after its head; the rest of the list is skipped.
reader::sexpr_token first_atom(reading_state &s);

std::string_view kept_first_atom(reading_state &s);

// TOKEN's text as a field holds it: its escapes undone, the copy made only as far as the field goes.
std::string_view kept_token_as_field(kicad_design &d, const reader::sexpr_token &token);

std::string_view kept_first_atom_as_field(reading_state &s);

// The part of REFERENCE, made when it is new; NO_DESIGN for KiCad's power symbols, which are no
// parts. A board's footprint without a reference is a part of its own.
std::uint32_t part_of_reference(reading_state &s, std::string_view reference, long line);

} // namespace sigtable::design

#endif
