// The nets beside a wrong net on its packages, read before a verdict is given. A neighbour that reads
// the same wrong signature, or whose right signature is what the wrong net reads, points to a bridge
// where the two pins stand side by side.
#include "find/probeneighbours.h"

#include "board/board.h"
#include "board/netkeys.h"
#include "find/probe.h"
#include "find/probereading.h"
#include "find/probeverdict.h"

#include <array>
#include <string>
#include <unordered_set>

namespace sigtable::find {

using namespace sigtable::board;

namespace {

// The number of pin P when it is a plain decimal one, else 0.
std::uint32_t dip_number(const board_record &b, std::uint32_t p) {
  std::string_view text = field_view(b, b.pins[p]->number);
  std::uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || n > 9999) {
      return 0;
    }
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

} // namespace

std::array<std::uint32_t, 2> dip_neighbours(const board_record &b, std::uint32_t p) {
  std::array<std::uint32_t, 2> pins{NOWHERE_ON_BOARD, NOWHERE_ON_BOARD};
  const std::uint32_t c = b.chip_of[p];
  const std::uint32_t n = dip_number(b, p);
  if (n == 0) {
    return pins;
  }
  std::uint32_t count = 0;
  for (std::uint32_t q = b.first_pin[c]; is_pin_of_chip(b, q, c); ++q) {
    count = std::max(count, dip_number(b, q));
  }
  count += count % 2;
  const std::uint32_t half = count / 2;
  auto pin_with_number = [&](std::uint32_t k) {
    std::string number = std::to_string(k);
    return find_pin_of(b, c, number.data(), number.size());
  };
  if (n > 1 && n != half + 1) {
    pins[0] = pin_with_number(n - 1);
  }
  if (n < count && n != half) {
    pins[1] = pin_with_number(n + 1);
  }
  return pins;
}

namespace {

// True when pin R is worth reading for a bridge to the net WRONG: a pin with a signature, not cut from
// its net by the set-up, on another net than WRONG that is no supply and goes somewhere.
bool is_worth_reading_for_bridge(const search_state &s, std::uint32_t r, std::uint32_t wrong) {
  const board_record &b = *s.b;
  if (r == NOWHERE_ON_BOARD || !has_signature(b, r) || is_cut_pin(b, r)) {
    return false;
  }
  const std::uint32_t net = b.net_of[r];
  return net != wrong && !s.analysis.supply[net] &&
         (b.net_start[net + 1] - b.net_start[net] > 1 || b.net_names_leaf[net]);
}

// True when pin AT's reading is wrong and is TEXT, capitals and small letters alike.
bool reads_wrong_as(const search_state &s, std::uint32_t at, const std::string &text) {
  if (at == NOWHERE_ON_BOARD || s.progress.pin_state[at] != NET_WRONG) {
    return false;
  }
  std::string reading = reading_text(s, at);
  return same_signature(reading.data(), reading.size(), text.data(), text.size());
}

// True when pin R's own signature is TEXT, capitals and small letters alike.
bool reads_right_as(const board_record &b, std::uint32_t r, const std::string &text) {
  std::string signature = pin_signature(b, r);
  return same_signature(signature.data(), signature.size(), text.data(), text.size());
}

// True when TEXT is the signature of a power pin of B. A net that reads so is stuck at a supply or
// shorted to it, not bridged to another signal.
bool reads_as_supply(const board_record &b, const std::string &text) {
  for (std::uint32_t q = 0; q < b.pins.size(); ++q) {
    if (b.pin_modes[q] == 'P' && has_signature(b, q)) {
      std::string signature = pin_signature(b, q);
      if (same_signature(signature.data(), signature.size(), text.data(), text.size())) {
        return true;
      }
    }
  }
  return false;
}

// True when pin Q of the wrong net is on a package that the held verdict names.
bool is_on_named_package(const search_state &s, std::uint32_t q) {
  return s.b->chip_of[q] == s.progress.pending_chip ||
         (s.progress.pending_kind == VERDICT_BUS && is_bus_driver(s, q));
}

void give_pending_verdict(search_state &s) {
  const std::uint32_t output = s.progress.pending_output;
  set_verdict(s, s.progress.pending_kind, s.progress.pending_chip, s.progress.pending_pin);
  s.verdict.output_pin = output;
  s.progress.pending_kind = VERDICT_NONE;
}

} // namespace

bool read_neighbours(search_state &s) {
  const board_record &b = *s.b;
  const std::uint32_t net = b.net_of[s.progress.pending_pin];
  const std::uint32_t at = reading_pin(s, s.progress.pending_pin);
  if (at == NOWHERE_ON_BOARD || s.progress.pin_state[at] != NET_WRONG) {
    give_pending_verdict(s);
    return false;
  }
  const std::string wrong = reading_text(s, at);
  if (reads_as_supply(b, wrong)) {
    give_pending_verdict(s);
    return false;
  }
  const std::uint64_t expected = b.pin_signatures[at];
  std::unordered_set<std::uint32_t> nets;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint32_t k = b.net_start[net]; k < b.net_start[net + 1]; ++k) {
      const std::uint32_t q = b.net_pins[k];
      if (is_cut_pin(b, q) || is_on_named_package(s, q) != (pass == 0)) {
        continue;
      }
      for (std::uint32_t r : dip_neighbours(b, q)) {
        // A neighbour expected to read as the wrong net does carries the same signal: bridged, both
        // would still read right.
        if (!is_worth_reading_for_bridge(s, r, net) || b.pin_signatures[r] == expected ||
            !nets.insert(b.net_of[r]).second) {
          continue;
        }
        const unsigned char state = state_at(s, r);
        if (state == NET_UNREAD) {
          ask(s, r);
          return true;
        }
        // The wrong net reads what its neighbour should: the neighbour's driver wins the bridge.
        if ((state == NET_WRONG && reads_wrong_as(s, reading_pin(s, r), wrong)) ||
            (state == NET_RIGHT && reads_right_as(b, r, wrong))) {
          s.progress.pending_kind = VERDICT_NONE;
          set_verdict(s, VERDICT_BRIDGE, b.chip_of[q], q);
          s.verdict.bridge_pin = r;
          return false;
        }
      }
    }
  }
  give_pending_verdict(s);
  return false;
}

} // namespace sigtable::find
