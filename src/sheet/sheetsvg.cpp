// Writes the drawing's SVG elements, with nothing from the file in an attribute. What to draw is left to
// sheetdraw.
#include "sheet/sheetsvg.h"

void opensvg(int width, int height, FILE *fp) {
  std::fprintf(fp,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
               "role=\"img\">\n",
               width, height, width, height);
}

void closesvg(FILE *fp) {
  std::fputs("</svg>\n", fp);
}

void opengroup(FILE *fp) {
  std::fputs("<g>", fp);
}

void closegroup(FILE *fp) {
  std::fputs("</g>\n", fp);
}

void putrect(const char *cls, int x, int y, int width, int height, FILE *fp) {
  std::fprintf(fp, "<rect class=\"%s\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>", cls, x, y, width,
               height);
}

void putcircle(const char *cls, int x, int y, int r, FILE *fp) {
  std::fprintf(fp, "<circle class=\"%s\" cx=\"%d\" cy=\"%d\" r=\"%d\"/>", cls, x, y, r);
}

void putpath(const char *cls, const std::string &d, FILE *fp) {
  std::fprintf(fp, "<path class=\"%s\" d=\"%s\"/>", cls, d.c_str());
}

// Path data: a move to X, Y, and a line down (or up) to TOY or across to TOX.
std::string vertical(int x, int y, int toy) {
  return "M " + std::to_string(x) + " " + std::to_string(y) + " V " + std::to_string(toy);
}

std::string horizontal(int x, int y, int tox) {
  return "M " + std::to_string(x) + " " + std::to_string(y) + " H " + std::to_string(tox);
}

// A text at X, Y, anchored at ANCHOR (the start when null), squeezed into LENGTH when that is not 0.
void opentext(const char *cls, int x, int y, const char *anchor, FILE *fp, int length) {
  std::fprintf(fp, "<text class=\"%s\" x=\"%d\" y=\"%d\"", cls, x, y);
  if (anchor != nullptr) {
    std::fprintf(fp, " text-anchor=\"%s\"", anchor);
  }
  if (length != 0) {
    std::fprintf(fp, " textLength=\"%d\" lengthAdjust=\"spacingAndGlyphs\"", length);
  }
  std::fputs(">", fp);
}

void closetext(FILE *fp) {
  std::fputs("</text>", fp);
}

void openspan(const char *cls, FILE *fp) {
  std::fprintf(fp, "<tspan class=\"%s\">", cls);
}

void closespan(FILE *fp) {
  std::fputs("</tspan>", fp);
}
