#include "sheet.h"

#include "pagetext.h"
#include "sheetdraw.h"
#include "sheetlayout.h"

#include <cstring>

namespace {

// A long text without spaces wraps, where it would widen the page and the browser would print all of it
// smaller. Printed, a drawing is at most as tall as a page leaves beside the page's heading, its own
// heading and its caption; a list in parts may break between them, its heading and caption kept with
// its first and last.
const char STYLE[] = R"(@page { margin: 10mm; }
html { background: #fff; color: #000; }
body { font-family: sans-serif; margin: 16px; overflow-wrap: anywhere; word-break: break-word; }
h1 { font-size: 20px; margin: 0 0 4px; }
header p { font-size: 13px; margin: 0 0 20px; }
main { display: flex; flex-wrap: wrap; align-items: flex-start; gap: 28px 36px; }
figure { margin: 0; max-width: 100%; break-inside: avoid; page-break-inside: avoid; }
figure.inparts { break-inside: auto; page-break-inside: auto; }
.parts { display: flex; flex-wrap: wrap; align-items: flex-start; gap: 12px 16px; }
h2 { font-size: 16px; font-weight: normal; margin: 0 0 8px; break-after: avoid; page-break-after: avoid; }
h2 .sys { font-size: 30px; font-weight: bold; margin-right: 12px; }
h2 .name { font-weight: bold; margin-right: 12px; }
h2 .mfg { font-family: monospace; font-size: 15px; }
figcaption { font-size: 13px; margin-top: 6px; break-before: avoid; page-break-before: avoid; }
svg { display: block; max-width: 100%; height: auto; }
svg text { fill: #000; }
svg .sig { font: bold 21px monospace; }
svg .mode { font: 16px monospace; }
svg .pname { font: 13px monospace; }
svg .pnum { font: 12px sans-serif; }
svg .none { font: italic 14px sans-serif; }
svg .body { fill: #fff; stroke: #000; stroke-width: 2; }
svg .inside { fill: #fff; }
svg .edge { fill: none; stroke: #000; stroke-width: 2; }
svg .cut { fill: none; stroke: #000; stroke-width: 2; stroke-dasharray: 6 5; }
svg .notch { fill: none; stroke: #000; stroke-width: 2; }
svg .lead { fill: #fff; stroke: #000; stroke-width: 1.5; }
svg .dot { fill: #000; }
@media print {
  body { margin: 0; }
  h1 { font-size: 18px; }
  header p { margin-bottom: 12px; }
  svg { width: auto; max-height: calc(100vh - 48mm); }
}
)";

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

void putheading(const chip *c, codepage &cp, FILE *fp) {
  std::fputs("<h2><span class=\"sys\">", fp);
  putfield(c->cnumsys, cp, fp);
  std::fputs("</span> <span class=\"name\">", fp);
  putfield(c->cname, cp, fp);
  std::fputs("</span> <span class=\"mfg\">", fp);
  putfield(c->cnummfg, cp, fp);
  std::fputs("</span></h2>\n", fp);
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
  notes->convertererrno = cp.openerrno;
  return std::ferror(fp) == 0;
}
