#include "sheet.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// The drawing's measures, in CSS pixels. Signatures are set in a 21px fixed-width face, which prints
// at 16 points: readable at arm's length. The tallest package prints smaller to fit its page, at 12
// points on Letter.
constexpr int MARGIN = 4;
constexpr int PITCH = 32;
constexpr int DIPTOP = 26; // room for the notch and the dot above pin 1
constexpr int LISTTOP = 8;
constexpr int BOTTOM = 8;
constexpr int BASELINE = 6; // below the middle of a row, the same for every text in it
constexpr int PINW = 30;
constexpr int PINH = 18;
constexpr int GAP = 6;
constexpr int SIGCHAR = 13;    // advance of a signature character
constexpr int NAMECHAR10 = 79; // of a name character, in tenths
constexpr int NUMCHAR = 7;
constexpr int NUMPAD = 12; // around a list's pin number
constexpr int MODEW = 10;
constexpr int MODEGAP = 8;
constexpr int MINSIG = 4;
constexpr int NAMEINSET = 8; // between a name and the edge of the body
constexpr int NAMEGAP = 24;  // between the names of one row
constexpr int DIPMINW = 120;
constexpr int LISTMINW = 110;
constexpr int NOPINSW = 160;
constexpr int NOPINSH = 56;
constexpr int NOPINSDROP = 5; // of the words' baseline below the middle
constexpr int NOTCHR = 10;
constexpr int DOTINSET = 12; // of the dot's centre from the body's corner
constexpr int DOTR = 4;
constexpr int MINFIGURE = 300; // so that a small drawing's heading is not squeezed
constexpr int PARTGAP = 16;    // between the parts of a list side by side, as the style sets it

const char REPLACEMENT[] = "\xEF\xBF\xBD";

// A long text without spaces wraps, where it would widen the page and the browser would print all of it
// smaller. Printed, a drawing is at most as tall as a page leaves beside the page's heading, its own
// heading and its caption; a list in parts may break between them, its heading and caption kept with
// its first and last.
const char STYLE[] = "@page { margin: 10mm; }\n"
                     "html { background: #fff; color: #000; }\n"
                     "body { font-family: sans-serif; margin: 16px; overflow-wrap: anywhere; "
                     "word-break: break-word; }\n"
                     "h1 { font-size: 20px; margin: 0 0 4px; }\n"
                     "header p { font-size: 13px; margin: 0 0 20px; }\n"
                     "main { display: flex; flex-wrap: wrap; align-items: flex-start; gap: 28px 36px; }\n"
                     "figure { margin: 0; max-width: 100%; break-inside: avoid; page-break-inside: avoid; }\n"
                     "figure.inparts { break-inside: auto; page-break-inside: auto; }\n"
                     ".parts { display: flex; flex-wrap: wrap; align-items: flex-start; gap: 12px 16px; }\n"
                     "h2 { font-size: 16px; font-weight: normal; margin: 0 0 8px; break-after: avoid; "
                     "page-break-after: avoid; }\n"
                     "h2 .sys { font-size: 30px; font-weight: bold; margin-right: 12px; }\n"
                     "h2 .name { font-weight: bold; margin-right: 12px; }\n"
                     "h2 .mfg { font-family: monospace; font-size: 15px; }\n"
                     "figcaption { font-size: 13px; margin-top: 6px; break-before: avoid; "
                     "page-break-before: avoid; }\n"
                     "svg { display: block; max-width: 100%; height: auto; }\n"
                     "svg text { fill: #000; }\n"
                     "svg .sig { font: bold 21px monospace; }\n"
                     "svg .mode { font: 16px monospace; }\n"
                     "svg .pname { font: 13px monospace; }\n"
                     "svg .pnum { font: 12px sans-serif; }\n"
                     "svg .none { font: italic 14px sans-serif; }\n"
                     "svg .body { fill: #fff; stroke: #000; stroke-width: 2; }\n"
                     "svg .inside { fill: #fff; }\n"
                     "svg .edge { fill: none; stroke: #000; stroke-width: 2; }\n"
                     "svg .cut { fill: none; stroke: #000; stroke-width: 2; stroke-dasharray: 6 5; }\n"
                     "svg .notch { fill: none; stroke: #000; stroke-width: 2; }\n"
                     "svg .lead { fill: #fff; stroke: #000; stroke-width: 1.5; }\n"
                     "svg .dot { fill: #000; }\n"
                     "@media print {\n"
                     "  body { margin: 0; }\n"
                     "  h1 { font-size: 18px; }\n"
                     "  header p { margin-bottom: 12px; }\n"
                     "  svg { width: auto; max-height: calc(100vh - 48mm); }\n"
                     "}\n";

// Where the parts of a pin stand across the drawing, on one side of the body.
struct pincolumns {
  int namex;
  const char *nameanchor;
  int nameroom; // a wider name is squeezed into it
  int pinx;
  int pinw;
  int sigx;
  const char *siganchor;
  int modex;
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

// The length of the UTF-8 sequence at S, LEN bytes long, with its code point in *CP; 0 when no valid
// sequence starts there.
std::size_t decodeutf8(const unsigned char *s, std::size_t len, unsigned *cp) {
  unsigned c = s[0];
  std::size_t n = 0;
  unsigned least = 0;
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    least = 0x80;
    c &= 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    least = 0x800;
    c &= 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    least = 0x10000;
    c &= 0x07;
  } else {
    return 0;
  }
  if (len < n) {
    return 0;
  }
  for (std::size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      return 0;
    }
    c = (c << 6) | (s[i] & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  *cp = c;
  return n;
}

// Code points that neither HTML nor XML text may hold: control characters but tab, and noncharacters.
bool isforbidden(unsigned cp) {
  if (cp < 0x20) {
    return cp != '\t';
  }
  if (cp >= 0x7F && cp <= 0x9F) {
    return true;
  }
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

// Writes the valid UTF-8 at S, LEN bytes, escaped and cleaned.
void pututf8(const char *s, std::size_t len, FILE *fp) {
  const auto *u = reinterpret_cast<const unsigned char *>(s);
  for (std::size_t i = 0; i < len;) {
    unsigned cp = 0;
    std::size_t n = decodeutf8(u + i, len - i, &cp);
    if (n == 0) {
      // Not for text that was checked; one byte at a time keeps the page valid all the same.
      std::fputs(REPLACEMENT, fp);
      ++i;
      continue;
    }
    if (isforbidden(cp)) {
      std::fputs(REPLACEMENT, fp);
    } else if (cp == '&') {
      std::fputs("&amp;", fp);
    } else if (cp == '<') {
      std::fputs("&lt;", fp);
    } else if (cp == '>') {
      std::fputs("&gt;", fp);
    } else if (cp == '"') {
      std::fputs("&quot;", fp);
    } else if (cp == '\'') {
      std::fputs("&#39;", fp);
    } else {
      std::fwrite(s + i, 1, n, fp);
    }
    i += n;
  }
}

// Opens the converter the first time that a page needs it; most files are ASCII throughout and never
// do.
void opencodepage(codepage &cp) {
  if (cp.tried) {
    return;
  }
  cp.cd = iconv_open("UTF-8", "CP437");
  cp.tried = true;
  cp.open = reinterpret_cast<std::intptr_t>(cp.cd) != -1;
  cp.fault = cp.open ? 0 : errno;
}

// Writes the text at S, LEN bytes, without a converter: only its ASCII half can be read for sure.
void putunconverted(const char *s, std::size_t len, FILE *fp) {
  for (std::size_t i = 0; i < len; ++i) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      pututf8(s + i, 1, fp);
    } else {
      std::fputs(REPLACEMENT, fp);
    }
  }
}

// Writes the code page 437 text at S, LEN bytes, through the open converter of CP.
void convertcp437(const char *s, std::size_t len, const codepage &cp, FILE *fp) {
  iconv(cp.cd, nullptr, nullptr, nullptr, nullptr);
  char *in = const_cast<char *>(s);
  std::size_t inleft = len;
  std::array<char, 256> out;
  while (inleft > 0) {
    char *o = out.data();
    std::size_t outleft = out.size();
    std::size_t done = iconv(cp.cd, &in, &inleft, &o, &outleft);
    int fault = errno;
    // The converter writes whole characters only, so each piece is valid UTF-8.
    pututf8(out.data(), static_cast<std::size_t>(o - out.data()), fp);
    if (done == static_cast<std::size_t>(-1) && fault != E2BIG) {
      std::fputs(REPLACEMENT, fp);
      ++in;
      --inleft;
    }
  }
}

void putcp437(const char *s, std::size_t len, codepage &cp, FILE *fp) {
  opencodepage(cp);
  if (cp.open) {
    convertcp437(s, len, cp, fp);
  } else {
    putunconverted(s, len, fp);
  }
}

template <std::size_t N> std::size_t countfieldbytes(const std::array<char, N> &field) {
  return strnlen(field.data(), N);
}

template <std::size_t N> void putfield(const std::array<char, N> &field, codepage &cp, FILE *fp) {
  puttext(field.data(), countfieldbytes(field), cp, fp);
}

template <std::size_t N> int countfieldchars(const std::array<char, N> &field) {
  return static_cast<int>(countchars(field.data(), countfieldbytes(field)));
}

// The mode character of Q as page text; nothing when its line was empty.
void putmode(const pin *q, codepage &cp, FILE *fp) {
  if (q->pmode == 0 || q->pmode == '\n') {
    return;
  }
  if (q->pmode < 0 || q->pmode > 0xFF) {
    std::fputs(REPLACEMENT, fp);
    return;
  }
  char c = static_cast<char>(q->pmode);
  puttext(&c, 1, cp, fp);
}

void putpagehead(const char *name, codepage &cp, FILE *fp) {
  bool isstdin = std::strcmp(name, "-") == 0;
  std::fputs("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n<title>",
             fp);
  if (isstdin) {
    std::fputs("standard input", fp);
  } else {
    puttext(name, std::strlen(name), cp, fp);
  }
  std::fputs(" \xE2\x80\x94 signature sheet</title>\n<style>\n", fp);
  std::fputs(STYLE, fp);
  std::fputs("</style>\n</head>\n<body>\n<header>\n<h1>Signature sheet of ", fp);
  if (isstdin) {
    std::fputs("standard input", fp);
  } else {
    puttext(name, std::strlen(name), cp, fp);
  }
  std::fputs("</h1>\n<p>Each chip seen from above, notch at the top. At each pin: its number, its name "
             "inside the body, and outside its mode and its signature.</p>\n</header>\n",
             fp);
}

// The whole record of Q, shown when the pointer rests on the pin.
void puttitle(const pin *q, codepage &cp, FILE *fp) {
  std::fputs("<title>Pin ", fp);
  putfield(q->pnum, cp, fp);
  std::fputs(": ", fp);
  putfield(q->pname, cp, fp);
  std::fputs("\nFunction: ", fp);
  putfield(q->pfunc, cp, fp);
  std::fputs("\nConnections: ", fp);
  putfield(q->pconn, cp, fp);
  std::fputs("\nMode: ", fp);
  putmode(q, cp, fp);
  std::fputs("\nSignature: ", fp);
  putfield(q->psig, cp, fp);
  std::fputs("</title>", fp);
}

// The room that the widest signature from FIRST takes, never less than four characters.
int measuresigs(const pin *first) {
  int widest = MINSIG;
  for (const pin *q = first; q != nullptr; q = q->nextpin) {
    widest = std::max(widest, countfieldchars(q->psig));
  }
  return widest * SIGCHAR;
}

int measurename(const pin *q) {
  return q == nullptr ? 0 : (countfieldchars(q->pname) * NAMECHAR10 + 9) / 10;
}

// Where the texts of ROW stand.
int placerow(int top, int row) {
  return MARGIN + top + (row - 1) * PITCH + PITCH / 2 + BASELINE;
}

// Q's name inside the body, squeezed into its column's room when it is wider.
void drawname(const pin *q, const pincolumns &col, int baseline, codepage &cp, FILE *fp) {
  std::fprintf(fp, "<text class=\"pname\" x=\"%d\" y=\"%d\" text-anchor=\"%s\"", col.namex, baseline,
               col.nameanchor);
  if (measurename(q) > col.nameroom) {
    std::fprintf(fp, " textLength=\"%d\" lengthAdjust=\"spacingAndGlyphs\"", col.nameroom);
  }
  std::fputs(">", fp);
  putfield(q->pname, cp, fp);
  std::fputs("</text>", fp);
}

// One pin at the row whose texts stand on BASELINE: the pin Q, or when Q is null a package pin that
// the file does not list, drawn with NUMBER only.
void drawpin(const pin *q, int number, const pincolumns &col, int baseline, codepage &cp, FILE *fp) {
  std::fputs("<g>", fp);
  if (q != nullptr) {
    puttitle(q, cp, fp);
  }
  std::fprintf(fp, "<rect class=\"lead\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>", col.pinx,
               baseline - BASELINE - PINH / 2, col.pinw, PINH);
  std::fprintf(fp, "<text class=\"pnum\" x=\"%d\" y=\"%d\" text-anchor=\"middle\">", col.pinx + col.pinw / 2,
               baseline);
  if (q != nullptr) {
    putfield(q->pnum, cp, fp);
  } else {
    std::fprintf(fp, "%d", number);
  }
  std::fputs("</text>", fp);
  if (q != nullptr) {
    if (q->pname[0] != '\0') {
      drawname(q, col, baseline, cp, fp);
    }
    if (q->psig[0] != '\0') {
      std::fprintf(fp, "<text class=\"sig\" x=\"%d\" y=\"%d\" text-anchor=\"%s\">", col.sigx, baseline,
                   col.siganchor);
      putfield(q->psig, cp, fp);
      std::fputs("</text>", fp);
    }
    if (q->pmode != 0 && q->pmode != '\n') {
      std::fprintf(fp, "<text class=\"mode\" x=\"%d\" y=\"%d\">", col.modex, baseline);
      putmode(q, cp, fp);
      std::fputs("</text>", fp);
    }
  }
  std::fputs("</g>\n", fp);
}

void putsvghead(int width, int height, FILE *fp) {
  std::fprintf(fp,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
               "role=\"img\">\n",
               width, height, width, height);
}

// The body of D, BODYH high; an end that the body continues past, in the part before or after, is cut.
void drawbody(const drawing &d, int bodyh, bool opentop, bool openbottom, FILE *fp) {
  int x = d.bodyx;
  int right = d.bodyx + d.bodyw;
  int bottom = MARGIN + bodyh;
  if (!opentop && !openbottom) {
    std::fprintf(fp, "<rect class=\"body\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>\n", x, MARGIN,
                 d.bodyw, bodyh);
    return;
  }
  std::fprintf(fp, "<rect class=\"inside\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>\n", x, MARGIN,
               d.bodyw, bodyh);
  std::fprintf(fp, "<path class=\"edge\" d=\"M %d %d V %d M %d %d V %d", x, MARGIN, bottom, right, MARGIN,
               bottom);
  if (!opentop) {
    std::fprintf(fp, " M %d %d H %d", x, MARGIN, right);
  }
  if (!openbottom) {
    std::fprintf(fp, " M %d %d H %d", x, bottom, right);
  }
  std::fputs("\"/>\n", fp);
  std::fprintf(fp, "<path class=\"cut\" d=\"M %d %d H %d\"/>\n", x, opentop ? MARGIN : bottom, right);
  if (opentop && openbottom) {
    std::fprintf(fp, "<path class=\"cut\" d=\"M %d %d H %d\"/>\n", x, bottom, right);
  }
}

// Shares ROOM between the widest names of the two sides, *LEFT and *RIGHT, when they need more: a side
// that needs less than half keeps what it needs, and the other side gets the rest.
void fitnames(int *left, int *right, int room) {
  if (*left + *right <= room) {
    return;
  }
  int half = room / 2;
  if (*left <= half) {
    *right = room - *left;
  } else if (*right <= half) {
    *left = room - *right;
  } else {
    *left = half;
    *right = room - half;
  }
}

// The body between two columns of pins, as wide as the names on both sides need, and the whole no
// wider than PRINT_WIDTH.
drawing measuredip(const pin *first, const dippins &bynumber) {
  drawing d{};
  d.form = DRAW_DIP;
  d.count = countdippins(first);
  d.rows = d.count / 2;
  int leftname = 0;
  int rightname = 0;
  for (int k = 1; k <= d.rows; ++k) {
    leftname = std::max(leftname, measurename(bynumber[k]));
    rightname = std::max(rightname, measurename(bynumber[d.count + 1 - k]));
  }
  int sigw = measuresigs(first);
  int side = MARGIN + MODEW + MODEGAP + sigw + GAP + PINW;
  fitnames(&leftname, &rightname, PRINT_WIDTH - 2 * side - 2 * NAMEINSET - NAMEGAP);
  int sigleft = MARGIN + MODEW + MODEGAP + sigw;
  d.bodyx = side;
  d.bodyw = std::max(DIPMINW, NAMEINSET + leftname + NAMEGAP + rightname + NAMEINSET);
  int bodyend = d.bodyx + d.bodyw;
  int sigright = bodyend + PINW + GAP;
  int moderight = sigright + sigw + MODEGAP;
  d.width = moderight + MODEW + MARGIN;
  d.bodyh = DIPTOP + d.rows * PITCH + BOTTOM;
  d.height = d.bodyh + 2 * MARGIN;
  d.left = {d.bodyx + NAMEINSET, "start", leftname, sigleft + GAP, PINW, sigleft, "end", MARGIN};
  d.right = {bodyend - NAMEINSET, "end", rightname, bodyend, PINW, sigright, "start", moderight};
  return d;
}

// The body with one column of pins on its right, as wide as the names and numbers need, and the whole
// no wider than PRINT_WIDTH; its parts as tall as their rows need.
drawing measurelist(const pin *first) {
  drawing d{};
  d.form = DRAW_LIST;
  int name = 0;
  int number = 0;
  for (const pin *q = first; q != nullptr; q = q->nextpin) {
    ++d.count;
    name = std::max(name, measurename(q));
    number = std::max(number, countfieldchars(q->pnum));
  }
  d.rows = sizeparts(d.count);
  int sigw = measuresigs(first);
  int pinw = std::max(PINW, number * NUMCHAR + NUMPAD);
  int pins = pinw + GAP + sigw + MODEGAP + MODEW + MARGIN;
  name = std::min(name, PRINT_WIDTH - MARGIN - 2 * NAMEINSET - pins);
  d.bodyx = MARGIN;
  d.bodyw = std::max(LISTMINW, NAMEINSET + name + NAMEINSET);
  int bodyend = d.bodyx + d.bodyw;
  int sig = bodyend + pinw + GAP;
  int mode = sig + sigw + MODEGAP;
  d.width = mode + MODEW + MARGIN;
  d.bodyh = LISTTOP + d.rows * PITCH + BOTTOM;
  d.height = d.bodyh + 2 * MARGIN;
  d.right = {bodyend - NAMEINSET, "end", name, bodyend, pinw, sig, "start", mode};
  return d;
}

drawing measurenopins() {
  drawing d{};
  d.form = DRAW_NOPINS;
  d.bodyx = MARGIN;
  d.bodyw = NOPINSW;
  d.bodyh = NOPINSH;
  d.width = d.bodyw + 2 * MARGIN;
  d.height = d.bodyh + 2 * MARGIN;
  return d;
}

void drawdip(const dippins &bynumber, const drawing &d, codepage &cp, FILE *fp) {
  putsvghead(d.width, d.height, fp);
  drawbody(d, d.bodyh, false, false, fp);
  int middle = d.bodyx + d.bodyw / 2;
  std::fprintf(fp, "<path class=\"notch\" d=\"M %d %d A %d %d 0 0 0 %d %d\"/>\n", middle - NOTCHR, MARGIN,
               NOTCHR, NOTCHR, middle + NOTCHR, MARGIN);
  std::fprintf(fp, "<circle class=\"dot\" cx=\"%d\" cy=\"%d\" r=\"%d\"/>\n", d.bodyx + DOTINSET,
               MARGIN + DOTINSET, DOTR);
  for (int number = 1; number <= d.count; ++number) {
    pinspot at = placedippin(number, d.count);
    drawpin(bynumber[number], number, at.side == SIDE_LEFT ? d.left : d.right, placerow(DIPTOP, at.row), cp,
            fp);
  }
  std::fputs("</svg>\n", fp);
}

// One part of the list D: ROWS pins from FIRST, the part numbered PART from 0. The pin after it comes
// back.
const pin *drawlistpart(const pin *first, int rows, int part, const drawing &d, codepage &cp, FILE *fp) {
  bool more = (part + 1) * d.rows < d.count;
  int bodyh = LISTTOP + rows * PITCH + BOTTOM;
  putsvghead(d.width, bodyh + 2 * MARGIN, fp);
  drawbody(d, bodyh, part > 0, more, fp);
  const pin *q = first;
  for (int row = 1; row <= rows && q != nullptr; ++row, q = q->nextpin) {
    drawpin(q, 0, d.right, placerow(LISTTOP, row), cp, fp);
  }
  std::fputs("</svg>\n", fp);
  return q;
}

// The list D in parts of D.rows pins, the last with the rest, each its own drawing; the parts side by
// side, as many as the figure holds.
void drawlist(const pin *first, const drawing &d, codepage &cp, FILE *fp) {
  bool parts = d.count > d.rows;
  if (parts) {
    std::fputs("<div class=\"parts\">\n", fp);
  }
  const pin *q = first;
  for (int part = 0; q != nullptr; ++part) {
    q = drawlistpart(q, std::min(d.rows, d.count - part * d.rows), part, d, cp, fp);
  }
  if (parts) {
    std::fputs("</div>\n", fp);
  }
}

void drawnopins(const drawing &d, FILE *fp) {
  putsvghead(d.width, d.height, fp);
  drawbody(d, d.bodyh, false, false, fp);
  std::fprintf(fp, "<text class=\"none\" x=\"%d\" y=\"%d\" text-anchor=\"middle\">no pins</text>\n",
               d.bodyx + d.bodyw / 2, MARGIN + d.bodyh / 2 + NOPINSDROP);
  std::fputs("</svg>\n", fp);
}

drawing measurechip(const chip *c, dippins &bynumber) {
  switch (chooseform(c->firstpin)) {
  case DRAW_DIP:
    sortdippins(c->firstpin, bynumber);
    return measuredip(c->firstpin, bynumber);
  case DRAW_LIST:
    return measurelist(c->firstpin);
  case DRAW_NOPINS:
    break;
  }
  return measurenopins();
}

void putheading(const chip *c, codepage &cp, FILE *fp) {
  std::fputs("<h2><span class=\"sys\">", fp);
  putfield(c->cnumsys, cp, fp);
  std::fputs("</span> <span class=\"name\">", fp);
  putfield(c->cname, cp, fp);
  std::fputs("</span> <span class=\"mfg\">", fp);
  putfield(c->cnummfg, cp, fp);
  std::fputs("</span></h2>\n", fp);
}

// The width of the figure of D: its drawing's, or of as many parts of a list side by side as a
// printed page holds.
int measurefigure(const drawing &d) {
  if (d.form != DRAW_LIST || d.count <= d.rows) {
    return std::max(d.width, MINFIGURE);
  }
  int parts = (d.count + d.rows - 1) / d.rows;
  int beside = std::min(parts, (PRINT_WIDTH + PARTGAP) / (d.width + PARTGAP));
  return std::max(beside * d.width + (beside - 1) * PARTGAP, MINFIGURE);
}

// The heading, the drawing and the caption of C, as wide as the drawing. A list in parts is the one
// figure that a printed page may break, between its parts.
void putchip(const chip *c, codepage &cp, FILE *fp) {
  dippins bynumber{};
  drawing d = measurechip(c, bynumber);
  bool parts = d.form == DRAW_LIST && d.count > d.rows;
  std::fprintf(fp, "<figure%s style=\"width: %dpx\">\n", parts ? " class=\"inparts\"" : "", measurefigure(d));
  putheading(c, cp, fp);
  switch (d.form) {
  case DRAW_DIP:
    drawdip(bynumber, d, cp, fp);
    break;
  case DRAW_LIST:
    drawlist(c->firstpin, d, cp, fp);
    break;
  case DRAW_NOPINS:
    drawnopins(d, fp);
    break;
  }
  if (c->cfunc[0] != '\0') {
    std::fputs("<figcaption>", fp);
    putfield(c->cfunc, cp, fp);
    std::fputs("</figcaption>\n", fp);
  }
  std::fputs("</figure>\n", fp);
}

} // namespace

codepage::~codepage() {
  if (open) {
    iconv_close(cd);
  }
}

bool writesheet(const chip *p, const char *name, FILE *fp, sheetnotes *notes) {
  codepage cp;
  putpagehead(name, cp, fp);
  if (p == nullptr) {
    std::fputs("<p>The structure file lists no chips.</p>\n", fp);
  }
  std::fputs("<main>\n", fp);
  // A failed write stays failed, so one look per chip stops a long page early.
  for (; p != nullptr && std::ferror(fp) == 0; p = p->nextchip) {
    putchip(p, cp, fp);
  }
  std::fputs("</main>\n</body>\n</html>\n", fp);
  notes->unconverted = cp.fault;
  return std::ferror(fp) == 0;
}

int readpinnumber(const pin *q) {
  const char *s = q->pnum.data();
  std::size_t len = countfieldbytes(q->pnum);
  if (len == 0 || s[0] < '1' || s[0] > '9') {
    return 0;
  }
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
  for (const pin *q = first; q != nullptr; q = q->nextpin) {
    int n = readpinnumber(q);
    if (n == 0 || n > DIP_MAXPINS || seen[n]) {
      return DRAW_LIST;
    }
    seen[n] = true;
  }
  return DRAW_DIP;
}

int countdippins(const pin *first) {
  int largest = 0;
  for (const pin *q = first; q != nullptr; q = q->nextpin) {
    largest = std::max(largest, readpinnumber(q));
  }
  return largest + largest % 2;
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

bool isutf8(const char *s, std::size_t len) {
  const auto *u = reinterpret_cast<const unsigned char *>(s);
  unsigned cp = 0;
  for (std::size_t i = 0; i < len;) {
    std::size_t n = decodeutf8(u + i, len - i, &cp);
    if (n == 0) {
      return false;
    }
    i += n;
  }
  return true;
}

std::size_t countchars(const char *s, std::size_t len) {
  if (!isutf8(s, len)) {
    return len;
  }
  std::size_t chars = 0;
  for (std::size_t i = 0; i < len; ++i) {
    chars += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 ? 1 : 0;
  }
  return chars;
}

void puttext(const char *s, std::size_t len, codepage &cp, FILE *fp) {
  if (isutf8(s, len)) {
    pututf8(s, len, fp);
  } else {
    putcp437(s, len, cp, fp);
  }
}
