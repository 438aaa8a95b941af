// Lays a chip out: whether its pins prove a package, where each pin stands, and how a long list is
// parted. Drawing it is left to sheetdraw.
#include "sheet/sheetlayout.h"

#include <algorithm>
#include <cstring>

int readpinnumber(const structure &file, const pin *q) {
  const std::string_view number = fieldtext(file, q->pnum);
  const char *s = number.data();
  std::size_t len = number.size();
  int n = 0;
  for (std::size_t i = 0; i < len; ++i) {
    if (s[i] < '0' || s[i] > '9') {
      return 0;
    }
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

drawform chooseform(const structure &s, const chip &c) {
  if (c.pincount == 0) {
    return DRAW_NOPINS;
  }
  std::array<bool, DIP_MAXPINS + 1> seen{};
  int largest = 0;
  for (const pin *q = pinsbegin(s, c); q != pinsend(s, c); ++q) {
    int n = readpinnumber(s, q);
    if (n == 0 || n > DIP_MAXPINS || seen[n]) {
      return DRAW_LIST;
    }
    seen[n] = true;
    largest = std::max(largest, n);
  }
  // An odd last pin proves no package size: the pins past it could stand on either side.
  return largest % 2 == 0 ? DRAW_DIP : DRAW_LIST;
}

int countdippins(const structure &s, const chip &c) {
  int largest = 0;
  for (const pin *q = pinsbegin(s, c); q != pinsend(s, c); ++q) {
    largest = std::max(largest, readpinnumber(s, q));
  }
  return largest;
}

void sortdippins(const structure &s, const chip &c, dippins &bynumber) {
  bynumber.fill(nullptr);
  for (const pin *q = pinsbegin(s, c); q != pinsend(s, c); ++q) {
    int n = readpinnumber(s, q);
    if (n > 0 && n <= DIP_MAXPINS) {
      bynumber[n] = q;
    }
  }
}

int sizeparts(int count) {
  if (count <= LIST_MAXROWS) {
    return count;
  }
  int parts = (count + LIST_MAXROWS - 1) / LIST_MAXROWS;
  return (count + parts - 1) / parts;
}

pinspot placedippin(int number, int count) {
  if (number <= count / 2) {
    return {SIDE_LEFT, number};
  }
  return {SIDE_RIGHT, count + 1 - number};
}
