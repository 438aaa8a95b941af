// The signatures and X pins of an older structure file carried into a new draft of the same board, pin
// by pin where the pin stands on the same net as before.
#include "learn/keep.h"

#include "board/board.h"
#include "board/netitems.h"
#include "board/netkeys.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sigtable::learn {

using namespace sigtable::board;
using namespace sigtable::structure;

namespace {

// The nets of a board as their members name them, each worked out once when first asked for.
struct net_names {
  const board_record *b;
  // Of each net, its members' names in order, one a line; empty until asked for.
  std::vector<std::string> keys;
  std::vector<std::size_t> sizes; // of each net, how many members it has
};

net_names start_names(const board_record &b) {
  return net_names{&b, std::vector<std::string>(net_count(b)), std::vector<std::size_t>(net_count(b), 0)};
}

std::string pin_name(const board_record &b, std::uint32_t p) {
  const chip *c = b.chips[b.chip_of[p]];
  return std::string(field_view(b, c->system_number)) + "." + std::string(field_view(b, b.pins[p]->number));
}

// The members of NET: its pins by system number and pin number, and the points outside the chips that
// they name, in order and each once. Labels are left out: a label is no member, and the draft may name
// the net anew.
const std::string &net_key(net_names &n, std::uint32_t net) {
  std::string &key = n.keys[net];
  if (!key.empty()) {
    return key;
  }
  const board_record &b = *n.b;
  std::vector<std::string> members;
  std::vector<connection_item> items;
  for (std::uint32_t j = b.net_start[net]; j < b.net_start[net + 1]; ++j) {
    const std::uint32_t p = b.net_pins[j];
    members.push_back(pin_name(b, p));
    read_items(b, p, items);
    for (const connection_item &item : items) {
      if (item.kind == ITEM_POINT) {
        members.emplace_back(item.text, item.length);
      }
    }
  }
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  n.sizes[net] = members.size();
  for (const std::string &m : members) {
    key += m;
    key += '\n';
  }
  return key;
}

// The pin of OLDER that is pin P of DRAFT by its system number and number; NOWHERE_ON_BOARD for none.
std::uint32_t older_pin(const board_record &older, const board_record &draft, std::uint32_t p) {
  std::string_view system_number_text = field_view(draft, draft.chips[draft.chip_of[p]]->system_number);
  std::string_view number = field_view(draft, draft.pins[p]->number);
  std::uint32_t c = find_chip(older, system_number_text.data(), system_number_text.size());
  return c == NOWHERE_ON_BOARD ? NOWHERE_ON_BOARD : find_pin_of(older, c, number.data(), number.size());
}

// True when pin Q of OLDER holds what a draft would lose: a signature, or the jig's mode X.
bool holds_learned(const board_record &older, std::uint32_t q) {
  return has_signature(older, q) || is_cut_pin(older, q);
}

// True when pin Q of OLDER and pin P of DRAFT are on nets of one label.
bool same_label(const board_record &older, std::uint32_t q, const board_record &draft, std::uint32_t p) {
  std::string label = net_label_of(draft, p);
  return !label.empty() && label == net_label_of(older, q);
}

// What pin P of the draft is given, written over the bytes FROM up to TO of its mode's line.
struct kept_pin {
  std::size_t from, to;
  bool cut;
  std::string_view signature;
};

} // namespace

std::string keep_learned(const board_record &older, const board_record &draft, byte_view draft_bytes,
                         kept_count *count) {
  *count = kept_count{};
  net_names older_nets = start_names(older);
  net_names draft_nets = start_names(draft);
  const signature_places places = find_places(draft, draft_bytes);
  std::vector<bool> matched(older.pins.size(), false);
  std::vector<kept_pin> kept;
  for (std::uint32_t p = 0; p < draft.pins.size(); ++p) {
    const std::uint32_t q = older_pin(older, draft, p);
    if (q == NOWHERE_ON_BOARD) {
      continue;
    }
    matched[q] = true;
    const std::string &key = net_key(draft_nets, draft.net_of[p]);
    if (key != net_key(older_nets, older.net_of[q])) {
      count->changed += holds_learned(older, q) ? 1 : 0;
      continue;
    }
    // A pin alone on its net tells the board only by the net's label.
    count->in_common =
        count->in_common || draft_nets.sizes[draft.net_of[p]] > 1 || same_label(older, q, draft, p);
    const signature_place at = place_of(draft_bytes, places, p);
    if (!holds_learned(older, q) || !at.has_mode) {
      continue;
    }
    kept.push_back({at.from, at.to, is_cut_pin(older, q), field_view(older, older.pins[q]->signature)});
    count->signatures += has_signature(older, q) ? 1 : 0;
    count->cut_pins += is_cut_pin(older, q) ? 1 : 0;
  }
  for (std::uint32_t q = 0; q < older.pins.size(); ++q) {
    count->gone += !matched[q] && holds_learned(older, q) ? 1 : 0;
  }
  std::string out;
  out.reserve(draft_bytes.size + kept.size() * SIGNATURE_LENGTH);
  std::size_t done = 0;
  for (const kept_pin &k : kept) {
    // The mode character stands just before FROM.
    out.append(draft_bytes.data + done, k.from - 1 - done);
    out += k.cut ? 'X' : draft_bytes.data[k.from - 1];
    out += k.signature;
    done = k.to;
  }
  out.append(draft_bytes.data + done, draft_bytes.size - done);
  return out;
}

} // namespace sigtable::learn
