// A chip's part kept only when its pins agree with it, and which of its pins share a gate.
#include "design/design.h"
#include "parts/parts.h"

#include <algorithm>
#include <vector>

namespace {

// The numbers of C's pins, in order.
std::vector<std::string_view> chipnumbers(const chip &c) {
  std::vector<std::string_view> numbers;
  for (const pin *q = c.firstpin; q != nullptr; q = q->nextpin) {
    numbers.push_back(fieldview(q->pnum));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// True when every pin of C with mode I, O, B or X is a pin of P.
bool partdrawschip(const part &p, const chip &c) {
  for (const pin *q = c.firstpin; q != nullptr; q = q->nextpin) {
    auto [first, last] = pinsnumbered(p, fieldview(q->pnum));
    if (isgatemode(capital(static_cast<char>(q->pmode))) && first == last) {
      return false;
    }
  }
  return true;
}

// True when every pin of P that is not a no-connect is a pin of C: a symbol with more pins is another
// part that happens to begin as this one.
bool chiphaspart(const part &p, const chip &c) {
  std::vector<std::string_view> numbers = chipnumbers(c);
  for (const partpin &q : p.pins) {
    if ((q.type & ~TYPE_NOCONNECTED) != TYPE_NOCONNECT &&
        !std::binary_search(numbers.begin(), numbers.end(), std::string_view(q.number))) {
      return false;
    }
  }
  return true;
}

} // namespace

const part *chippart(partbook &book, const chip &c) {
  const part *p = findpart(book, fieldview(c.cname), fieldview(c.cnummfg));
  return p != nullptr && partdrawschip(*p, c) && chiphaspart(*p, c) ? p : nullptr;
}

bool sameunit(const part &p, std::string_view a, std::string_view b) {
  auto [afirst, alast] = pinsnumbered(p, a);
  auto [bfirst, blast] = pinsnumbered(p, b);
  // A pin the part does not draw is told nothing of: it counts as a whole chip's would.
  if (afirst == alast || bfirst == blast || afirst->unit == 0 || bfirst->unit == 0) {
    return true;
  }
  for (const partpin *x = afirst; x != alast; ++x) {
    for (const partpin *y = bfirst; y != blast; ++y) {
      if (x->unit == y->unit) {
        return true;
      }
    }
  }
  return false;
}

std::uint32_t unitof(const part &p, std::string_view number) {
  auto [first, last] = pinsnumbered(p, number);
  return first == last ? 0 : first->unit;
}
