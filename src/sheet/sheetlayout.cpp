// Lays a chip out: whether its pins prove a package, where each pin stands, and how a long list is
// parted. Drawing it is left to sheetdraw.
#include "sheet/sheetlayout.h"

#include <algorithm>
#include <cstring>

namespace sigtable::sheet {

using namespace sigtable::structure;

int read_pin_number(const structure_file &file, const pin *q) {
  const std::string_view number = field_text(file, q->number);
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

draw_form choose_form(const structure_file &model, const chip &c) {
  if (c.pin_count == 0) {
    return DRAW_NO_PINS;
  }
  std::array<bool, DIP_MOST_PINS + 1> seen{};
  int largest = 0;
  for (const pin *q = pins_begin(model, c); q != pins_end(model, c); ++q) {
    int n = read_pin_number(model, q);
    if (n == 0 || n > DIP_MOST_PINS || seen[n]) {
      return DRAW_LIST;
    }
    seen[n] = true;
    largest = std::max(largest, n);
  }
  // An odd last pin proves no package size: the pins past it could stand on either side.
  return largest % 2 == 0 ? DRAW_DIP : DRAW_LIST;
}

int count_dip_pins(const structure_file &model, const chip &c) {
  int largest = 0;
  for (const pin *q = pins_begin(model, c); q != pins_end(model, c); ++q) {
    largest = std::max(largest, read_pin_number(model, q));
  }
  return largest;
}

void sort_dip_pins(const structure_file &model, const chip &c, dip_pins &by_number) {
  by_number.fill(nullptr);
  for (const pin *q = pins_begin(model, c); q != pins_end(model, c); ++q) {
    int n = read_pin_number(model, q);
    if (n > 0 && n <= DIP_MOST_PINS) {
      by_number[n] = q;
    }
  }
}

int rows_per_part(int count) {
  if (count <= LIST_MOST_ROWS) {
    return count;
  }
  int parts = (count + LIST_MOST_ROWS - 1) / LIST_MOST_ROWS;
  return (count + parts - 1) / parts;
}

pin_spot place_dip_pin(int number, int count) {
  if (number <= count / 2) {
    return {SIDE_LEFT, number};
  }
  return {SIDE_RIGHT, count + 1 - number};
}

} // namespace sigtable::sheet
