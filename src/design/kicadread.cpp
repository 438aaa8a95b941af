// The reading of a KiCad netlist or board into the design's parts, pins and nets; what becomes of them
// is left to the planner.
#include "design/design.h"
#include "design/sexpr.h"
#include "reader/seededhash.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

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

// A reference's bytes as one number, or a hash of them for a longer one; references hold no NUL byte.
std::uint64_t refkey(std::string_view s) {
  std::uint64_t k = 0;
  if (s.size() <= 8) {
    if (!s.empty()) {
      std::memcpy(&k, s.data(), s.size());
    }
    return k;
  }
  return hashtext(s.data(), s.size());
}

// Under the run's seed, as the board's tables: references chosen to crowd one stretch of the table in
// one run scatter in the next.
std::size_t slotof(std::uint64_t key, std::size_t mask) {
  return static_cast<std::size_t>(mixkey(key)) & mask;
}

struct readstate {
  design *d;
  sexprreader r;
  reftable refs;
  std::unordered_map<std::string_view, std::uint32_t, seededhash> nets; // a board's nets by name
  std::unordered_set<std::string_view, seededhash> sheets;
};

// The slot of REF (of key KEY): the one that holds it, or the empty one where it would go.
std::size_t findslot(const readstate &s, std::string_view ref, std::uint64_t key) {
  const std::size_t mask = s.refs.slots.size() - 1;
  std::size_t h = slotof(key, mask);
  for (;; h = (h + 1) & mask) {
    const refslot &slot = s.refs.slots[h];
    if (slot.part == NO_DESIGN || (slot.key == key && slot.len == ref.size() &&
                                   (ref.size() <= 8 || s.d->parts[slot.part].ref == ref))) {
      return h;
    }
  }
}

void growrefs(readstate &s) {
  std::vector<refslot> old = std::move(s.refs.slots);
  s.refs.slots.assign(old.empty() ? 1024 : 2 * old.size(), refslot{});
  const std::size_t mask = s.refs.slots.size() - 1;
  for (const refslot &slot : old) {
    if (slot.part != NO_DESIGN) {
      std::size_t h = slotof(slot.key, mask);
      while (s.refs.slots[h].part != NO_DESIGN) {
        h = (h + 1) & mask;
      }
      s.refs.slots[h] = slot;
    }
  }
}

// A comparison with a name of a known length, which the compiler makes a few loads.
template <std::size_t N> bool isnamed(const sexprtoken &t, const char (&name)[N]) {
  return t.text.size() == N - 1 && std::memcmp(t.text.data(), name, N - 1) == 0;
}

// The line of a pin as its record holds it: one past 2^32 - 1 is told as that.
std::uint32_t lineofpin(long line) {
  return line < static_cast<long>(NO_DESIGN) ? static_cast<std::uint32_t>(line) : NO_DESIGN;
}

// T's text, kept for as long as the design: in the design's text, or in its store once its escapes are
// undone.
std::string_view keep(design &d, const sexprtoken &t) {
  if (!t.escaped) {
    return t.text;
  }
  d.store.push_back(atomtext(t));
  return d.store.back();
}

// The first atom of the list being read, after its head; the rest of the list is skipped.
sexprtoken firstatom(readstate &s) {
  sexprtoken t;
  sexprtoken found;
  bool islist = false;
  while (nextitem(s.r, &t, &islist)) {
    if (islist) {
      skiplist(s.r);
    } else if (found.kind != TOKEN_ATOM) {
      found = t;
    }
  }
  return found;
}

std::string_view keptatom(readstate &s) {
  return keep(*s.d, firstatom(s));
}

// The escaped atom T with its escapes undone as far as a field goes: up to its character past the
// FIELD_KEPT-th that is no blank or control, which its blanks and controls, however many, cannot change.
std::string unescapedfield(const sexprtoken &t) {
  std::string text;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < t.text.size() && chars <= FIELD_KEPT; ++i) {
    char c = t.text[i];
    bool escape = c == '\\' && i + 1 < t.text.size();
    if (escape) {
      char e = t.text[++i];
      // A control that an escape stands for becomes a blank in a field anyway.
      c = e == 'n' || e == 'r' || e == 't' ? ' ' : e;
    }
    auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      chars += u > 0x20 && u != 0x7F ? 1 : 0;
    } else if (u >= 0xC0) {
      // A character of several bytes is told by its bytes as they stand in the text.
      chars += controllength(t.text, i) == 0 ? 1 : 0;
    }
    text += c;
  }
  return text;
}

// T's text as a field holds it: its escapes undone, the copy made only as far as the field goes.
std::string_view keepfield(design &d, const sexprtoken &t) {
  if (!t.escaped) {
    return keptfield(d, t.text);
  }
  std::string whole = unescapedfield(t);
  std::string_view line = keptfield(d, whole);
  if (line.data() != whole.data()) {
    return line;
  }
  d.store.push_back(std::move(whole));
  return d.store.back();
}

std::string_view keptfieldatom(readstate &s) {
  return keepfield(*s.d, firstatom(s));
}

// The part of reference REF, made when it is new; NO_DESIGN for KiCad's power symbols, which are no
// parts. A board's footprint without a reference is a part of its own.
std::uint32_t findpart(readstate &s, std::string_view ref, long line) {
  if (!ref.empty() && ref[0] == '#') {
    return NO_DESIGN;
  }
  if (2 * (s.refs.used + 1) > s.refs.slots.size()) {
    growrefs(s);
  }
  const std::uint64_t key = refkey(ref);
  std::size_t slot = ref.empty() ? 0 : findslot(s, ref, key);
  if (!ref.empty() && s.refs.slots[slot].part != NO_DESIGN) {
    return s.refs.slots[slot].part;
  }
  auto k = static_cast<std::uint32_t>(s.d->parts.size());
  designpart p;
  p.ref = ref;
  p.line = line;
  s.d->parts.push_back(p);
  s.d->partlibs.emplace_back();
  s.d->partparts.emplace_back();
  if (!ref.empty()) {
    s.refs.slots[slot] = refslot{key, k, static_cast<std::uint32_t>(ref.size())};
    ++s.refs.used;
  }
  return k;
}

} // namespace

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

// The items of the list being read that are lists headed by HEAD, each read by READ; the rest skipped.
template <std::size_t N, typename F> void readeach(readstate &s, const char (&head)[N], F read) {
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

// A board's net (net CODE "NAME"), found by its name; NO_DESIGN for none.
std::uint32_t readpadnet(readstate &s, long line) {
  sexprtoken t;
  bool islist = false;
  std::string_view atoms[2];
  std::size_t n = 0;
  while (nextitem(s.r, &t, &islist)) {
    if (islist) {
      skiplist(s.r);
    } else if (n < 2) {
      atoms[n++] = keep(*s.d, t);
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
  auto k = static_cast<std::uint32_t>(s.d->nets.size());
  s.d->nets.push_back(designnet{code, name, line});
  s.nets.emplace(name, k);
  return k;
}

// (pad "NUM" kind shape ... (net C "N") (pinfunction F) (pintype T) ...)
void readpad(readstate &s, std::vector<designpin> &pads, long line) {
  designpin q;
  q.line = lineofpin(line);
  sexprtoken t;
  bool islist = false;
  bool first = true;
  while (nextitem(s.r, &t, &islist)) {
    if (!islist) {
      q.number = first ? keep(*s.d, t) : q.number;
      first = false;
      continue;
    }
    first = false;
    if (isnamed(t, "net")) {
      q.net = readpadnet(s, t.line);
    } else if (isnamed(t, "pinfunction")) {
      q.function = keptfieldatom(s);
    } else if (isnamed(t, "pintype")) {
      q.type = findtype(keptatom(s));
    } else {
      skiplist(s.r);
    }
  }
  // A pad without a number, such as a mounting hole, is no pin.
  if (!q.number.empty()) {
    pads.push_back(q);
  }
}

// (fp_text reference "U1" ...) or (property "Reference" "U1" ...): the kind and the text.
void readfieldtext(readstate &s, std::string_view *kind, std::string_view *text) {
  sexprtoken t;
  bool islist = false;
  std::size_t n = 0;
  while (nextitem(s.r, &t, &islist)) {
    if (islist) {
      skiplist(s.r);
    } else if (n++ == 0) {
      *kind = keep(*s.d, t);
    } else if (n == 2) {
      // The reference is a key, whole; the rest are fields.
      *text = *kind == "reference" || *kind == "Reference" ? keep(*s.d, t) : keepfield(*s.d, t);
    }
  }
}

void readfootprint(readstate &s, long line) {
  std::string_view ref;
  std::string_view value;
  std::string_view function;
  std::string_view footprint;
  std::vector<designpin> pads;
  sexprtoken t;
  bool islist = false;
  bool first = true;
  while (nextitem(s.r, &t, &islist)) {
    if (!islist) {
      footprint = first ? keep(*s.d, t) : footprint;
      first = false;
      continue;
    }
    first = false;
    if (isnamed(t, "fp_text") || isnamed(t, "property")) {
      std::string_view kind;
      std::string_view text;
      readfieldtext(s, &kind, &text);
      ref = kind == "reference" || kind == "Reference" ? text : ref;
      value = kind == "value" || kind == "Value" ? text : value;
      function = kind == "Description" ? text : function;
    } else if (isnamed(t, "pad")) {
      readpad(s, pads, t.line);
    } else {
      skiplist(s.r);
    }
  }
  std::uint32_t k = findpart(s, ref, line);
  if (k == NO_DESIGN) {
    return;
  }
  designpart &p = s.d->parts[k];
  p.value = p.value.empty() ? value : p.value;
  p.name = p.value;
  p.function = p.function.empty() ? function : p.function;
  p.footprint = footprint;
  for (designpin &q : pads) {
    q.part = k;
    s.d->pins.push_back(q);
  }
}

void readboard(readstate &s) {
  readeach(s, "footprint", [&](long line) { readfootprint(s, line); });
}

} // namespace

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
