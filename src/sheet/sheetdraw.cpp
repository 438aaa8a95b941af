// Draws one chip as its package or as a list, with the signature at each pin. Where each pin stands is
// left to the layout, the SVG elements to sheetsvg.
#include "sheet/sheetdraw.h"

#include "sheet/sheetsvg.h"

#include <algorithm>
#include <string>

namespace {

// The drawing's measures, in CSS pixels. Signatures are set in a 21px fixed-width face, which prints
// at 16 points: readable at arm's length; pin numbers in 14px, 10.5 points. The tallest package prints
// smaller to fit its page, its signatures at 11 points on Letter.
constexpr int MARGIN = 4;
constexpr int PITCH = 32;
constexpr int DIPTOP = 26; // room for the notch and the dot above pin 1
constexpr int LISTTOP = 8;
constexpr int BOTTOM = 8;
constexpr int BASELINE = 6; // below the middle of a row, the same for every text in it
constexpr int PINW = 28;
constexpr int PINH = 18;
constexpr int GAP = 4;
constexpr int SIGCHAR = 13;    // advance of a signature character
constexpr int NAMECHAR10 = 79; // of a name character, in tenths
constexpr int NUMCHAR = 8;
constexpr int NUMPAD = 12; // around a list's pin number
constexpr int MODEW = 10;
constexpr int MODESPACE = 10; // the space between a mode and its signature, in the mode's face
constexpr int MINSIG = 4;
constexpr int NAMEINSET = 8; // between a name and the edge of the body
constexpr int NAMEGAP = 24;  // between the names of one row
constexpr int DIPMINW = 96;
constexpr int LISTMINW = 110;
constexpr int NOPINSW = 160;
constexpr int NOPINSH = 56;
constexpr int NOPINSDROP = 5; // of the words' baseline below the middle
constexpr int NOTCHR = 10;
constexpr int DOTINSET = 12; // of the dot's centre from the body's corner
constexpr int DOTR = 4;
constexpr int MINFIGURE = 300; // so that a small drawing's heading is not squeezed
constexpr int PARTGAP = 16;    // between the parts of a list side by side, as the style sets it
constexpr int COLUMNGAP = 24;  // between the columns of a printed page, as the style sets it

const char EMDASH[] = "\xE2\x80\x94";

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

// Where the bar of an active-low name ends: at the / or blank after the barred text, or the name's end.
std::size_t bar_end(const char *name, std::size_t at, std::size_t len) {
  while (at < len && name[at] != '/' && name[at] != ' ') {
    ++at;
  }
  return at;
}

// The name of Q as the board's drawing has it: a / that begins the name, or follows another /, stands
// for a bar over the text after it (/WR, R//W), drawn as one.
void put_barred_name(const pin *q, codepage &cp, FILE *fp) {
  const char *name = q->pname.data();
  const std::size_t len = fieldlength(q->pname);
  const std::size_t room = q->pname.size() - 1;
  std::size_t plain = 0;
  for (std::size_t at = 0; at < len; ++at) {
    bool barstart = name[at] == '/' && (at == 0 || name[at - 1] == '/') && at + 1 < len &&
                    name[at + 1] != '/' && name[at + 1] != ' ';
    if (!barstart) {
      continue;
    }
    // Only the name's last piece can end in a character that the field cut short.
    putfieldtext(name + plain, at - plain, at - plain + 1, cp, fp);
    std::size_t end = bar_end(name, at + 1, len);
    openspan("bar", fp);
    putfieldtext(name + at + 1, end - at - 1, end == len ? room - at - 1 : end - at, cp, fp);
    closespan(fp);
    plain = end;
    at = end - 1;
  }
  putfieldtext(name + plain, len - plain, room - plain, cp, fp);
}

// Q's name inside the body, squeezed into its column's room when it is wider.
void drawname(const pin *q, const pincolumns &col, int baseline, codepage &cp, FILE *fp) {
  opentext("pname", col.namex, baseline, col.nameanchor, fp,
           measurename(q) > col.nameroom ? col.nameroom : 0);
  put_barred_name(q, cp, fp);
  closetext(fp);
}

// Q's signature with its mode one space from it, on the side away from the body; an em dash stands for
// a signature that the file does not give, so that it does not look forgotten.
void drawsig(const pin *q, const pincolumns &col, int baseline, codepage &cp, FILE *fp) {
  bool mode = q->pmode != 0 && q->pmode != '\n';
  opentext("pinsig", col.sigx, baseline, col.siganchor, fp);
  // The space is the mode's, in its narrower face.
  if (mode && col.modebefore) {
    openspan("mode", fp);
    putmode(q, cp, fp);
    std::fputc(' ', fp);
    closespan(fp);
  }
  openspan("sig", fp);
  if (q->psig[0] != '\0') {
    putfield(q->psig, cp, fp);
  } else {
    std::fputs(EMDASH, fp);
  }
  closespan(fp);
  if (mode && !col.modebefore) {
    openspan("mode", fp);
    std::fputc(' ', fp);
    putmode(q, cp, fp);
    closespan(fp);
  }
  closetext(fp);
}

// One pin at the row whose texts stand on BASELINE: the pin Q, or when Q is null a package pin that
// the file does not list, drawn as a dashed lead with NUMBER only.
void drawpin(const pin *q, int number, const pincolumns &col, int baseline, codepage &cp, FILE *fp) {
  opengroup(fp);
  if (q != nullptr) {
    puttitle(q, cp, fp);
  }
  putrect(q != nullptr ? "lead" : "unlisted", col.pinx, baseline - BASELINE - PINH / 2, col.pinw, PINH, fp);
  opentext("pnum", col.pinx + col.pinw / 2, baseline, "middle", fp);
  if (q != nullptr) {
    putfield(q->pnum, cp, fp);
  } else {
    std::fprintf(fp, "%d", number);
  }
  closetext(fp);
  if (q != nullptr) {
    if (q->pname[0] != '\0') {
      drawname(q, col, baseline, cp, fp);
    }
    drawsig(q, col, baseline, cp, fp);
  }
  closegroup(fp);
}

// The body of D, BODYH high; an end that the body continues past, in the part before or after, is cut.
void drawbody(const drawing &d, int bodyh, bool opentop, bool openbottom, FILE *fp) {
  int x = d.bodyx;
  int right = d.bodyx + d.bodyw;
  int bottom = MARGIN + bodyh;
  if (!opentop && !openbottom) {
    putrect("body", x, MARGIN, d.bodyw, bodyh, fp);
    std::fputc('\n', fp);
    return;
  }
  putrect("inside", x, MARGIN, d.bodyw, bodyh, fp);
  std::fputc('\n', fp);
  std::string edge = vertical(x, MARGIN, bottom) + " " + vertical(right, MARGIN, bottom);
  if (!opentop) {
    edge += " " + horizontal(x, MARGIN, right);
  }
  if (!openbottom) {
    edge += " " + horizontal(x, bottom, right);
  }
  putpath("edge", edge, fp);
  std::fputc('\n', fp);
  putpath("cut", horizontal(x, opentop ? MARGIN : bottom, right), fp);
  std::fputc('\n', fp);
  if (opentop && openbottom) {
    putpath("cut", horizontal(x, bottom, right), fp);
    std::fputc('\n', fp);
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
  int side = MARGIN + MODEW + MODESPACE + sigw + GAP + PINW;
  fitnames(&leftname, &rightname, PRINT_WIDTH - 2 * side - 2 * NAMEINSET - NAMEGAP);
  int sigleft = MARGIN + MODEW + MODESPACE + sigw;
  d.bodyx = side;
  d.bodyw = std::max(DIPMINW, NAMEINSET + leftname + NAMEGAP + rightname + NAMEINSET);
  int bodyend = d.bodyx + d.bodyw;
  int sigright = bodyend + PINW + GAP;
  d.width = sigright + sigw + MODESPACE + MODEW + MARGIN;
  d.bodyh = DIPTOP + d.rows * PITCH + BOTTOM;
  d.height = d.bodyh + 2 * MARGIN;
  d.left = {d.bodyx + NAMEINSET, "start", leftname, sigleft + GAP, PINW, sigleft, "end", true};
  d.right = {bodyend - NAMEINSET, "end", rightname, bodyend, PINW, sigright, "start", false};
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
  int pins = pinw + GAP + sigw + MODESPACE + MODEW + MARGIN;
  name = std::min(name, PRINT_WIDTH - MARGIN - 2 * NAMEINSET - pins);
  d.bodyx = MARGIN;
  d.bodyw = std::max(LISTMINW, NAMEINSET + name + NAMEINSET);
  int bodyend = d.bodyx + d.bodyw;
  int sig = bodyend + pinw + GAP;
  d.width = sig + sigw + MODESPACE + MODEW + MARGIN;
  d.bodyh = LISTTOP + d.rows * PITCH + BOTTOM;
  d.height = d.bodyh + 2 * MARGIN;
  d.right = {bodyend - NAMEINSET, "end", name, bodyend, pinw, sig, "start", false};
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

// The lines above a part of a list: whose part it is, with "(continued)" on every part but the first,
// so that a part printed on a page of its own still says so; and the range of its pins, from FIRST to
// LAST. Each is one line, so that the drawings of parts side by side begin level.
void putpartline(const chip *c, const pin *first, const pin *last, int part, codepage &cp, FILE *fp) {
  std::fputs("<p class=\"partof\"><span class=\"whose\"><span class=\"sys\">", fp);
  putfield(c->cnumsys, cp, fp);
  std::fputs("</span> <span class=\"name\">", fp);
  putfield(c->cname, cp, fp);
  std::fputs(part > 0 ? "</span> (continued)</span>" : "</span></span>", fp);
  std::fputs("<span class=\"pins\">pins <span class=\"range\">", fp);
  putfield(first->pnum, cp, fp);
  std::fputs("</span>\xE2\x80\x93<span class=\"range\">", fp);
  putfield(last->pnum, cp, fp);
  std::fputs("</span></span></p>\n", fp);
}

// One part of the list D of C: ROWS pins from FIRST, the part numbered PART from 0. The pin after it
// comes back.
const pin *drawlistpart(const chip *c, const pin *first, int rows, int part, const drawing &d, codepage &cp,
                        FILE *fp) {
  bool more = (part + 1) * d.rows < d.count;
  bool parts = d.count > d.rows;
  if (parts) {
    const pin *last = first;
    for (int row = 1; row < rows && last->nextpin != nullptr; ++row) {
      last = last->nextpin;
    }
    // As wide as its drawing, so that the line above it wraps rather than widen it.
    std::fprintf(fp, "<div class=\"part\" style=\"width: %dpx\">\n", d.width);
    putpartline(c, first, last, part, cp, fp);
  }
  int bodyh = LISTTOP + rows * PITCH + BOTTOM;
  opensvg(d.width, bodyh + 2 * MARGIN, fp);
  drawbody(d, bodyh, part > 0, more, fp);
  const pin *q = first;
  for (int row = 1; row <= rows && q != nullptr; ++row, q = q->nextpin) {
    drawpin(q, 0, d.right, placerow(LISTTOP, row), cp, fp);
  }
  closesvg(fp);
  if (parts) {
    std::fputs("</div>\n", fp);
  }
  return q;
}

} // namespace

void putmodechar(int mode, codepage &cp, FILE *fp) {
  if (mode == 0 || mode == '\n') {
    return;
  }
  if (mode < 0 || mode > 0xFF) {
    std::fputs(REPLACEMENT, fp);
    return;
  }
  char c = static_cast<char>(mode);
  puttext(&c, 1, cp, fp);
}

void putmode(const pin *q, codepage &cp, FILE *fp) {
  putmodechar(q->pmode, cp, fp);
}

void drawdip(const dippins &bynumber, const drawing &d, codepage &cp, FILE *fp) {
  opensvg(d.width, d.height, fp);
  drawbody(d, d.bodyh, false, false, fp);
  int middle = d.bodyx + d.bodyw / 2;
  std::string r = std::to_string(NOTCHR);
  putpath("notch",
          "M " + std::to_string(middle - NOTCHR) + " " + std::to_string(MARGIN) + " A " + r + " " + r +
              " 0 0 0 " + std::to_string(middle + NOTCHR) + " " + std::to_string(MARGIN),
          fp);
  std::fputc('\n', fp);
  putcircle("dot", d.bodyx + DOTINSET, MARGIN + DOTINSET, DOTR, fp);
  std::fputc('\n', fp);
  for (int number = 1; number <= d.count; ++number) {
    pinspot at = placedippin(number, d.count);
    drawpin(bynumber[number], number, at.side == SIDE_LEFT ? d.left : d.right, placerow(DIPTOP, at.row), cp,
            fp);
  }
  closesvg(fp);
}

void drawlist(const chip *c, const drawing &d, codepage &cp, FILE *fp) {
  bool parts = d.count > d.rows;
  if (parts) {
    std::fputs("<div class=\"parts\">\n", fp);
  }
  const pin *q = c->firstpin;
  for (int part = 0; q != nullptr; ++part) {
    q = drawlistpart(c, q, std::min(d.rows, d.count - part * d.rows), part, d, cp, fp);
  }
  if (parts) {
    std::fputs("</div>\n", fp);
  }
}

void drawnopins(const drawing &d, FILE *fp) {
  opensvg(d.width, d.height, fp);
  drawbody(d, d.bodyh, false, false, fp);
  opentext("none", d.bodyx + d.bodyw / 2, MARGIN + d.bodyh / 2 + NOPINSDROP, "middle", fp);
  std::fputs("no pins", fp);
  closetext(fp);
  std::fputc('\n', fp);
  closesvg(fp);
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

int measurefigure(const drawing &d) {
  if (d.form != DRAW_LIST || d.count <= d.rows) {
    return std::max(d.width, MINFIGURE);
  }
  int parts = (d.count + d.rows - 1) / d.rows;
  int beside = std::min(parts, (PRINT_WIDTH + PARTGAP) / (d.width + PARTGAP));
  return std::max(beside * d.width + (beside - 1) * PARTGAP, MINFIGURE);
}

bool iswide(const drawing &d) {
  return measurefigure(d) > (PRINT_WIDTH - COLUMNGAP) / 2;
}
