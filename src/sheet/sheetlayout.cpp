// Lays a chip out: whether its pins prove a package, where each pin stands, and how a long list is
// parted. Drawing it is left to sheetdraw.
#include "sheet/sheetlayout.h"

#include <algorithm>
#include <cstring>

int readpinnumber(const pin *q) {
  const char *s = q->pnum.data();
  std::size_t len = fieldlength(q->pnum);
  int n = 0;
  for (std::size_t i = 0; i < len; ++i) {
    if (s[i] < '0' || s[i] > '9') {
      return 0;
    }
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

drawform chooseform(const pin *first) {
  if (first == nullptr) {
    return DRAW_NOPINS;
  }
  std::array<bool, DIP_MAXPINS + 1> seen{};
  int largest = 0;
  for (const pin *q = first; q != nullptr; q = q->nextpin) {
    int n = readpinnumber(q);
    if (n == 0 || n > DIP_MAXPINS || seen[n]) {
      return DRAW_LIST;
    }
    seen[n] = true;
    largest = std::max(largest, n);
  }
  // An odd last pin proves no package size: the pins past it could stand on either side.
  return largest % 2 == 0 ? DRAW_DIP : DRAW_LIST;
}

int countdippins(const pin *first) {
  int largest = 0;
  for (const pin *q = first; q != nullptr; q = q->nextpin) {
    largest = std::max(largest, readpinnumber(q));
  }
  return largest;
}

void sortdippins(const pin *first, dippins &bynumber) {
  bynumber.fill(nullptr);
  for (const pin *q = first; q != nullptr; q = q->nextpin) {
    int n = readpinnumber(q);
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
