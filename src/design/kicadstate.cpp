// The parts of a KiCad design by reference, and the atoms kept for as long as the design.
#include "design/kicadstate.h"

#include "design/designtext.h"

namespace sigtable::design {

using namespace sigtable::reader;

namespace {

// A reference's bytes as one number, or a hash of them for a longer one; references hold no NUL byte.
std::uint64_t reference_key(std::string_view s) {
  std::uint64_t k = 0;
  if (s.size() <= 8) {
    if (!s.empty()) {
      std::memcpy(&k, s.data(), s.size());
    }
    return k;
  }
  return hash_text(s.data(), s.size());
}

// Under the run's seed, as the board's tables are: references chosen to crowd one stretch of the table
// in one run are scattered in the next.
std::size_t slot_of(std::uint64_t key, std::size_t mask) {
  return static_cast<std::size_t>(mix_key(key)) & mask;
}

// The slot of REF (of key KEY): the one that holds it, or the empty one where it would go.
std::size_t find_slot(const reading_state &s, std::string_view ref, std::uint64_t key) {
  const std::size_t mask = s.references.slots.size() - 1;
  std::size_t h = slot_of(key, mask);
  for (;; h = (h + 1) & mask) {
    const reference_slot &slot = s.references.slots[h];
    if (slot.part == NO_DESIGN || (slot.key == key && slot.length == ref.size() &&
                                   (ref.size() <= 8 || s.design->parts[slot.part].reference == ref))) {
      return h;
    }
  }
}

void grow_reference_table(reading_state &s) {
  std::vector<reference_slot> old = std::move(s.references.slots);
  s.references.slots.assign(old.empty() ? 1024 : 2 * old.size(), reference_slot{});
  const std::size_t mask = s.references.slots.size() - 1;
  for (const reference_slot &slot : old) {
    if (slot.part != NO_DESIGN) {
      std::size_t h = slot_of(slot.key, mask);
      while (s.references.slots[h].part != NO_DESIGN) {
        h = (h + 1) & mask;
      }
      s.references.slots[h] = slot;
    }
  }
}

// The escaped atom T with its escapes undone only as far as a field can need: up to the character after
// the FIELD_KEPT-th one that is not a blank or a control, since no blanks or controls past that, however
// many, can change what the field keeps.
std::string unescaped_field(const sexpr_token &t) {
  std::string text;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < t.text.size() && characters <= FIELD_KEPT; ++i) {
    char c = t.text[i];
    bool escape = c == '\\' && i + 1 < t.text.size();
    if (escape) {
      char e = t.text[++i];
      // A control that an escape stands for becomes a blank in a field anyway.
      c = e == 'n' || e == 'r' || e == 't' ? ' ' : e;
    }
    auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      characters += u > 0x20 && u != 0x7F ? 1 : 0;
    } else if (u >= 0xC0) {
      // A character of several bytes is judged by its bytes as they stand in the text, escapes and all.
      characters += control_length(t.text, i) == 0 ? 1 : 0;
    }
    text += c;
  }
  return text;
}

} // namespace

std::uint32_t line_of_pin(long line) {
  return line < static_cast<long>(NO_DESIGN) ? static_cast<std::uint32_t>(line) : NO_DESIGN;
}

std::string_view kept_token_text(kicad_design &d, const sexpr_token &token) {
  if (!token.escaped) {
    return token.text;
  }
  d.store.push_back(atom_text(token));
  return d.store.back();
}

sexpr_token first_atom(reading_state &s) {
  sexpr_token t;
  sexpr_token found;
  bool is_list = false;
  while (next_list_item(s.tokens, &t, &is_list)) {
    if (is_list) {
      skip_list(s.tokens);
    } else if (found.kind != TOKEN_ATOM) {
      found = t;
    }
  }
  return found;
}

std::string_view kept_first_atom(reading_state &s) {
  return kept_token_text(*s.design, first_atom(s));
}

std::string_view kept_token_as_field(kicad_design &d, const sexpr_token &token) {
  if (!token.escaped) {
    return kept_as_field(d, token.text);
  }
  std::string whole = unescaped_field(token);
  std::string_view line = kept_as_field(d, whole);
  if (line.data() != whole.data()) {
    return line;
  }
  d.store.push_back(std::move(whole));
  return d.store.back();
}

std::string_view kept_first_atom_as_field(reading_state &s) {
  return kept_token_as_field(*s.design, first_atom(s));
}

std::uint32_t part_of_reference(reading_state &s, std::string_view reference, long line) {
  if (!reference.empty() && reference[0] == '#') {
    return NO_DESIGN;
  }
  if (2 * (s.references.used + 1) > s.references.slots.size()) {
    grow_reference_table(s);
  }
  const std::uint64_t key = reference_key(reference);
  std::size_t slot = reference.empty() ? 0 : find_slot(s, reference, key);
  if (!reference.empty() && s.references.slots[slot].part != NO_DESIGN) {
    return s.references.slots[slot].part;
  }
  auto k = static_cast<std::uint32_t>(s.design->parts.size());
  design_part p;
  p.reference = reference;
  p.line = line;
  s.design->parts.push_back(p);
  s.design->source_libraries.emplace_back();
  s.design->source_parts.emplace_back();
  if (!reference.empty()) {
    s.references.slots[slot] = reference_slot{key, k, static_cast<std::uint32_t>(reference.size())};
    ++s.references.used;
  }
  return k;
}

} // namespace sigtable::design
