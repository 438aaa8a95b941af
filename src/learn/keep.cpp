// The signatures and X pins of an older structure file carried into a new draft of the same board, pin
// by pin where the pin stands on the same net as before.
#include "learn/keep.h"

#include "board/nets.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// The nets of a board as their members name them, each worked out once when first asked for.
struct net_names {
  const board *b;
  std::vector<std::string> keys;  // of each net its members' names in order, one a line; empty: not yet
  std::vector<std::size_t> sizes; // of each net how many members it has
};

net_names start_names(const board &b) {
  return net_names{&b, std::vector<std::string>(netcount(b)), std::vector<std::size_t>(netcount(b), 0)};
}

std::string pin_name(const board &b, std::uint32_t p) {
  const chip *c = b.chips[b.chipof[p]];
  return std::string(fieldview(c->cnumsys)) + "." + std::string(fieldview(b.pins[p]->pnum));
}

// The members of NET: its pins by system number and pin number, and the points outside the chips that
// they name, in order and each once. Labels are left out: a label is no member, and the draft may name
// the net anew.
const std::string &net_key(net_names &n, std::uint32_t net) {
  std::string &key = n.keys[net];
  if (!key.empty()) {
    return key;
  }
  const board &b = *n.b;
  std::vector<std::string> members;
  std::vector<connitem> items;
  for (std::uint32_t j = b.netstart[net]; j < b.netstart[net + 1]; ++j) {
    const std::uint32_t p = b.netpins[j];
    members.push_back(pin_name(b, p));
    readitems(b, p, items);
    for (const connitem &item : items) {
      if (item.kind == ITEM_POINT) {
        members.emplace_back(item.text, item.len);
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
std::uint32_t older_pin(const board &older, const board &draft, std::uint32_t p) {
  std::string_view sys = fieldview(draft.chips[draft.chipof[p]]->cnumsys);
  std::string_view number = fieldview(draft.pins[p]->pnum);
  std::uint32_t c = findchip(older, sys.data(), sys.size());
  return c == NOWHERE_ON_BOARD ? NOWHERE_ON_BOARD : findpinof(older, c, number.data(), number.size());
}

// True when pin Q of OLDER holds what a draft would lose: a signature, or the jig's mode X.
bool holds_learned(const board &older, std::uint32_t q) {
  return issigned(older, q) || iscutpin(older, q);
}

// True when pin Q of OLDER and pin P of DRAFT are on nets of one label.
bool same_label(const board &older, std::uint32_t q, const board &draft, std::uint32_t p) {
  std::string label = netlabelof(draft, p);
  return !label.empty() && label == netlabelof(older, q);
}

// What pin P of the draft is given, written over the bytes FROM up to TO of its mode's line.
struct kept_pin {
  std::size_t from, to;
  bool cut;
  std::string_view signature;
};

} // namespace

std::string keep_learned(const board &older, const board &draft, byteview draft_bytes, kept_count *count) {
  *count = kept_count{};
  net_names older_nets = start_names(older);
  net_names draft_nets = start_names(draft);
  const sigplaces places = findplaces(draft, draft_bytes);
  std::vector<bool> matched(older.pins.size(), false);
  std::vector<kept_pin> kept;
  for (std::uint32_t p = 0; p < draft.pins.size(); ++p) {
    const std::uint32_t q = older_pin(older, draft, p);
    if (q == NOWHERE_ON_BOARD) {
      continue;
    }
    matched[q] = true;
    const std::string &key = net_key(draft_nets, draft.netof[p]);
    if (key != net_key(older_nets, older.netof[q])) {
      count->changed += holds_learned(older, q) ? 1 : 0;
      continue;
    }
    // A pin alone on its net tells the board only by the net's label.
    count->in_common =
        count->in_common || draft_nets.sizes[draft.netof[p]] > 1 || same_label(older, q, draft, p);
    const sigplace at = placeof(draft_bytes, places, p);
    if (!holds_learned(older, q) || !at.hasmode) {
      continue;
    }
    kept.push_back({at.from, at.to, iscutpin(older, q), fieldview(older.pins[q]->psig)});
    count->signatures += issigned(older, q) ? 1 : 0;
    count->cut_pins += iscutpin(older, q) ? 1 : 0;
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
