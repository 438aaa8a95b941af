// The findings of a pin against its chip's part, in the words of the other findings.
#include "check/partfindings.h"

#include "reader/pintype.h"

namespace {

// The modes that a type of the part is compared with: passive, unspecified and free pins, and any
// type of a newer KiCad, give none.
bool iscomparedmode(char mode) {
  return mode == 'I' || mode == 'O' || mode == 'B' || mode == 'P' || mode == 'N';
}

// TYPE in words with its article: "an output", "a power input".
std::string typephrase(std::uint8_t type) {
  switch (type & ~TYPE_NOCONNECTED) {
  case TYPE_INPUT:
    return "an input";
  case TYPE_OUTPUT:
    return "an output";
  case TYPE_BIDIRECTIONAL:
    return "a bidirectional pin";
  case TYPE_TRISTATE:
    return "a tri-state output";
  case TYPE_OPENCOLLECTOR:
    return "an open-collector output";
  case TYPE_OPENEMITTER:
    return "an open-emitter output";
  case TYPE_POWEROUT:
    return "a power output";
  default:
    return "a power input";
  }
}

} // namespace

void partfindings(const board &b, std::uint32_t index, const part &p, std::vector<std::string> &out) {
  const pin &q = *b.pins[index];
  const int mode = b.pinmodes[index];
  std::string_view number = fieldview(b, q.pnum);
  std::string label =
      std::string(fieldview(b, b.chips[b.chipof[index]]->cnumsys)) + "." + std::string(number);
  const std::string where = "the " + p.name + " in KiCad's library";
  auto [first, last] = pinsnumbered(p, number);
  // A chip is given a part only when each of its pins but those of mode N is the part's.
  if (first == last) {
    return;
  }
  // A pin left unconnected, or cut from its net by the set-up, is of any type on the board; a tri-state
  // output that shares a bus with others drives it as one of them.
  const char expected = typemode(first->type);
  const bool onbus = mode == 'B' && (first->type & ~TYPE_NOCONNECTED) == TYPE_TRISTATE;
  if (mode == 'N' || !iscomparedmode(static_cast<char>(mode)) || !iscomparedmode(expected) ||
      expected == mode || onbus) {
    return;
  }
  std::string name(fieldview(b, q.pname));
  // A library's name is shown as the import writes it, its overbar as /.
  name = name.empty() && first->name != "~" ? pin_name_for(first->name, false) : name;
  std::string named = name.empty() ? "" : " (" + name + ")";
  std::string is = (first->type & ~TYPE_NOCONNECTED) == TYPE_NOCONNECT
                       ? "is not connected" + named + " in "
                       : "is " + typephrase(first->type) + named + " of ";
  out.push_back(label + " " + is + where + ", but its mode is " + static_cast<char>(mode));
}
