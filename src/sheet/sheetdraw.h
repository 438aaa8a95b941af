// The drawing of one chip: its measures, and its package or its list as SVG.
#ifndef SIGTABLE_SHEETDRAW_H
#define SIGTABLE_SHEETDRAW_H

#include "sheet/pagetext.h"
#include "sheet/sheetlayout.h"
#include "structure/chipfile.h"

#include <cstdio>

// Where the parts of a pin stand across the drawing, on one side of the body.
struct pincolumns {
  int namex;
  const char *nameanchor;
  int nameroom; // a wider name is squeezed into it
  int pinx;
  int pinw;
  int sigx;
  const char *siganchor;
  bool modebefore; // the mode stands before the signature, away from the body on the left
};

// The measures of one chip's drawing.
struct drawing {
  drawform form;
  int count; // pins of the package, or of the list
  int rows;  // of the package, or of each part of the list but the last
  int width;
  int height; // of a package, or of a list's part of ROWS rows
  int bodyx;
  int bodyw;
  int bodyh;
  pincolumns left;  // of a package only
  pincolumns right; // of a package, and of a list
};

// The measures of the drawing of C, a chip of S; the pins of a package are filed in BYNUMBER.
drawing measurechip(const structure &s, const chip *c, dippins &bynumber);

// The width of the figure of D: its drawing's, or of as many parts of a list side by side as a
// printed page holds.
int measurefigure(const drawing &d);

void drawdip(const structure &s, const dippins &bynumber, const drawing &d, codepage &cp, FILE *fp);

// The list D in parts of D.rows pins, the last with the rest, each its own drawing; the parts side by
// side, as many as the figure holds.
void drawlist(const structure &s, const chip *c, const drawing &d, codepage &cp, FILE *fp);

void drawnopins(const drawing &d, FILE *fp);

// Whether the figure of D is wider than a column of a printed page, which holds two side by side.
bool iswide(const drawing &d);

// The mode character MODE, or Q's, as page text; nothing when its line was empty.
void putmodechar(int mode, codepage &cp, FILE *fp);
void putmode(const pin *q, codepage &cp, FILE *fp);

#endif
