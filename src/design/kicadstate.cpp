// The parts of a KiCad design by reference, and the atoms kept for as long as the design.
#include "design/kicadstate.h"

namespace {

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

} // namespace

std::uint32_t lineofpin(long line) {
  return line < static_cast<long>(NO_DESIGN) ? static_cast<std::uint32_t>(line) : NO_DESIGN;
}

std::string_view keep(design &d, const sexprtoken &t) {
  if (!t.escaped) {
    return t.text;
  }
  d.store.push_back(atomtext(t));
  return d.store.back();
}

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
