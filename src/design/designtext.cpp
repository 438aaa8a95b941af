// The text of the structure file, chip by chip, from the plan: each field made one line that fits its
// capacity, and told where it had to be cut. Where the text goes is left to the form.
#include "design/design.h"

#include "reader/shown.h"

namespace {

// The capacities of the fields the import fills, as the reader has them.
constexpr std::size_t MAKER_MAX = 14;
constexpr std::size_t NAME_MAX = 34;
constexpr std::size_t FUNCTION_MAX = 99;
constexpr std::size_t PIN_NAME_MAX = 34;

bool isfollowing(char c) {
  return (static_cast<unsigned char>(c) & 0xC0U) == 0x80;
}

// Appends TEXT to OUT as one line: each run of blanks and controls one blank, none at either end; no
// further than MOST characters.
void appendoneline(std::string &out, std::string_view text, std::size_t most) {
  bool blank = false;
  bool begun = false;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::size_t n = controllength(text, i)) {
      blank = begun;
      i += n - 1;
      continue;
    }
    if (!isfollowing(text[i]) && chars + (blank ? 1 : 0) >= most) {
      break;
    }
    if (blank) {
      out += ' ';
      blank = false;
      ++chars;
    }
    chars += isfollowing(text[i]) ? 0 : 1;
    out += text[i];
    begun = true;
  }
}

std::size_t charcount(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) {
    n += isfollowing(c) ? 0 : 1;
  }
  return n;
}

// The warning shows no more of a cut text than this, and an ellipsis for the rest.
constexpr std::size_t CUT_SHOWN = 60;

std::string shownpart(std::string_view text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isfollowing(text[i]) && chars++ == CUT_SHOWN) {
      return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
    }
  }
  return std::string(text);
}

// Who owns a field, for the warning that it was cut: a chip, or one of its pins.
struct fieldowner {
  std::string_view ref;
  std::string_view pin; // empty for the chip's own fields
};

// Appends TEXT as a line of a field of MAX bytes, cut at a character's start where it is longer and told
// as OWNER: WHAT "TEXT" is cut to N characters.
void appendfield(std::string &out, std::string_view text, std::size_t max, const fieldowner &owner,
                 const char *what, designnotes &notes) {
  const std::size_t start = out.size();
  appendoneline(out, text, FIELD_KEPT);
  if (out.size() - start > max) {
    std::size_t cut = max;
    while (cut > 0 && isfollowing(out[start + cut])) {
      --cut;
    }
    // The field ends at a character, never at the blank before one.
    while (cut > 0 && out[start + cut - 1] == ' ') {
      --cut;
    }
    std::string whole = shownpart(std::string_view(out).substr(start));
    out.resize(start + cut);
    std::string who(owner.ref);
    who += owner.pin.empty() ? "" : ": pin " + std::string(owner.pin);
    addwarning(notes.cut, notes.cuts, notes.limit, 0,
               who + ": " + what + " \"" + whole + "\" is cut to " +
                   std::to_string(charcount(out.substr(start))) + " characters");
  }
  out += '\n';
}

} // namespace

const char *typewords(std::uint8_t type) {
  switch (type & ~TYPE_NOCONNECTED) {
  case TYPE_INPUT:
    return "input";
  case TYPE_OUTPUT:
    return "output";
  case TYPE_BIDIRECTIONAL:
    return "bidirectional";
  case TYPE_TRISTATE:
    return "tri-state";
  case TYPE_PASSIVE:
    return "passive";
  case TYPE_FREE:
    return "free";
  case TYPE_UNSPECIFIED:
    return "unspecified";
  case TYPE_POWERIN:
    return "power input";
  case TYPE_POWEROUT:
    return "power output";
  case TYPE_OPENCOLLECTOR:
    return "open collector";
  case TYPE_OPENEMITTER:
    return "open emitter";
  case TYPE_NOCONNECT:
    return "not connected";
  default:
    return "";
  }
}

char typemode(std::uint8_t type) {
  if ((type & TYPE_NOCONNECTED) != 0) {
    return 'N';
  }
  switch (type) {
  case TYPE_INPUT:
    return 'I';
  case TYPE_OUTPUT:
  case TYPE_TRISTATE:
  case TYPE_OPENCOLLECTOR:
  case TYPE_OPENEMITTER:
    return 'O';
  case TYPE_BIDIRECTIONAL:
    return 'B';
  case TYPE_POWERIN:
  case TYPE_POWEROUT:
    return 'P';
  case TYPE_NOCONNECT:
    return 'N';
  default:
    return '-';
  }
}

namespace {

void appendfunction(std::string &out, std::uint8_t type) {
  std::string_view words = typewords(type);
  out += words;
  if ((type & TYPE_NOCONNECTED) != 0) {
    out += words.empty() || words == "not connected" ? "" : ", ";
    out += words == "not connected" ? "" : "not connected";
  }
  out += '\n';
}

// Pin P's connections: its net's label, then the other pins of its net, unless the label stands alone.
void appendconnections(std::string &out, const design &d, std::uint32_t p) {
  const std::uint32_t net = d.pins[p].net;
  if (net != NO_DESIGN) {
    std::string_view label = labelof(d, net);
    out += label;
    bool first = label.empty();
    for (std::uint32_t j = d.netstart[net]; !d.wide[net] && j < d.netstart[net + 1]; ++j) {
      const designpin &q = d.pins[d.netmembers[j]];
      if (d.netmembers[j] == p || !q.named) {
        continue;
      }
      out += first ? "" : " ";
      out += d.parts[q.part].ref;
      out += '.';
      out += q.number;
      first = false;
    }
  }
  out += '\n';
}

} // namespace

std::string pin_name_for(std::string_view name, bool oldbars) {
  std::string shown;
  int overbars = 0;
  bool barred = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '~' && i + 1 < name.size() && name[i + 1] == '{') {
      shown += '/';
      ++overbars;
      ++i;
    } else if (c == '}' && overbars > 0) {
      --overbars;
    } else if (c == '~' && oldbars) {
      barred = !barred;
      shown += barred ? "/" : "";
    } else {
      shown += c;
    }
  }
  return shown;
}

// 1 for a blank, else the length of a control as every form tells one. A terminal takes C1 for
// escapes, and the others turn text around or break its line.
std::size_t controllength(std::string_view text, std::size_t i) {
  return text[i] == ' ' ? 1 : controlat(text.data(), text.size(), i);
}

std::string_view keptfield(design &d, std::string_view text) {
  // Most fields are short words with single blanks between them, kept as they stand.
  bool oneline = text.size() <= FIELD_KEPT && (text.empty() || (text.front() != ' ' && text.back() != ' '));
  for (std::size_t i = 0; oneline && i < text.size(); ++i) {
    auto u = static_cast<unsigned char>(text[i]);
    oneline = u > 0x20 && u < 0x7F ? true
              : u == ' '           ? text[i + 1] != ' '
                                   : u >= 0x80 && controllength(text, i) == 0;
  }
  if (oneline) {
    return text;
  }
  std::string line;
  appendoneline(line, text, FIELD_KEPT);
  if (line == text) {
    return text;
  }
  d.store.push_back(std::move(line));
  return d.store.back();
}

std::size_t chipcount(const design &d) {
  return d.chips.size();
}

void writechiptext(const design &d, std::size_t k, std::string &out, designnotes &notes) {
  const std::uint32_t place = d.chips[k];
  const designpart &c = d.parts[d.partorder[place]];
  const fieldowner owner{c.ref, std::string_view()};
  out += c.ref;
  out += '\n';
  appendfield(out, c.value, MAKER_MAX, owner, "the maker's number", notes);
  appendfield(out, c.name, NAME_MAX, owner, "the name", notes);
  appendfield(out, c.function, FUNCTION_MAX, owner, "the function", notes);
  for (std::uint32_t j = d.pinstart[place]; j < d.pinstart[place + 1]; ++j) {
    const std::uint32_t p = d.pinorder[j];
    const designpin &q = d.pins[p];
    if (!q.named) {
      continue;
    }
    out += q.number;
    out += '\n';
    const std::string name = q.function == "~" ? std::string() : pin_name_for(q.function, d.libpins);
    appendfield(out, name, PIN_NAME_MAX, fieldowner{c.ref, q.number}, "the name", notes);
    appendfunction(out, q.type);
    appendconnections(out, d, p);
    out += typemode(q.type);
    out += '\n';
  }
  out += '$';
}
