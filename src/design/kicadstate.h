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

// The parts by reference, looked up for every pin: open addressing over a key of the bytes, which is
// the bytes themselves for a reference of up to 8, so that most lookups never read the text again.
struct refslot {
  std::uint64_t key = 0;
  std::uint32_t part = NO_DESIGN;
  std::uint32_t len = 0;
};

struct reftable {
  std::vector<refslot> slots;
  std::size_t used = 0;
};

struct readstate {
  design *d;
  sexprreader r;
  reftable refs;
  std::unordered_map<std::string_view, std::uint32_t, seededhash> nets; // a board's nets by name
  std::unordered_set<std::string_view, seededhash> sheets;
};

// A comparison with a name of a known length, which the compiler makes a few loads.
template <std::size_t N> inline bool isnamed(const sexprtoken &t, const char (&name)[N]) {
  return t.text.size() == N - 1 && std::memcmp(t.text.data(), name, N - 1) == 0;
}

// The items of the list being read that are lists headed by HEAD, each read by READ; the rest skipped.
template <std::size_t N, typename F> inline void readeach(readstate &s, const char (&head)[N], F read) {
  sexprtoken t;
  bool islist = false;
  while (nextitem(s.r, &t, &islist)) {
    if (islist && isnamed(t, head)) {
      read(t.line);
    } else if (islist) {
      skiplist(s.r);
    }
  }
}

// The line of a pin as its record holds it: one past 2^32 - 1 is told as that.
std::uint32_t lineofpin(long line);

// T's text, kept for as long as the design: in the design's text, or in its store once its escapes are
// undone.
std::string_view keep(design &d, const sexprtoken &t);

// The first atom of the list being read, after its head; the rest of the list is skipped.
sexprtoken firstatom(readstate &s);

std::string_view keptatom(readstate &s);

// T's text as a field holds it: its escapes undone, the copy made only as far as the field goes.
std::string_view keepfield(design &d, const sexprtoken &t);

std::string_view keptfieldatom(readstate &s);

// The part of reference REF, made when it is new; NO_DESIGN for KiCad's power symbols, which are no
// parts. A board's footprint without a reference is a part of its own.
std::uint32_t findpart(readstate &s, std::string_view ref, long line);

// Reads the netlist (export ...) and the board (kicad_pcb ...) after their heads.
void readexport(readstate &s);
void readboard(readstate &s);

#endif
