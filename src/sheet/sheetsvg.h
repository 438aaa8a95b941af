// The drawing's elements, written as SVG.
//
// No byte from the structure file ever goes into an attribute: every attribute is a number or a word of
// this program, and the fields stand only between tags, as put_text writes them, so that no field can
// open, close or change an element.
#ifndef SIGTABLE_SHEETSVG_H
#define SIGTABLE_SHEETSVG_H

#include <cstdio>
#include <string>

namespace sigtable::sheet {

// A drawing WIDTH by HEIGHT, in CSS pixels, from its top left corner.
void open_svg(int width, int height, FILE *fp);
void close_svg(FILE *fp);

// The elements of one pin, on one line.
void open_group(FILE *fp);
void close_group(FILE *fp);

// Each element is written with the style sheet's class CSS_CLASS, and alone on its line only where the
// caller ends the line.
void put_rectangle(const char *css_class, int x, int y, int width, int height, FILE *fp);
void put_circle(const char *css_class, int x, int y, int radius, FILE *fp);
void put_path(const char *css_class, const std::string &path_data, FILE *fp);

// Path data: a move to X, Y, and a line down (or up) to TO_Y, or across to TO_X.
std::string vertical(int x, int y, int to_y);
std::string horizontal(int x, int y, int to_x);

// A text at X, Y, anchored at ANCHOR (its start when null), squeezed into LENGTH when that is not 0.
// What stands between open_text and close_text is page text.
void open_text(const char *css_class, int x, int y, const char *anchor, FILE *fp, int length = 0);
void close_text(FILE *fp);

// A piece of a text with a class of its own.
void open_span(const char *css_class, FILE *fp);
void close_span(FILE *fp);

} // namespace sigtable::sheet

#endif
