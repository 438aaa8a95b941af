// A KiCad design as the import sees it: its parts, their pins and the nets that join them, read from
// a netlist or a board; and the structure file drafted from it. Where the text comes from, and where the
// structure and the warnings go, is left to the form.
#ifndef SIGTABLE_DESIGN_H
#define SIGTABLE_DESIGN_H

#include "reader/hugeroom.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// No part, pin or net.
constexpr std::uint32_t NO_DESIGN = ~std::uint32_t{0};

// A pin's electrical type; TYPE_NOCONNECTED is or'ed in for KiCad's +no_connect.
enum pintype : std::uint8_t {
  TYPE_NONE,
  TYPE_INPUT,
  TYPE_OUTPUT,
  TYPE_BIDIRECTIONAL,
  TYPE_TRISTATE,
  TYPE_PASSIVE,
  TYPE_FREE,
  TYPE_UNSPECIFIED,
  TYPE_POWERIN,
  TYPE_POWEROUT,
  TYPE_OPENCOLLECTOR,
  TYPE_OPENEMITTER,
  TYPE_NOCONNECT,
  TYPE_UNKNOWN, // a type of a newer KiCad: a type, but no words for it
};
constexpr std::uint8_t TYPE_NOCONNECTED = 0x80;

// The type that KiCad's word T names (input, power_in, ...), +no_connect and all; TYPE_UNKNOWN for a
// word of a newer KiCad.
std::uint8_t findtype(std::string_view t);

// A type in words ("power input"), and the mode character that the structure file gives a pin of it.
const char *typewords(std::uint8_t type);
char typemode(std::uint8_t type);

// One part: a component of a netlist or a footprint of a board. Texts point into the design's text or
// into its store of texts with escapes undone.
struct designpart {
  std::string_view ref, value, name, function;
  std::string_view footprint; // LIBRARY:NAME as the design gives it
  long line = 0;
  bool chip = false;  // planned: one of its pins has a chip's type, and it is no connector
  bool named = false; // planned: its reference is a name that connections can hold
};

// One pin as the design gives it: a node of a net, a pad, or a library's pin.
struct designpin {
  std::uint32_t part = NO_DESIGN;
  std::uint32_t net = NO_DESIGN;
  std::string_view number, function;
  std::uint32_t line = 0; // up to 2^32 - 1, for a warning
  std::uint8_t type = TYPE_NONE;
  bool named = false; // planned: REF.PIN can name it
};

struct designnet {
  std::string_view code, name;
  long line = 0;
};

// A library part of a KiCad 5 netlist, whose pins every component of it has.
struct libpart {
  std::string_view lib, part, function;
  std::vector<std::string_view> aliases;
  bigvector<designpin> pins;
};

struct design {
  bool board = false;
  bool libpins = false; // the components' pins come from their libparts too (KiCad 5)
  std::vector<designpart> parts;
  bigvector<designpin> pins;
  std::vector<designnet> nets;
  std::vector<libpart> libparts;
  std::vector<std::string_view> partlibs, partparts; // of each part, its libsource
  std::vector<std::string_view> sheets;              // the sheets' paths of a netlist, /NAME/
  std::deque<std::string> store;                     // texts whose escapes were undone
  // Planned: the pins that are written, one of each number, in natural order of part and number; of
  // each net, its members among them and its label.
  std::vector<std::uint32_t> partorder;
  bigvector<std::uint32_t> pinorder;
  std::vector<std::uint32_t> pinstart; // of each part in PARTORDER, its first entry in PINORDER
  std::vector<std::uint32_t> chips;    // the places in PARTORDER of the chips written
  std::vector<std::uint32_t> netstart;
  bigvector<std::uint32_t> netmembers;
  std::vector<std::uint32_t> labelat; // of each net, its label in LABELS; NO_DESIGN for none
  std::vector<std::string> labels;
  std::vector<bool> wide; // of each net: its pins carry its label alone
};

// The label of net K of D, empty for none.
inline std::string_view labelof(const design &d, std::uint32_t k) {
  return d.labelat[k] == NO_DESIGN ? std::string_view() : std::string_view(d.labels[d.labelat[k]]);
}

// A warning: its line in the design (0 for none) and its text.
struct designwarning {
  long line = 0;
  std::string text;
};

// The warnings, at most LIMIT listed of each kind, and how many there were of each.
struct designnotes {
  std::size_t limit = 100;
  std::vector<designwarning> leftout, cut, other;
  long leftouts = 0, cuts = 0, others = 0;
};

// Why a design gives no structure file: its line (0 for none) and the reason.
struct designfault {
  long line = 0;
  std::string text;
};

// True when the SIZE bytes at TEXT are a schematic of KiCad 5 or earlier, which is no s-expression: the
// netlist exported from it is what is read.
bool is_old_schematic(const char *text, std::size_t size);

// Reads the SIZE bytes at TEXT as a netlist or a board into *D, which keeps pointing into TEXT. False,
// with *FAULT, when they are neither. Throws std::bad_alloc when memory runs out.
bool readdesign(const char *text, std::size_t size, design *d, designfault *fault);

// Plans the structure file of D: its chips, pins, connections and labels. False, with *FAULT, when it
// would hold no chip.
bool plandesign(design &d, designnotes &notes, designfault *fault);

// The members of each net of D and its label, once its pins are planned.
void planlabels(design &d);

// TEXT as a field holds it, kept in D's store where it changes: on one line, each run of blanks and
// controls (C0, DEL, C1, and the controls of bidirectional text and of line breaks) one blank, none at
// either end; no further than FIELD_KEPT characters, more than any field holds, so that a text shared
// by many parts costs no more for each of them than a field's worth.
constexpr std::size_t FIELD_KEPT = 101;
std::string_view keptfield(design &d, std::string_view text);

// A pin's NAME as the board's drawing shows it: an overbar as / before the barred text, as a label has
// it, the rest as it stands. The bar is ~{X} from KiCad 6 on; in KiCad 5 (OLDBARS) a ~ switches it on
// and off, so that ~CLK~ is /CLK.
std::string pin_name_for(std::string_view name, bool oldbars);

// The length of the blank or control that a field makes one blank at I in TEXT, 0 for none.
std::size_t controllength(std::string_view text, std::size_t i);

// How many chips the structure file holds, and the text of the K-th, appended to OUT.
std::size_t chipcount(const design &d);
void writechiptext(const design &d, std::size_t k, std::string &out, designnotes &notes);

// True when A comes before B in natural order: letters, then the number, then the rest.
bool naturalless(std::string_view a, std::string_view b);

void addwarning(std::vector<designwarning> &list, long &count, std::size_t limit, long line,
                std::string text);

#endif
