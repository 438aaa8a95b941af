// The text of the structure file, chip by chip, from the plan: each field made one line that fits its
// capacity, with a warning where it had to be cut. Where the text goes is left to the form.
#include "design/designtext.h"

#include "design/design.h"
#include "design/designplan.h"

#include "reader/shown.h"
#include "structure/chipfile.h"

namespace sigtable::design {

using namespace sigtable::reader;
using namespace sigtable::structure;

namespace {

// The capacities of the fields the import fills: the model's.
constexpr std::size_t MAKER_MAX = CHIP_MAKER_NUMBER_ROOM;
constexpr std::size_t NAME_MAX = CHIP_NAME_ROOM;
constexpr std::size_t FUNCTION_MAX = CHIP_FUNCTION_ROOM;
constexpr std::size_t PIN_NAME_MAX = PIN_NAME_ROOM;

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0U) == 0x80;
}

// Appends TEXT to OUT as one line: each run of blanks and controls one blank, none at either end; no
// further than MOST characters.
void append_one_line(std::string &out, std::string_view text, std::size_t most) {
  bool blank = false;
  bool begun = false;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::size_t n = control_length(text, i)) {
      blank = begun;
      i += n - 1;
      continue;
    }
    if (!is_continuation_byte(text[i]) && characters + (blank ? 1 : 0) >= most) {
      break;
    }
    if (blank) {
      out += ' ';
      blank = false;
      ++characters;
    }
    characters += is_continuation_byte(text[i]) ? 0 : 1;
    out += text[i];
    begun = true;
  }
}

std::size_t character_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) {
    n += is_continuation_byte(c) ? 0 : 1;
  }
  return n;
}

// The warning shows no more of a cut text than this, and an ellipsis for the rest.
constexpr std::size_t CUT_SHOWN = 60;

std::string shown_beginning(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_continuation_byte(text[i]) && characters++ == CUT_SHOWN) {
      return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
    }
  }
  return std::string(text);
}

// Who owns a field, for the warning that it was cut: a chip, or one of its pins.
struct field_owner {
  std::string_view reference;
  std::string_view pin; // empty for the chip's own fields
};

// Appends TEXT as the line of a field of MAX bytes; a longer text is cut at the start of a character,
// with the warning OWNER: WHAT "TEXT" is cut to N characters.
void append_field(std::string &out, std::string_view text, std::size_t max, const field_owner &owner,
                  const char *what, design_notes &notes) {
  const std::size_t start = out.size();
  append_one_line(out, text, FIELD_KEPT);
  if (out.size() - start > max) {
    std::size_t cut = max;
    while (cut > 0 && is_continuation_byte(out[start + cut])) {
      --cut;
    }
    // The field ends at a character, never at the blank before one.
    while (cut > 0 && out[start + cut - 1] == ' ') {
      --cut;
    }
    std::string whole = shown_beginning(std::string_view(out).substr(start));
    out.resize(start + cut);
    std::string who(owner.reference);
    who += owner.pin.empty() ? "" : ": pin " + std::string(owner.pin);
    add_warning(notes.cut, notes.cuts, notes.limit, 0,
                who + ": " + what + " \"" + whole + "\" is cut to " +
                    std::to_string(character_count(out.substr(start))) + " characters");
  }
  out += '\n';
}

} // namespace

namespace {

void append_function(std::string &out, std::uint8_t type) {
  std::string_view words = type_words(type);
  out += words;
  if ((type & TYPE_NO_CONNECT_FLAG) != 0) {
    out += words.empty() || words == "not connected" ? "" : ", ";
    out += words == "not connected" ? "" : "not connected";
  }
  out += '\n';
}

// Pin P's connections: its net's label, then the other pins of its net, unless the label stands alone.
void append_connections(std::string &out, const kicad_design &d, std::uint32_t p) {
  const std::uint32_t net = d.pins[p].net;
  if (net != NO_DESIGN) {
    std::string_view label = label_of(d, net);
    out += label;
    bool first = label.empty();
    for (std::uint32_t j = d.net_start[net]; !d.wide[net] && j < d.net_start[net + 1]; ++j) {
      const design_pin &q = d.pins[d.net_members[j]];
      if (d.net_members[j] == p || !q.named) {
        continue;
      }
      out += first ? "" : " ";
      out += d.parts[q.part].reference;
      out += '.';
      out += q.number;
      first = false;
    }
  }
  out += '\n';
}

} // namespace

// 1 for a blank, else the length of a control character as the shown text counts it: a terminal takes
// C1 for escapes, and the others turn text around or break its line.
std::size_t control_length(std::string_view text, std::size_t i) {
  return text[i] == ' ' ? 1 : control_at(text.data(), text.size(), i);
}

std::string_view kept_as_field(kicad_design &d, std::string_view text) {
  // Most fields are short words with single blanks between them, kept as they stand.
  bool is_one_line =
      text.size() <= FIELD_KEPT && (text.empty() || (text.front() != ' ' && text.back() != ' '));
  for (std::size_t i = 0; is_one_line && i < text.size(); ++i) {
    auto u = static_cast<unsigned char>(text[i]);
    is_one_line = u > 0x20 && u < 0x7F ? true
                  : u == ' '           ? text[i + 1] != ' '
                                       : u >= 0x80 && control_length(text, i) == 0;
  }
  if (is_one_line) {
    return text;
  }
  std::string line;
  append_one_line(line, text, FIELD_KEPT);
  if (line == text) {
    return text;
  }
  d.store.push_back(std::move(line));
  return d.store.back();
}

std::size_t chip_count(const kicad_design &d) {
  return d.chips.size();
}

void write_chip_text(const kicad_design &d, std::size_t k, std::string &out, design_notes &notes) {
  const std::uint32_t place = d.chips[k];
  const design_part &c = d.parts[d.part_order[place]];
  const field_owner owner{c.reference, std::string_view()};
  out += c.reference;
  out += '\n';
  append_field(out, c.value, MAKER_MAX, owner, "the maker's number", notes);
  append_field(out, c.name, NAME_MAX, owner, "the name", notes);
  append_field(out, c.function, FUNCTION_MAX, owner, "the function", notes);
  for (std::uint32_t j = d.pin_start[place]; j < d.pin_start[place + 1]; ++j) {
    const std::uint32_t p = d.pin_order[j];
    const design_pin &q = d.pins[p];
    if (!q.named) {
      continue;
    }
    out += q.number;
    out += '\n';
    const std::string name = q.function == "~" ? std::string() : pin_name_for(q.function, d.has_library_pins);
    append_field(out, name, PIN_NAME_MAX, field_owner{c.reference, q.number}, "the name", notes);
    append_function(out, q.type);
    append_connections(out, d, p);
    out += type_mode(q.type);
    out += '\n';
  }
  out += '$';
}

} // namespace sigtable::design
