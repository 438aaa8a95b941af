// A chip's part kept only when its pins agree with it, and which of its pins share a gate.
#include "parts/parts.h"

const part *chippart(partbook &book, const structure &s, const chip &c) {
  const part *p = findpart(book, fieldview(s, c.cname), fieldview(s, c.cnummfg));
  for (const pin *q = pinsbegin(s, c); p != nullptr && q != pinsend(s, c); ++q) {
    auto [first, last] = pinsnumbered(*p, fieldview(s, q->pnum));
    if (isgatemode(capital(static_cast<char>(q->pmode))) && first == last) {
      return nullptr;
    }
  }
  return p;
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
