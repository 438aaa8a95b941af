// A KiCad design as the import sees it: its parts, their pins and the nets that join them, read from
// a netlist or a board; and the structure file drafted from it. Where the text comes from, and where the
// structure and the warnings go, is left to the form.
#ifndef SIGTABLE_DESIGN_H
#define SIGTABLE_DESIGN_H

#include "reader/hugepages.h"
#include "reader/pintype.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace sigtable::design {

// No part, pin or net.
constexpr std::uint32_t NO_DESIGN = ~std::uint32_t{0};

// One part: a component of a netlist or a footprint of a board. Texts point into the design's text or
// into its store of texts with escapes undone.
struct design_part {
  std::string_view reference, value, name, function;
  std::string_view footprint; // LIBRARY:NAME as the design gives it
  long line = 0;
  bool chip = false;  // set by the plan: one of its pins has a chip's type, and it is no connector
  bool named = false; // set by the plan: its reference is a name that connections can hold
};

// One pin as the design gives it: a node of a net, a pad, or a library's pin.
struct design_pin {
  std::uint32_t part = NO_DESIGN;
  std::uint32_t net = NO_DESIGN;
  std::string_view number, function;
  std::uint32_t line = 0; // up to 2^32 - 1, for a warning
  std::uint8_t type = reader::TYPE_NONE;
  bool named = false; // set by the plan: REF.PIN can name it
};

struct design_net {
  std::string_view code, name;
  long line = 0;
};

// A library part of a KiCad 5 netlist, whose pins every component of it has.
struct library_part {
  std::string_view library, part, function;
  std::vector<std::string_view> aliases;
  reader::huge_vector<design_pin> pins;
};

struct kicad_design {
  bool board = false;
  bool has_library_pins = false; // the components' pins come from their library parts too (KiCad 5)
  std::vector<design_part> parts;
  reader::huge_vector<design_pin> pins;
  std::vector<design_net> nets;
  std::vector<library_part> library_parts;
  std::vector<std::string_view> source_libraries, source_parts; // of each part, its libsource
  std::vector<std::string_view> sheets;                         // the sheets' paths of a netlist, /NAME/
  std::deque<std::string> store;                                // texts whose escapes were undone
  // Set by the plan: the pins that are written, one of each number, in natural order of part and
  // number; and of each net, its members among them and its label.
  std::vector<std::uint32_t> part_order;
  reader::huge_vector<std::uint32_t> pin_order;
  std::vector<std::uint32_t> pin_start; // of each part in part_order, its first entry in pin_order
  std::vector<std::uint32_t> chips;     // the places in part_order of the chips written
  std::vector<std::uint32_t> net_start;
  reader::huge_vector<std::uint32_t> net_members;
  std::vector<std::uint32_t> label_at; // of each net, its label in labels; NO_DESIGN for none
  std::vector<std::string> labels;
  std::vector<bool> wide; // of each net: its pins carry its label alone
};

// The label of net K of D, empty for none.
inline std::string_view label_of(const kicad_design &d, std::uint32_t k) {
  return d.label_at[k] == NO_DESIGN ? std::string_view() : std::string_view(d.labels[d.label_at[k]]);
}

// A warning: its line in the design (0 for none) and its text.
struct design_warning {
  long line = 0;
  std::string text;
};

// The warnings, at most `limit` listed of each kind, and how many there were of each.
struct design_notes {
  std::size_t limit = 100;
  std::vector<design_warning> left_out, cut, other;
  long left_outs = 0, cuts = 0, others = 0;
};

// Why a design gives no structure file: its line (0 for none) and the reason.
struct design_fault {
  long line = 0;
  std::string text;
};

} // namespace sigtable::design

#endif
