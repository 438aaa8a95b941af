// The reading of a KiCad netlist or board into the design's parts, pins and nets; what becomes of them
// is left to the planner, a board's footprints to kicadboard.
#include "design/kicadstate.h"

namespace {

// (libsource (lib L) (part P) (description D))
void readlibsource(readstate &s, std::uint32_t k) {
  sexprtoken t;
  bool islist = false;
  while (nextitem(s.r, &t, &islist)) {
    if (!islist) {
      continue;
    }
    if (isnamed(t, "lib")) {
      s.d->partlibs[k] = keptatom(s);
    } else if (isnamed(t, "part")) {
      s.d->partparts[k] = keptatom(s);
    } else if (isnamed(t, "description")) {
      s.d->parts[k].function = keptfieldatom(s);
    } else {
      skiplist(s.r);
    }
  }
}

// A sheet's path /NAME/.../, kept once.
void addsheet(readstate &s, std::string_view path) {
  if (!path.empty() && s.sheets.insert(path).second) {
    s.d->sheets.push_back(path);
  }
}

// (sheetpath (names /NAME/) (tstamps ...))
void readsheetpath(readstate &s) {
  readeach(s, "names", [&](long) { addsheet(s, keptatom(s)); });
}

// (comp (ref R) (value V) (libsource ...) ...)
void readcomp(readstate &s, long line) {
  sexprtoken t;
  bool islist = false;
  std::string_view value;
  std::string_view function;
  std::string_view footprint;
  std::uint32_t k = NO_DESIGN;
  bool ref = false;
  // The reference comes first in every netlist KiCad writes; what stands before it is kept until then.
  while (nextitem(s.r, &t, &islist)) {
    if (islist && isnamed(t, "ref")) {
      k = findpart(s, keptatom(s), line);
      ref = true;
      if (k == NO_DESIGN) {
        skiplist(s.r);
        return;
      }
      s.d->parts[k].line = line;
    } else if (islist && isnamed(t, "value")) {
      value = keptfieldatom(s);
    } else if (islist && isnamed(t, "description")) {
      function = keptfieldatom(s);
    } else if (islist && isnamed(t, "footprint")) {
      footprint = keptatom(s);
    } else if (islist && isnamed(t, "libsource") && ref) {
      readlibsource(s, k);
    } else if (islist && isnamed(t, "sheetpath")) {
      readsheetpath(s);
    } else if (islist) {
      skiplist(s.r);
    }
  }
  if (k != NO_DESIGN) {
    designpart &p = s.d->parts[k];
    p.value = value;
    p.name = keptfield(*s.d, s.d->partparts[k]);
    p.function = p.function.empty() ? function : p.function;
    p.footprint = footprint;
  }
}

// (node (ref R) (pin N) (pinfunction F) (pintype T))
void readnode(readstate &s, std::uint32_t net, long line) {
  sexprtoken t;
  bool islist = false;
  std::string_view ref;
  designpin q;
  q.net = net;
  q.line = lineofpin(line);
  while (nextitem(s.r, &t, &islist)) {
    if (!islist) {
      continue;
    }
    if (isnamed(t, "ref")) {
      ref = keptatom(s);
    } else if (isnamed(t, "pin")) {
      q.number = keptatom(s);
    } else if (isnamed(t, "pinfunction")) {
      q.function = keptfieldatom(s);
    } else if (isnamed(t, "pintype")) {
      q.type = findtype(keptatom(s));
    } else {
      skiplist(s.r);
    }
  }
  q.part = findpart(s, ref, line);
  if (q.part != NO_DESIGN) {
    s.d->pins.push_back(q);
  }
}

// (net (code C) (name N) (node ...) ...)
void readnet(readstate &s, long line) {
  auto k = static_cast<std::uint32_t>(s.d->nets.size());
  s.d->nets.push_back(designnet{std::string_view(), std::string_view(), line});
  sexprtoken t;
  bool islist = false;
  while (nextitem(s.r, &t, &islist)) {
    if (!islist) {
      continue;
    }
    if (isnamed(t, "code")) {
      s.d->nets[k].code = keptatom(s);
    } else if (isnamed(t, "name")) {
      s.d->nets[k].name = keptatom(s);
    } else if (isnamed(t, "node")) {
      readnode(s, k, t.line);
    } else {
      skiplist(s.r);
    }
  }
}

// (pin (num N) (name F) (type T))
designpin readlibpin(readstate &s, long line) {
  designpin q;
  q.line = lineofpin(line);
  sexprtoken t;
  bool islist = false;
  while (nextitem(s.r, &t, &islist)) {
    if (!islist) {
      continue;
    }
    if (isnamed(t, "num")) {
      q.number = keptatom(s);
    } else if (isnamed(t, "name")) {
      q.function = keptfieldatom(s);
    } else if (isnamed(t, "type")) {
      q.type = findtype(keptatom(s));
    } else {
      skiplist(s.r);
    }
  }
  return q;
}

// (libpart (lib L) (part P) (aliases (alias A) ...) (description D) (pins (pin ...) ...))
void readlibpart(readstate &s) {
  libpart l;
  sexprtoken t;
  bool islist = false;
  while (nextitem(s.r, &t, &islist)) {
    if (!islist) {
      continue;
    }
    if (isnamed(t, "lib")) {
      l.lib = keptatom(s);
    } else if (isnamed(t, "part")) {
      l.part = keptatom(s);
    } else if (isnamed(t, "description")) {
      l.function = keptfieldatom(s);
    } else if (isnamed(t, "aliases")) {
      readeach(s, "alias", [&](long) { l.aliases.push_back(keptatom(s)); });
    } else if (isnamed(t, "pins")) {
      readeach(s, "pin", [&](long line) { l.pins.push_back(readlibpin(s, line)); });
    } else {
      skiplist(s.r);
    }
  }
  s.d->libparts.push_back(std::move(l));
}

} // namespace

void readexport(readstate &s) {
  sexprtoken t;
  bool islist = false;
  while (nextitem(s.r, &t, &islist)) {
    if (!islist) {
      continue;
    }
    if (isnamed(t, "version")) {
      std::string_view v = firstatom(s).text;
      // KiCad 5 writes version D, and leaves unconnected pins out of the nets.
      s.d->libpins = v.size() == 1 && v[0] < 'E';
    } else if (isnamed(t, "design")) {
      readeach(s, "sheet", [&](long) { readeach(s, "name", [&](long) { addsheet(s, keptatom(s)); }); });
    } else if (isnamed(t, "components")) {
      readeach(s, "comp", [&](long line) { readcomp(s, line); });
    } else if (isnamed(t, "libparts")) {
      readeach(s, "libpart", [&](long) { readlibpart(s); });
    } else if (isnamed(t, "nets")) {
      readeach(s, "net", [&](long line) { readnet(s, line); });
    } else {
      skiplist(s.r);
    }
  }
}

std::uint8_t findtype(std::string_view t) {
  constexpr std::string_view SUFFIX = "+no_connect";
  std::uint8_t flag = 0;
  if (t.size() > SUFFIX.size() && t.substr(t.size() - SUFFIX.size()) == SUFFIX) {
    flag = TYPE_NOCONNECTED;
    t.remove_suffix(SUFFIX.size());
  }
  struct typeword {
    const char *name;
    pintype type;
  };
  static const typeword NAMES[] = {
      {"input", TYPE_INPUT},
      {"output", TYPE_OUTPUT},
      {"bidirectional", TYPE_BIDIRECTIONAL},
      {"BiDi", TYPE_BIDIRECTIONAL},
      {"tri_state", TYPE_TRISTATE},
      {"3state", TYPE_TRISTATE},
      {"passive", TYPE_PASSIVE},
      {"free", TYPE_FREE},
      {"unspecified", TYPE_UNSPECIFIED},
      {"unspc", TYPE_UNSPECIFIED},
      {"power_in", TYPE_POWERIN},
      {"power_out", TYPE_POWEROUT},
      {"open_collector", TYPE_OPENCOLLECTOR},
      {"openCol", TYPE_OPENCOLLECTOR},
      {"open_emitter", TYPE_OPENEMITTER},
      {"openEm", TYPE_OPENEMITTER},
      {"no_connect", TYPE_NOCONNECT},
      {"NotConnected", TYPE_NOCONNECT},
  };
  if (t.empty()) {
    return TYPE_NONE;
  }
  for (const typeword &n : NAMES) {
    if (t == n.name) {
      return static_cast<std::uint8_t>(n.type | flag);
    }
  }
  return static_cast<std::uint8_t>(TYPE_UNKNOWN | flag);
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

bool readdesign(const char *text, std::size_t size, design *d, designfault *fault) {
  readstate s{d, openreader(text, size), {}, {}, {}};
  // No pin takes fewer bytes than this in a netlist or a board: the room is had once, and only what is
  // filled is ever touched.
  constexpr std::size_t PIN_BYTES_LEAST = 24;
  d->pins.reserve(size / PIN_BYTES_LEAST + 1);
  sexprtoken t;
  bool islist = false;
  bool first = nextitem(s.r, &t, &islist);
  if (first && islist && isnamed(t, "export")) {
    readexport(s);
  } else if (first && islist && isnamed(t, "kicad_pcb")) {
    d->board = true;
    readboard(s);
  } else if (first && islist) {
    skiplist(s.r);
  }
  finishreader(s.r);
  if (s.r.failed) {
    *fault = designfault{s.r.fault.line, s.r.fault.text};
    return false;
  }
  if (!first || !islist || !(d->board || isnamed(t, "export"))) {
    *fault = designfault{0, isnamed(t, "kicad_sch")
                                ? "a KiCad schematic, not a netlist or a board: export its netlist (File > "
                                  "Export > Netlist, or kicad-cli sch export netlist)"
                            : isnamed(t, "footprint") || isnamed(t, "module")
                                ? "a KiCad footprint, not a netlist or a board: import the board or the "
                                  "schematic's netlist"
                                : "neither a KiCad netlist (export ...) nor a board (kicad_pcb ...)"};
    return false;
  }
  return true;
}
