// The drawing's elements, written as SVG.
//
// No byte from the structure file ever goes into an attribute: every attribute is a number or a word of
// this program, and the fields stand only between tags, as puttext writes them, so that no field can
// open, close or change an element.
#ifndef SIGTABLE_SHEETSVG_H
#define SIGTABLE_SHEETSVG_H

#include <cstdio>
#include <string>

// A drawing WIDTH by HEIGHT, in CSS pixels, from its top left corner.
void opensvg(int width, int height, FILE *fp);
void closesvg(FILE *fp);

// The elements of one pin, on one line.
void opengroup(FILE *fp);
void closegroup(FILE *fp);

// Each element is written with the style sheet's class CLS, and alone on its line only where the
// caller ends the line.
void putrect(const char *cls, int x, int y, int width, int height, FILE *fp);
void putcircle(const char *cls, int x, int y, int r, FILE *fp);
void putpath(const char *cls, const std::string &d, FILE *fp);

// Path data: a move to X, Y, and a line down (or up) to TOY, or across to TOX.
std::string vertical(int x, int y, int toy);
std::string horizontal(int x, int y, int tox);

// A text at X, Y, anchored at ANCHOR (its start when null), squeezed into LENGTH when that is not 0.
// What stands between opentext and closetext is page text.
void opentext(const char *cls, int x, int y, const char *anchor, FILE *fp, int length = 0);
void closetext(FILE *fp);

// A piece of a text with a class of its own.
void openspan(const char *cls, FILE *fp);
void closespan(FILE *fp);

#endif
