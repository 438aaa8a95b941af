// How the sheet lays a chip out: the form of its drawing, where each pin of a package stands, and how
// a long list is parted. The sheet's writer and the tests that check its geometry share it.
#ifndef SIGTABLE_SHEETLAYOUT_H
#define SIGTABLE_SHEETLAYOUT_H

#include "structure/chipfile.h"

#include <array>

namespace sigtable::sheet {

// The largest dual in-line package that is drawn as one; a chip with more pins is drawn as a list.
constexpr int DIP_MOST_PINS = 64;

// The most pins that one drawing of a list holds: a drawing that a Letter page prints as large as the
// screen shows it, below the page's heading. A longer list is drawn in parts.
constexpr int LIST_MOST_ROWS = 24;

// The widest that a drawing is, in CSS pixels: the width that an A4 page prints between the page's
// margins (a Letter page has more), so that a browser never prints the page smaller to fit it.
constexpr int PRINT_WIDTH = 718;

// How a chip is drawn.
enum draw_form { DRAW_NO_PINS, DRAW_DIP, DRAW_LIST };

enum pin_side { SIDE_LEFT, SIDE_RIGHT };

// Where a pin of a dual in-line package stands: its side of the body, and its row from 1 at the top.
struct pin_spot {
  pin_side side;
  int row;
};

// The pins of a dual in-line package by number, null where the file lists none; slot 0 is unused.
using dip_pins = std::array<const structure::pin *, DIP_MOST_PINS + 1>;

// The value of Q's number when it is written as a decimal number and nothing else, leading zeros and
// all; 0 for any other number, and for an empty one.
int read_pin_number(const structure::structure_file &file, const structure::pin *q);

// How the pins of chip C of MODEL are drawn: as a dual in-line package when the file proves its size, that is
// when every number is a whole number from 1 up, none is given twice, the largest is at most
// DIP_MOST_PINS and even (the package's last pin); else as a list, in file order.
draw_form choose_form(const structure::structure_file &model, const structure::chip &c);

// The pin count of the dual in-line package drawn for the pins of chip C of MODEL: the largest number.
int count_dip_pins(const structure::structure_file &model, const structure::chip &c);

// The rows of each part of a list of COUNT pins but the last, which holds the rest: as few parts as
// LIST_MOST_ROWS allows, and as even as they can be.
int rows_per_part(int count);

// Files the pins of chip C of MODEL, all plain numbers of at most DIP_MOST_PINS, under their numbers.
void sort_dip_pins(const structure::structure_file &model, const structure::chip &c, dip_pins &by_number);

// Where pin NUMBER of a COUNT-pin dual in-line package stands: down the left side from pin 1, and up
// the right side to pin COUNT opposite pin 1.
pin_spot place_dip_pin(int number, int count);

} // namespace sigtable::sheet

#endif
