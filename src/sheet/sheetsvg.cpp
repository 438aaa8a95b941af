// Writes the drawing's SVG elements, with nothing from the file in an attribute. What to draw is left to
// sheetdraw.
#include "sheet/sheetsvg.h"

namespace sigtable::sheet {

void open_svg(int width, int height, FILE *fp) {
  std::fprintf(fp,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
               "role=\"img\">\n",
               width, height, width, height);
}

void close_svg(FILE *fp) {
  std::fputs("</svg>\n", fp);
}

void open_group(FILE *fp) {
  std::fputs("<g>", fp);
}

void close_group(FILE *fp) {
  std::fputs("</g>\n", fp);
}

void put_rectangle(const char *css_class, int x, int y, int width, int height, FILE *fp) {
  std::fprintf(fp, "<rect class=\"%s\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>", css_class, x, y,
               width, height);
}

void put_circle(const char *css_class, int x, int y, int radius, FILE *fp) {
  std::fprintf(fp, "<circle class=\"%s\" cx=\"%d\" cy=\"%d\" r=\"%d\"/>", css_class, x, y, radius);
}

void put_path(const char *css_class, const std::string &path_data, FILE *fp) {
  std::fprintf(fp, "<path class=\"%s\" d=\"%s\"/>", css_class, path_data.c_str());
}

// Path data: a move to X, Y, and a line down (or up) to TO_Y, or across to TO_X.
std::string vertical(int x, int y, int to_y) {
  return "M " + std::to_string(x) + " " + std::to_string(y) + " V " + std::to_string(to_y);
}

std::string horizontal(int x, int y, int to_x) {
  return "M " + std::to_string(x) + " " + std::to_string(y) + " H " + std::to_string(to_x);
}

// A text at X, Y, anchored at ANCHOR (the start when null), squeezed into LENGTH when that is not 0.
void open_text(const char *css_class, int x, int y, const char *anchor, FILE *fp, int length) {
  std::fprintf(fp, "<text class=\"%s\" x=\"%d\" y=\"%d\"", css_class, x, y);
  if (anchor != nullptr) {
    std::fprintf(fp, " text-anchor=\"%s\"", anchor);
  }
  if (length != 0) {
    std::fprintf(fp, " textLength=\"%d\" lengthAdjust=\"spacingAndGlyphs\"", length);
  }
  std::fputs(">", fp);
}

void close_text(FILE *fp) {
  std::fputs("</text>", fp);
}

void open_span(const char *css_class, FILE *fp) {
  std::fprintf(fp, "<tspan class=\"%s\">", css_class);
}

void close_span(FILE *fp) {
  std::fputs("</tspan>", fp);
}

} // namespace sigtable::sheet
