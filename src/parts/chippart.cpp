// A chip's part kept only when its pins agree with it, and which of its pins share a gate.
#include "parts/chippart.h"

#include "parts/partbook.h"
#include "parts/parts.h"
#include "reader/pintype.h"

#include <algorithm>
#include <vector>

namespace sigtable::parts {

using namespace sigtable::reader;
using namespace sigtable::structure;

namespace {

// The numbers of C's pins, in order.
std::vector<std::string_view> chip_pin_numbers(const structure_file &s, const chip &c) {
  std::vector<std::string_view> numbers;
  for (const pin *q = pins_begin(s, c); q != pins_end(s, c); ++q) {
    numbers.push_back(field_view(s, q->number));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// True when every pin of C with mode I, O, B or X is a pin of P.
bool part_draws_chip(const symbol_part &p, const structure_file &s, const chip &c) {
  for (const pin *q = pins_begin(s, c); q != pins_end(s, c); ++q) {
    auto [first, last] = pins_numbered(p, field_view(s, q->number));
    if (is_gate_mode(capital(static_cast<char>(q->mode))) && first == last) {
      return false;
    }
  }
  return true;
}

// True when every pin of P that is not a no-connect is a pin of C: a symbol with more pins is another
// part that happens to begin as this one.
bool chip_has_part(const symbol_part &p, const structure_file &s, const chip &c) {
  std::vector<std::string_view> numbers = chip_pin_numbers(s, c);
  for (const part_pin &q : p.pins) {
    if ((q.type & ~TYPE_NO_CONNECT_FLAG) != TYPE_NO_CONNECT &&
        !std::binary_search(numbers.begin(), numbers.end(), std::string_view(q.number))) {
      return false;
    }
  }
  return true;
}

} // namespace

const symbol_part *part_of_chip(part_book &book, const structure_file &s, const chip &c) {
  const symbol_part *p = find_part(book, field_view(s, c.name), field_view(s, c.maker_number));
  return p != nullptr && part_draws_chip(*p, s, c) && chip_has_part(*p, s, c) ? p : nullptr;
}

bool same_unit(const symbol_part &p, std::string_view a, std::string_view b) {
  auto [afirst, alast] = pins_numbered(p, a);
  auto [bfirst, blast] = pins_numbered(p, b);
  // A pin that the part does not draw has no unit: it counts as a pin of a chip without gates would.
  if (afirst == alast || bfirst == blast || afirst->unit == 0 || bfirst->unit == 0) {
    return true;
  }
  for (const part_pin *x = afirst; x != alast; ++x) {
    for (const part_pin *y = bfirst; y != blast; ++y) {
      if (x->unit == y->unit) {
        return true;
      }
    }
  }
  return false;
}

std::uint32_t unit_of(const symbol_part &p, std::string_view number) {
  auto [first, last] = pins_numbered(p, number);
  return first == last ? 0 : first->unit;
}

} // namespace sigtable::parts
