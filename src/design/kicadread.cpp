// The reading of a KiCad netlist or board into the design's parts, pins and nets; what becomes of them
// is left to the plan, and a board's footprints to kicadboard.cpp.
#include "design/kicadread.h"

#include "design/designtext.h"
#include "design/kicadboard.h"
#include "design/kicadstate.h"

namespace sigtable::design {

using namespace sigtable::reader;

namespace {

// (libsource (lib L) (part P) (description D))
void read_library_source(reading_state &s, std::uint32_t k) {
  sexpr_token t;
  bool is_list = false;
  while (next_list_item(s.tokens, &t, &is_list)) {
    if (!is_list) {
      continue;
    }
    if (is_named(t, "lib")) {
      s.design->source_libraries[k] = kept_first_atom(s);
    } else if (is_named(t, "part")) {
      s.design->source_parts[k] = kept_first_atom(s);
    } else if (is_named(t, "description")) {
      s.design->parts[k].function = kept_first_atom_as_field(s);
    } else {
      skip_list(s.tokens);
    }
  }
}

// A sheet's path /NAME/.../, kept once.
void add_sheet(reading_state &s, std::string_view path) {
  if (!path.empty() && s.sheets.insert(path).second) {
    s.design->sheets.push_back(path);
  }
}

// (sheetpath (names /NAME/) (tstamps ...))
void read_sheet_path(reading_state &s) {
  read_each(s, "names", [&](long) { add_sheet(s, kept_first_atom(s)); });
}

// (comp (ref R) (value V) (libsource ...) ...)
void read_component(reading_state &s, long line) {
  sexpr_token t;
  bool is_list = false;
  std::string_view value;
  std::string_view function;
  std::string_view footprint;
  std::uint32_t k = NO_DESIGN;
  bool ref = false;
  // The reference comes first in every netlist KiCad writes; what stands before it is kept until then.
  while (next_list_item(s.tokens, &t, &is_list)) {
    if (is_list && is_named(t, "ref")) {
      k = part_of_reference(s, kept_first_atom(s), line);
      ref = true;
      if (k == NO_DESIGN) {
        skip_list(s.tokens);
        return;
      }
      s.design->parts[k].line = line;
    } else if (is_list && is_named(t, "value")) {
      value = kept_first_atom_as_field(s);
    } else if (is_list && is_named(t, "description")) {
      function = kept_first_atom_as_field(s);
    } else if (is_list && is_named(t, "footprint")) {
      footprint = kept_first_atom(s);
    } else if (is_list && is_named(t, "libsource") && ref) {
      read_library_source(s, k);
    } else if (is_list && is_named(t, "sheetpath")) {
      read_sheet_path(s);
    } else if (is_list) {
      skip_list(s.tokens);
    }
  }
  if (k != NO_DESIGN) {
    design_part &p = s.design->parts[k];
    p.value = value;
    p.name = kept_as_field(*s.design, s.design->source_parts[k]);
    p.function = p.function.empty() ? function : p.function;
    p.footprint = footprint;
  }
}

// (node (ref R) (pin N) (pinfunction F) (pin_type T))
void read_node(reading_state &s, std::uint32_t net, long line) {
  sexpr_token t;
  bool is_list = false;
  std::string_view ref;
  design_pin q;
  q.net = net;
  q.line = line_of_pin(line);
  while (next_list_item(s.tokens, &t, &is_list)) {
    if (!is_list) {
      continue;
    }
    if (is_named(t, "ref")) {
      ref = kept_first_atom(s);
    } else if (is_named(t, "pin")) {
      q.number = kept_first_atom(s);
    } else if (is_named(t, "pinfunction")) {
      q.function = kept_first_atom_as_field(s);
    } else if (is_named(t, "pintype")) {
      q.type = find_type(kept_first_atom(s));
    } else {
      skip_list(s.tokens);
    }
  }
  q.part = part_of_reference(s, ref, line);
  if (q.part != NO_DESIGN) {
    s.design->pins.push_back(q);
  }
}

// (net (code C) (name N) (node ...) ...)
void read_net(reading_state &s, long line) {
  auto k = static_cast<std::uint32_t>(s.design->nets.size());
  s.design->nets.push_back(design_net{std::string_view(), std::string_view(), line});
  sexpr_token t;
  bool is_list = false;
  while (next_list_item(s.tokens, &t, &is_list)) {
    if (!is_list) {
      continue;
    }
    if (is_named(t, "code")) {
      s.design->nets[k].code = kept_first_atom(s);
    } else if (is_named(t, "name")) {
      s.design->nets[k].name = kept_first_atom(s);
    } else if (is_named(t, "node")) {
      read_node(s, k, t.line);
    } else {
      skip_list(s.tokens);
    }
  }
}

// (pin (num N) (name F) (type T))
design_pin read_library_pin(reading_state &s, long line) {
  design_pin q;
  q.line = line_of_pin(line);
  sexpr_token t;
  bool is_list = false;
  while (next_list_item(s.tokens, &t, &is_list)) {
    if (!is_list) {
      continue;
    }
    if (is_named(t, "num")) {
      q.number = kept_first_atom(s);
    } else if (is_named(t, "name")) {
      q.function = kept_first_atom_as_field(s);
    } else if (is_named(t, "type")) {
      q.type = find_type(kept_first_atom(s));
    } else {
      skip_list(s.tokens);
    }
  }
  return q;
}

// (libpart (lib L) (part P) (aliases (alias A) ...) (description D) (pins (pin ...) ...))
void read_library_part(reading_state &s) {
  library_part l;
  sexpr_token t;
  bool is_list = false;
  while (next_list_item(s.tokens, &t, &is_list)) {
    if (!is_list) {
      continue;
    }
    if (is_named(t, "lib")) {
      l.library = kept_first_atom(s);
    } else if (is_named(t, "part")) {
      l.part = kept_first_atom(s);
    } else if (is_named(t, "description")) {
      l.function = kept_first_atom_as_field(s);
    } else if (is_named(t, "aliases")) {
      read_each(s, "alias", [&](long) { l.aliases.push_back(kept_first_atom(s)); });
    } else if (is_named(t, "pins")) {
      read_each(s, "pin", [&](long line) { l.pins.push_back(read_library_pin(s, line)); });
    } else {
      skip_list(s.tokens);
    }
  }
  s.design->library_parts.push_back(std::move(l));
}

} // namespace

void read_export(reading_state &s) {
  sexpr_token t;
  bool is_list = false;
  while (next_list_item(s.tokens, &t, &is_list)) {
    if (!is_list) {
      continue;
    }
    if (is_named(t, "version")) {
      std::string_view v = first_atom(s).text;
      // KiCad 5 writes version D, and leaves unconnected pins out of the nets.
      s.design->has_library_pins = v.size() == 1 && v[0] < 'E';
    } else if (is_named(t, "design")) {
      read_each(s, "sheet",
                [&](long) { read_each(s, "name", [&](long) { add_sheet(s, kept_first_atom(s)); }); });
    } else if (is_named(t, "components")) {
      read_each(s, "comp", [&](long line) { read_component(s, line); });
    } else if (is_named(t, "libparts")) {
      read_each(s, "libpart", [&](long) { read_library_part(s); });
    } else if (is_named(t, "nets")) {
      read_each(s, "net", [&](long line) { read_net(s, line); });
    } else {
      skip_list(s.tokens);
    }
  }
}

bool is_old_schematic(const char *text, std::size_t size) {
  std::string_view bytes(text, size);
  // Some editors put a byte order mark before UTF-8.
  constexpr std::string_view MARK = "\xEF\xBB\xBF";
  if (bytes.substr(0, MARK.size()) == MARK) {
    bytes.remove_prefix(MARK.size());
  }
  constexpr std::string_view HEAD = "EESchema Schematic File Version";
  return bytes.substr(0, HEAD.size()) == HEAD;
}

bool read_design(const char *text, std::size_t size, kicad_design *d, design_fault *fault) {
  reading_state s{d, open_reader(text, size), {}, {}, {}};
  // No pin takes fewer bytes than this in a netlist or a board: the memory is reserved once, and only
  // what is filled is ever touched.
  constexpr std::size_t PIN_BYTES_LEAST = 24;
  d->pins.reserve(size / PIN_BYTES_LEAST + 1);
  sexpr_token t;
  bool is_list = false;
  bool first = next_list_item(s.tokens, &t, &is_list);
  if (first && is_list && is_named(t, "export")) {
    read_export(s);
  } else if (first && is_list && is_named(t, "kicad_pcb")) {
    d->board = true;
    read_kicad_board(s);
  } else if (first && is_list) {
    skip_list(s.tokens);
  }
  finish_reader(s.tokens);
  if (s.tokens.failed) {
    *fault = design_fault{s.tokens.fault.line, s.tokens.fault.text};
    return false;
  }
  if (!first || !is_list || !(d->board || is_named(t, "export"))) {
    *fault = design_fault{0, is_named(t, "kicad_sch")
                                 ? "a KiCad schematic, not a netlist or a board: export its netlist (File > "
                                   "Export > Netlist, or kicad-cli sch export netlist)"
                             : is_named(t, "footprint") || is_named(t, "module")
                                 ? "a KiCad footprint, not a netlist or a board: import the board or the "
                                   "schematic's netlist"
                                 : "neither a KiCad netlist (export ...) nor a board (kicad_pcb ...)"};
    return false;
  }
  return true;
}

} // namespace sigtable::design
