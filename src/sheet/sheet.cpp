// The bench sheet's page: its head, style, legend and every chip's figure in file order. Each figure is
// left to the drawing, each field's text to the page text.
#include "sheet/sheet.h"

#include "sheet/pagetext.h"
#include "sheet/sheetdraw.h"
#include "sheet/sheetlayout.h"

#include <array>
#include <cstring>
#include <string>

namespace {

// A long text without spaces wraps, where it would widen the page and the browser would print all of it
// smaller. Printed, a drawing is at most as tall as a page leaves beside the page's heading, its own
// heading and its caption; a list in parts may break between them, its heading and caption kept with
// its first and last. Narrow figures print in two columns, one chip after another down the page, so
// that a page holds as many as fit whole. Every field stands in an element of its own, isolated, so
// that no right-to-left text in one field can reorder another.
const char STYLE[] = R"(html { background: #fff; color: #000; }
body { font-family: sans-serif; margin: 16px; overflow-wrap: anywhere; word-break: break-word; }
h1 { font-size: 20px; margin: 0 0 4px; }
header p { font-size: 13px; margin: 0 0 6px; }
header p.setup { margin-bottom: 20px; }
header .key { font-family: monospace; font-size: 15px; }
header .setup .key { font: bold 17px sans-serif; margin: 0 2px; }
.blank { display: inline-block; width: 7em; border-bottom: 1px solid #000; }
.flow { display: flex; flex-wrap: wrap; align-items: flex-start; gap: 28px 36px; margin-bottom: 28px; }
main figure { margin-bottom: 28px; }
.flow figure { margin-bottom: 0; }
figure { margin: 0; max-width: 100%; break-inside: avoid; page-break-inside: avoid; }
figure.inparts { break-inside: auto; page-break-inside: auto; }
.parts { display: flex; flex-wrap: wrap; align-items: flex-start; gap: 12px 16px; }
.part { break-inside: avoid; page-break-inside: avoid; }
.partof { font-size: 13px; margin: 0 0 4px; }
.partof .whose, .partof .pins { display: block; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.partof .sys, .partof .name { font-weight: bold; }
h2 { font-size: 16px; font-weight: normal; margin: 0 0 8px; break-after: avoid; page-break-after: avoid; }
h2 .sys { font-size: 30px; font-weight: bold; margin-right: 12px; }
h2 .name { font-weight: bold; margin-right: 12px; }
h2 .mfg { font-family: monospace; font-size: 15px; }
figcaption { font-size: 13px; margin-top: 6px; break-before: avoid; page-break-before: avoid; }
figcaption .unlisted { display: block; }
h1 span, h2 span, header span, figcaption span, .partof span, svg text, svg tspan { unicode-bidi: isolate; }
svg { display: block; max-width: 100%; height: auto; }
svg text { fill: #000; }
svg .pinsig { font: bold 21px monospace; }
svg .mode { font: normal 16px monospace; }
svg .pname { font: 13px monospace; }
svg .bar { text-decoration: overline; }
svg .pnum { font: 14px sans-serif; }
svg .none { font: italic 14px sans-serif; }
svg .body { fill: #fff; stroke: #000; stroke-width: 2; }
svg .inside { fill: #fff; }
svg .edge { fill: none; stroke: #000; stroke-width: 2; }
svg .cut { fill: none; stroke: #000; stroke-width: 2; stroke-dasharray: 6 5; }
svg .notch { fill: none; stroke: #000; stroke-width: 2; }
svg .lead { fill: #fff; stroke: #000; stroke-width: 1.5; }
svg .unlisted { fill: #fff; stroke: #000; stroke-width: 1.5; stroke-dasharray: 3 3; }
svg .dot { fill: #000; }
@media print {
  body { margin: 0; }
  h1 { font-size: 16px; }
  header p { font-size: 11px; margin-bottom: 3px; }
  header p.setup { margin-bottom: 10px; }
  h2 .sys { font-size: 26px; }
  .flow { display: block; columns: 2; column-gap: 24px; }
  .flow figure { margin-bottom: 20px; }
  svg { width: auto; max-height: calc(100vh - 52mm); }
}
)";

// The meanings of the mode characters, in the order that the legend gives them.
struct modename {
  char mode;
  const char *meaning;
};

const std::array<modename, 6> MODES = {{
    {'I', "input"},
    {'O', "output"},
    {'B', "both"},
    {'P', "power"},
    {'N', "not connected"},
    {'X', "cut from its net by the set-up"},
}};

void putname(const char *name, codepage &cp, FILE *fp) {
  if (std::strcmp(name, "-") == 0) {
    std::fputs("standard input", fp);
  } else {
    puttext(name, std::strlen(name), cp, fp);
  }
}

// Every printed page's head, in the page's top margin: the structure file's name, and the page's number
// of all.
void putrunninghead(const char *name, codepage &cp, FILE *fp) {
  std::fputs("@page {\n  margin: 14mm 10mm 10mm;\n  @top-left { content: \"", fp);
  if (std::strcmp(name, "-") == 0) {
    std::fputs("standard input", fp);
  } else {
    putcsstext(name, std::strlen(name), cp, fp);
  }
  std::fputs(
      "\"; font: 10px sans-serif; vertical-align: bottom; padding-bottom: 2mm; "
      "overflow-wrap: anywhere; width: 75%; }\n"
      "  @top-right { content: \"page \" counter(page) \" of \" counter(pages); font: 10px sans-serif; "
      "vertical-align: bottom; padding-bottom: 2mm; padding-right: 1mm; white-space: nowrap; }\n}\n",
      fp);
}

using modeset = std::array<bool, 0x100>;

// The mode characters that the pins of P use; *ANY tells whether there is one.
modeset findmodes(const chip *p, bool *any) {
  modeset seen{};
  *any = false;
  for (const chip *c = p; c != nullptr; c = c->nextchip) {
    for (const pin *q = c->firstpin; q != nullptr; q = q->nextpin) {
      if (q->pmode > 0 && q->pmode < 0x100 && q->pmode != '\n') {
        seen[q->pmode] = true;
        *any = true;
      }
    }
  }
  return seen;
}

// The mode characters that the pins of P use, with the meaning of each that has one; any other is
// shown as it is.
void putlegend(const chip *p, codepage &cp, FILE *fp) {
  bool any = false;
  modeset seen = findmodes(p, &any);
  if (!any) {
    return;
  }
  std::fputs("<p class=\"legend\">Modes:", fp);
  const char *between = " ";
  for (const modename &m : MODES) {
    if (seen[static_cast<unsigned char>(m.mode)]) {
      std::fprintf(fp, "%s<span class=\"key\">%c</span> %s", between, m.mode, m.meaning);
      seen[static_cast<unsigned char>(m.mode)] = false;
      between = ", ";
    }
  }
  bool others = false;
  for (int mode = 1; mode < 0x100; ++mode) {
    if (seen[mode]) {
      std::fputs(others ? " " : between, fp);
      std::fputs("<span class=\"key\">", fp);
      putmodechar(mode, cp, fp);
      std::fputs("</span>", fp);
      others = true;
    }
  }
  std::fputs(others ? " as the file gives them.</p>\n" : ".</p>\n", fp);
}

void putpagehead(const chip *p, const char *name, const std::string &setup, codepage &cp, FILE *fp) {
  std::fputs("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n<title>",
             fp);
  putname(name, cp, fp);
  std::fputs(" \xE2\x80\x94 signature sheet</title>\n<style>\n", fp);
  putrunninghead(name, cp, fp);
  std::fputs(STYLE, fp);
  std::fputs("</style>\n</head>\n<body>\n<header>\n<h1>Signature sheet of <span class=\"file\">", fp);
  putname(name, cp, fp);
  std::fputs("</span></h1>\n<p>Each chip seen from above, notch at the top. At each pin: its number, its "
             "name inside the body, and outside its signature and its mode.</p>\n",
             fp);
  putlegend(p, cp, fp);
  if (!setup.empty()) {
    std::fputs("<p class=\"setup\">Set-up: ", fp);
    puttext(setup.data(), setup.size(), cp, fp);
    std::fputs(".</p>\n</header>\n", fp);
    return;
  }
  std::fputs(
      "<p class=\"setup\">Set-up: start <span class=\"blank\"></span> <span class=\"key\">\xE2\x86\x91 "
      "\xE2\x86\x93</span>, "
      "stop <span class=\"blank\"></span> <span class=\"key\">\xE2\x86\x91 \xE2\x86\x93</span>, clock <span "
      "class=\"blank\">"
      "</span> <span class=\"key\">\xE2\x86\x91 \xE2\x86\x93</span> (circle each edge).</p>\n</header>\n",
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

// The pin numbers of a COUNT-pin package that BYNUMBER lacks, in runs: "2, 4\u20136"; empty when none.
std::string listunlisted(const dippins &bynumber, int count) {
  std::string runs;
  for (int n = 1; n <= count; ++n) {
    if (bynumber[n] != nullptr) {
      continue;
    }
    int last = n;
    while (last < count && bynumber[last + 1] == nullptr) {
      ++last;
    }
    runs += (runs.empty() ? "" : ", ") + std::to_string(n);
    if (last > n) {
      runs += (last == n + 1 ? ", " : "\xE2\x80\x93") + std::to_string(last);
    }
    n = last;
  }
  return runs;
}

void putcaption(const chip *c, const drawing &d, const dippins &bynumber, codepage &cp, FILE *fp) {
  std::string unlisted = d.form == DRAW_DIP ? listunlisted(bynumber, d.count) : "";
  if (c->cfunc[0] == '\0' && unlisted.empty()) {
    return;
  }
  std::fputs("<figcaption>", fp);
  if (c->cfunc[0] != '\0') {
    std::fputs("<span class=\"func\">", fp);
    putfield(c->cfunc, cp, fp);
    std::fputs("</span>", fp);
  }
  if (!unlisted.empty()) {
    bool one = unlisted.find_first_of(",\xE2") == std::string::npos;
    std::fprintf(fp, "<span class=\"unlisted\">The file does not list pin%s %s.</span>", one ? "" : "s",
                 unlisted.c_str());
  }
  std::fputs("</figcaption>\n", fp);
}

// The heading, the drawing D and the caption of C, as wide as the drawing. A list in parts is the one
// figure that a printed page may break, between its parts.
void putchip(const chip *c, const drawing &d, const dippins &bynumber, codepage &cp, FILE *fp) {
  bool parts = d.form == DRAW_LIST && d.count > d.rows;
  std::fprintf(fp, "<figure%s style=\"width: %dpx\">\n", parts ? " class=\"inparts\"" : "", measurefigure(d));
  putheading(c, cp, fp);
  switch (d.form) {
  case DRAW_DIP:
    drawdip(bynumber, d, cp, fp);
    break;
  case DRAW_LIST:
    drawlist(c, d, cp, fp);
    break;
  case DRAW_NOPINS:
    drawnopins(d, fp);
    break;
  }
  putcaption(c, d, bynumber, cp, fp);
  std::fputs("</figure>\n", fp);
}

} // namespace

bool writesheet(const chip *p, const char *name, FILE *fp, sheetnotes *notes) {
  codepage cp;
  putpagehead(p, name, notes->setup, cp, fp);
  if (p == nullptr) {
    std::fputs("<p>The structure file lists no chips.</p>\n", fp);
  }
  std::fputs("<main>\n", fp);
  // Narrow figures one after another share a flow; a wide one stands between flows.
  bool inflow = false;
  // A failed write stays failed, so one look per chip stops a long page early.
  for (; p != nullptr && std::ferror(fp) == 0; p = p->nextchip) {
    dippins bynumber{};
    drawing d = measurechip(p, bynumber);
    bool wide = iswide(d);
    if (inflow == wide) {
      std::fputs(wide ? "</div>\n" : "<div class=\"flow\">\n", fp);
      inflow = !wide;
    }
    putchip(p, d, bynumber, cp, fp);
  }
  if (inflow) {
    std::fputs("</div>\n", fp);
  }
  std::fputs("</main>\n</body>\n</html>\n", fp);
  notes->convertererrno = cp.openerrno;
  return std::ferror(fp) == 0;
}
