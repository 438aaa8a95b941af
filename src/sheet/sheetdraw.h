// The drawing of one chip: its measures, and its package or its list as SVG.
#ifndef SIGTABLE_SHEETDRAW_H
#define SIGTABLE_SHEETDRAW_H

#include "sheet/pagetext.h"
#include "sheet/sheetlayout.h"
#include "structure/chipfile.h"

#include <cstdio>

namespace sigtable::sheet {

// Where the parts of a pin stand across the drawing, on one side of the body.
struct pin_columns {
  int name_x;
  const char *name_anchor;
  int name_width; // a wider name is squeezed into it
  int pin_x;
  int pin_width;
  int signature_x;
  const char *signature_anchor;
  bool is_mode_before; // the mode stands before the signature, away from the body on the left
};

// The measures of one chip's drawing.
struct drawing {
  draw_form form;
  int count; // pins of the package, or of the list
  int rows;  // of the package, or of each part of the list but the last
  int width;
  int height; // of a package, or of a list's part of ROWS rows
  int body_x;
  int body_width;
  int body_height;
  pin_columns left;  // of a package only
  pin_columns right; // of a package, and of a list
};

// The measures of the drawing of C, a chip of MODEL; the pins of a package are filed in BY_NUMBER.
drawing measure_chip(const structure::structure_file &model, const structure::chip *c, dip_pins &by_number);

// The width of the figure of D: its drawing's, or of as many parts of a list side by side as a
// printed page holds.
int measure_figure(const drawing &d);

void draw_dip(const structure::structure_file &model, const dip_pins &by_number, const drawing &d,
              code_page_converter &converter, FILE *fp);

// The list D in parts of D.rows pins, the last with the rest, each its own drawing; the parts side by
// side, as many as the figure holds.
void draw_list(const structure::structure_file &model, const structure::chip *c, const drawing &d,
               code_page_converter &converter, FILE *fp);

void draw_no_pins(const drawing &d, FILE *fp);

// Whether the figure of D is wider than a column of a printed page, which holds two side by side.
bool is_wide(const drawing &d);

// The mode character MODE, or Q's, as page text; nothing when its line was empty.
void put_mode_character(int mode, code_page_converter &converter, FILE *fp);
void put_mode(const structure::pin *q, code_page_converter &converter, FILE *fp);

} // namespace sigtable::sheet

#endif
