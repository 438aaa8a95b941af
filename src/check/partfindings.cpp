// The findings of a pin against its chip's part, in the words of the other findings.
#include "check/partfindings.h"

#include "parts/partbook.h"
#include "reader/pintype.h"

namespace sigtable::check {

using namespace sigtable::reader;
using namespace sigtable::structure;
using namespace sigtable::board;
using namespace sigtable::parts;

namespace {

// The modes that a type of the part is compared with: passive, unspecified and free pins, and any
// type of a newer KiCad, give none.
bool is_compared_mode(char mode) {
  return mode == 'I' || mode == 'O' || mode == 'B' || mode == 'P' || mode == 'N';
}

// TYPE in words with its article: "an output", "a power input".
std::string type_phrase(std::uint8_t type) {
  switch (type & ~TYPE_NO_CONNECT_FLAG) {
  case TYPE_INPUT:
    return "an input";
  case TYPE_OUTPUT:
    return "an output";
  case TYPE_BIDIRECTIONAL:
    return "a bidirectional pin";
  case TYPE_TRI_STATE:
    return "a tri-state output";
  case TYPE_OPEN_COLLECTOR:
    return "an open-collector output";
  case TYPE_OPEN_EMITTER:
    return "an open-emitter output";
  case TYPE_POWER_OUT:
    return "a power output";
  default:
    return "a power input";
  }
}

} // namespace

void part_findings(const board_record &b, std::uint32_t index, const symbol_part &p,
                   std::vector<std::string> &out) {
  const pin &q = *b.pins[index];
  const int mode = b.pin_modes[index];
  std::string_view number = field_view(b, q.number);
  std::string label =
      std::string(field_view(b, b.chips[b.chip_of[index]]->system_number)) + "." + std::string(number);
  const std::string where = "the " + p.name + " in KiCad's library";
  auto [first, last] = pins_numbered(p, number);
  // A chip is given a part only when each of its pins but those of mode N is the part's.
  if (first == last) {
    return;
  }
  // A pin left unconnected, or cut from its net by the set-up, is of any type on the board; a tri-state
  // output that shares a bus with others drives it as one of them.
  const char expected = type_mode(first->type);
  const bool on_bus = mode == 'B' && (first->type & ~TYPE_NO_CONNECT_FLAG) == TYPE_TRI_STATE;
  if (mode == 'N' || !is_compared_mode(static_cast<char>(mode)) || !is_compared_mode(expected) ||
      expected == mode || on_bus) {
    return;
  }
  std::string name(field_view(b, q.name));
  // A library's name is shown as the import writes it, its overbar as /.
  name = name.empty() && first->name != "~" ? pin_name_for(first->name, false) : name;
  std::string named = name.empty() ? "" : " (" + name + ")";
  std::string is = (first->type & ~TYPE_NO_CONNECT_FLAG) == TYPE_NO_CONNECT
                       ? "is not connected" + named + " in "
                       : "is " + type_phrase(first->type) + named + " of ";
  out.push_back(label + " " + is + where + ", but its mode is " + static_cast<char>(mode));
}

} // namespace sigtable::check
