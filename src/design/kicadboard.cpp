// The reading of a KiCad board: its footprints, their pads and the nets these are on.
#include "design/kicadstate.h"

namespace {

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

} // namespace

void readboard(readstate &s) {
  readeach(s, "footprint", [&](long line) { readfootprint(s, line); });
}
