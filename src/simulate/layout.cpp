// The simulation's wiring: the board's nets, each cut pin a net of its own, bridged nets joined, and
// the names that a set-up may give a net.
#include "simulate/layout.h"
#include "board/board.h"
#include "board/netitems.h"
#include "board/netkeys.h"

#include <numeric>

namespace sigtable::simulate {

using namespace sigtable::board;

namespace {

// The net that holds net N once bridges are joined.
std::uint32_t root_of(std::vector<std::uint32_t> &parent, std::uint32_t n) {
  // Each step points N at its grandparent, so a chain of joined nets gets shorter as it is walked.
  // A net that was never joined is its own parent and comes back at once.
  while (parent[n] != n) {
    parent[n] = parent[parent[n]];
    n = parent[n];
  }
  return n;
}

// Every label and outside point that the pins' items name, with the net of the board they stand for.
void name_nets(simulation_layout &layout) {
  const board_record &b = *layout.b;
  std::vector<connection_item> items;
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    read_items(b, p, items);
    for (const connection_item &item : items) {
      if (item.kind == ITEM_LABEL || item.kind == ITEM_POINT) {
        // emplace keeps the first entry, so a name given at several pins stands for the net of the
        // lowest pin index. It is the board's own net, before any cut or bridge; lay_out moves it
        // to the joined net later.
        layout.named.emplace(std::string(item.text, item.length), b.net_of[p]);
      }
    }
  }
}

} // namespace

bool parse_fault(const board_record &b, std::string_view text, planted_fault *fault, std::string *why) {
  std::size_t mark = text.find_first_of("=+");
  if (mark == std::string_view::npos) {
    *why = "a fault is PIN=low, PIN=high, PIN=open or PIN+PIN";
    return false;
  }
  std::string_view first = text.substr(0, mark);
  std::string_view rest = text.substr(mark + 1);
  // The pin is stored before the rest of the text is checked, so after a false return *fault may
  // be half filled.
  fault->pin = find_pin(b, first.data(), first.size());
  if (fault->pin == NOWHERE_ON_BOARD) {
    *why = "no pin " + std::string(first) + " on the board";
    return false;
  }
  if (text[mark] == '+') {
    fault->kind = FAULT_BRIDGE;
    fault->other = find_pin(b, rest.data(), rest.size());
    if (fault->other == NOWHERE_ON_BOARD) {
      *why = "no pin " + std::string(rest) + " on the board";
      return false;
    }
    return true;
  }
  if (rest == "low" || rest == "high" || rest == "open") {
    fault->kind = rest == "low" ? FAULT_LOW : rest == "high" ? FAULT_HIGH : FAULT_OPEN;
    return true;
  }
  *why = "a pin's fault is low, high or open, not '" + std::string(rest) + "'";
  return false;
}

// The order of the steps matters: cuts hand out new nets, bridges then join nets by number, and
// stuck levels and names come last so that they land on the joined net. The layout keeps a pointer
// to B, so the board must outlive it.
simulation_layout lay_out(const board_record &b, const model_library &library,
                          const std::vector<planted_fault> &faults) {
  simulation_layout layout;
  layout.b = &b;
  std::uint32_t pins = static_cast<std::uint32_t>(b.pins.size());
  std::uint32_t nets = static_cast<std::uint32_t>(net_count(b));
  layout.cut.assign(pins, false);
  for (std::uint32_t p = 0; p < pins; ++p) {
    layout.cut[p] = is_cut_pin(b, p);
  }
  for (const planted_fault &f : faults) {
    if (f.kind == FAULT_OPEN) {
      layout.cut[f.pin] = true;
    }
  }
  layout.pin_net.resize(pins);
  std::uint32_t count = nets;
  for (std::uint32_t p = 0; p < pins; ++p) {
    // Cut pins are numbered after the board's nets: with 10 nets and pins 2 and 5 cut, they get
    // nets 10 and 11, and count ends at 12.
    layout.pin_net[p] = layout.cut[p] ? count++ : b.net_of[p];
  }
  std::vector<std::uint32_t> parent(count);
  std::iota(parent.begin(), parent.end(), 0U);
  layout.wired_and.assign(count, false);
  for (const planted_fault &f : faults) {
    if (f.kind == FAULT_BRIDGE) {
      std::uint32_t a = root_of(parent, layout.pin_net[f.pin]);
      std::uint32_t c = root_of(parent, layout.pin_net[f.other]);
      // Pins that already share a net need no bridge. Otherwise the surviving root takes the mark,
      // and when a later bridge puts that root under another, the new root is marked in its turn.
      if (a != c) {
        parent[c] = a;
        layout.wired_and[a] = true;
      }
    }
  }
  for (std::uint32_t p = 0; p < pins; ++p) {
    layout.pin_net[p] = root_of(parent, layout.pin_net[p]);
  }
  // Nets that were joined into another keep their numbers, so the lists by net have entries that
  // no pin uses.
  layout.net_count = count;
  layout.stuck.assign(count, NOT_FORCED);
  for (const planted_fault &f : faults) {
    if (f.kind == FAULT_LOW || f.kind == FAULT_HIGH) {
      // pin_net holds roots by now, so the level holds for the whole bridged net. Of two such
      // faults on one net, the later in the list wins.
      layout.stuck[layout.pin_net[f.pin]] = f.kind == FAULT_LOW ? LEVEL_LOW : LEVEL_HIGH;
    }
  }
  name_nets(layout);
  for (auto &entry : layout.named) {
    entry.second = root_of(parent, entry.second);
  }
  layout.chip_model.resize(b.chips.size());
  layout.chip_floats_high.resize(b.chips.size());
  for (std::size_t c = 0; c < b.chips.size(); ++c) {
    std::string_view maker = field_view(b, b.chips[c]->maker_number);
    std::string_view name = field_view(b, b.chips[c]->name);
    layout.chip_model[c] = find_model(library, maker, name);
    layout.chip_floats_high[c] = floats_high(maker, name);
  }
  return layout;
}

std::uint32_t named_net(const simulation_layout &layout, std::string_view text) {
  // Pins are tried first, so a label spelt like a pin of the board is not found here.
  std::uint32_t p = find_pin(*layout.b, text.data(), text.size());
  if (p != NOWHERE_ON_BOARD) {
    return layout.pin_net[p];
  }
  auto found = layout.named.find(std::string(text));
  return found == layout.named.end() ? NOWHERE_ON_BOARD : found->second;
}

std::string pin_text(const board_record &b, std::uint32_t p) {
  return std::string(field_view(b, b.chips[b.chip_of[p]]->system_number)) + "." +
         std::string(field_view(b, b.pins[p]->number));
}

} // namespace sigtable::simulate
