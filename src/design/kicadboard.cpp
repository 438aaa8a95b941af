// The reading of a KiCad board: its footprints, their pads and the nets these are on.
#include "design/kicadboard.h"

#include "design/kicadstate.h"

namespace sigtable::design {

using namespace sigtable::reader;

namespace {

// A board's net (net CODE "NAME"), found by its name; NO_DESIGN for none.
std::uint32_t read_pad_net(reading_state &s, long line) {
  sexpr_token t;
  bool is_list = false;
  std::string_view atoms[2];
  std::size_t n = 0;
  while (next_list_item(s.tokens, &t, &is_list)) {
    if (is_list) {
      skip_list(s.tokens);
    } else if (n < 2) {
      atoms[n++] = kept_token_text(*s.design, t);
    }
  }
  // Newer boards may name a net without its code.
  std::string_view code = n == 2 ? atoms[0] : std::string_view();
  std::string_view name = n == 2 ? atoms[1] : n == 1 ? atoms[0] : std::string_view();
  if (name.empty()) {
    return NO_DESIGN;
  }
  auto found = s.nets.find(name);
  if (found != s.nets.end()) {
    return found->second;
  }
  auto k = static_cast<std::uint32_t>(s.design->nets.size());
  s.design->nets.push_back(design_net{code, name, line});
  s.nets.emplace(name, k);
  return k;
}

// (pad "NUM" kind shape ... (net C "N") (pinfunction F) (pin_type T) ...)
void read_pad(reading_state &s, std::vector<design_pin> &pads, long line) {
  design_pin q;
  q.line = line_of_pin(line);
  sexpr_token t;
  bool is_list = false;
  bool first = true;
  while (next_list_item(s.tokens, &t, &is_list)) {
    if (!is_list) {
      q.number = first ? kept_token_text(*s.design, t) : q.number;
      first = false;
      continue;
    }
    first = false;
    if (is_named(t, "net")) {
      q.net = read_pad_net(s, t.line);
    } else if (is_named(t, "pinfunction")) {
      q.function = kept_first_atom_as_field(s);
    } else if (is_named(t, "pintype")) {
      q.type = find_type(kept_first_atom(s));
    } else {
      skip_list(s.tokens);
    }
  }
  // A pad without a number, such as a mounting hole, is no pin.
  if (!q.number.empty()) {
    pads.push_back(q);
  }
}

// (fp_text reference "U1" ...) or (property "Reference" "U1" ...): the kind and the text.
void read_field_text(reading_state &s, std::string_view *kind, std::string_view *text) {
  sexpr_token t;
  bool is_list = false;
  std::size_t n = 0;
  while (next_list_item(s.tokens, &t, &is_list)) {
    if (is_list) {
      skip_list(s.tokens);
    } else if (n++ == 0) {
      *kind = kept_token_text(*s.design, t);
    } else if (n == 2) {
      // The reference is kept whole, as a key; the other texts are cut as fields.
      *text = *kind == "reference" || *kind == "Reference" ? kept_token_text(*s.design, t)
                                                           : kept_token_as_field(*s.design, t);
    }
  }
}

void read_footprint(reading_state &s, long line) {
  std::string_view ref;
  std::string_view value;
  std::string_view function;
  std::string_view footprint;
  std::vector<design_pin> pads;
  sexpr_token t;
  bool is_list = false;
  bool first = true;
  while (next_list_item(s.tokens, &t, &is_list)) {
    if (!is_list) {
      footprint = first ? kept_token_text(*s.design, t) : footprint;
      first = false;
      continue;
    }
    first = false;
    if (is_named(t, "fp_text") || is_named(t, "property")) {
      std::string_view kind;
      std::string_view text;
      read_field_text(s, &kind, &text);
      ref = kind == "reference" || kind == "Reference" ? text : ref;
      value = kind == "value" || kind == "Value" ? text : value;
      function = kind == "Description" ? text : function;
    } else if (is_named(t, "pad")) {
      read_pad(s, pads, t.line);
    } else {
      skip_list(s.tokens);
    }
  }
  std::uint32_t k = part_of_reference(s, ref, line);
  if (k == NO_DESIGN) {
    return;
  }
  design_part &p = s.design->parts[k];
  p.value = p.value.empty() ? value : p.value;
  p.name = p.value;
  p.function = p.function.empty() ? function : p.function;
  p.footprint = footprint;
  for (design_pin &q : pads) {
    q.part = k;
    s.design->pins.push_back(q);
  }
}

} // namespace

void read_kicad_board(reading_state &s) {
  read_each(s, "footprint", [&](long line) { read_footprint(s, line); });
}

} // namespace sigtable::design
