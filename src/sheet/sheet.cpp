// The bench sheet's page: its head, style, legend and every chip's figure in file order. Each figure is
// left to the drawing, each field's text to the page text.
#include "sheet/sheet.h"

#include "sheet/pagetext.h"
#include "sheet/sheetdraw.h"
#include "sheet/sheetlayout.h"

#include <array>
#include <cstring>
#include <string>

namespace sigtable::sheet {

using namespace sigtable::structure;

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
struct mode_name {
  char mode;
  const char *meaning;
};

const std::array<mode_name, 6> MODES = {{
    {'I', "input"},
    {'O', "output"},
    {'B', "both"},
    {'P', "power"},
    {'N', "not connected"},
    {'X', "cut from its net by the set-up"},
}};

void put_name(const char *name, code_page_converter &converter, FILE *fp) {
  if (std::strcmp(name, "-") == 0) {
    std::fputs("standard input", fp);
  } else {
    put_text(name, std::strlen(name), converter, fp);
  }
}

// Every printed page's head, in the page's top margin: the structure file's name, and "page N of M".
void put_running_head(const char *name, code_page_converter &converter, FILE *fp) {
  std::fputs("@page {\n  margin: 14mm 10mm 10mm;\n  @top-left { content: \"", fp);
  if (std::strcmp(name, "-") == 0) {
    std::fputs("standard input", fp);
  } else {
    put_css_text(name, std::strlen(name), converter, fp);
  }
  std::fputs(
      "\"; font: 10px sans-serif; vertical-align: bottom; padding-bottom: 2mm; "
      "overflow-wrap: anywhere; width: 75%; }\n"
      "  @top-right { content: \"page \" counter(page) \" of \" counter(pages); font: 10px sans-serif; "
      "vertical-align: bottom; padding-bottom: 2mm; padding-right: 1mm; white-space: nowrap; }\n}\n",
      fp);
}

using mode_set = std::array<bool, 0x100>;

// The mode characters that the pins of S use; *ANY tells whether there is one.
mode_set find_modes(const structure_file &s, bool *any) {
  mode_set seen{};
  *any = false;
  for (const pin &q : s.pins) {
    if (q.mode > 0 && q.mode != '\n') {
      seen[q.mode] = true;
      *any = true;
    }
  }
  return seen;
}

// The mode characters that the pins of S use, with the meaning of each that has one; any other is
// shown as it is.
void put_legend(const structure_file &s, code_page_converter &converter, FILE *fp) {
  bool any = false;
  mode_set seen = find_modes(s, &any);
  if (!any) {
    return;
  }
  std::fputs("<p class=\"legend\">Modes:", fp);
  const char *between = " ";
  for (const mode_name &m : MODES) {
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
      put_mode_character(mode, converter, fp);
      std::fputs("</span>", fp);
      others = true;
    }
  }
  std::fputs(others ? " as the file gives them.</p>\n" : ".</p>\n", fp);
}

void put_page_head(const structure_file &s, const char *name, const std::string &setup,
                   code_page_converter &converter, FILE *fp) {
  std::fputs("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n<title>",
             fp);
  put_name(name, converter, fp);
  std::fputs(" \xE2\x80\x94 signature sheet</title>\n<style>\n", fp);
  put_running_head(name, converter, fp);
  std::fputs(STYLE, fp);
  std::fputs("</style>\n</head>\n<body>\n<header>\n<h1>Signature sheet of <span class=\"file\">", fp);
  put_name(name, converter, fp);
  std::fputs("</span></h1>\n<p>Each chip seen from above, notch at the top. At each pin: its number, its "
             "name inside the body, and outside its signature and its mode.</p>\n",
             fp);
  put_legend(s, converter, fp);
  if (!setup.empty()) {
    std::fputs("<p class=\"setup\">Set-up: ", fp);
    put_text(setup.data(), setup.size(), converter, fp);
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

void put_heading(const structure_file &s, const chip *c, code_page_converter &converter, FILE *fp) {
  std::fputs("<h2><span class=\"sys\">", fp);
  put_field(s, c->system_number, converter, fp);
  std::fputs("</span> <span class=\"name\">", fp);
  put_field(s, c->name, converter, fp);
  std::fputs("</span> <span class=\"mfg\">", fp);
  put_field(s, c->maker_number, converter, fp);
  std::fputs("</span></h2>\n", fp);
}

// The pin numbers of a COUNT-pin package that BY_NUMBER lacks, in runs: "2, 4\u20136"; empty when none.
std::string list_unlisted(const dip_pins &by_number, int count) {
  std::string runs;
  for (int n = 1; n <= count; ++n) {
    if (by_number[n] != nullptr) {
      continue;
    }
    int last = n;
    while (last < count && by_number[last + 1] == nullptr) {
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

void put_caption(const structure_file &s, const chip *c, const drawing &d, const dip_pins &by_number,
                 code_page_converter &converter, FILE *fp) {
  std::string unlisted = d.form == DRAW_DIP ? list_unlisted(by_number, d.count) : "";
  if (c->function.length == 0 && unlisted.empty()) {
    return;
  }
  std::fputs("<figcaption>", fp);
  if (c->function.length != 0) {
    std::fputs("<span class=\"func\">", fp);
    put_field(s, c->function, converter, fp);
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
void put_chip(const structure_file &s, const chip *c, const drawing &d, const dip_pins &by_number,
              code_page_converter &converter, FILE *fp) {
  bool parts = d.form == DRAW_LIST && d.count > d.rows;
  std::fprintf(fp, "<figure%s style=\"width: %dpx\">\n", parts ? " class=\"inparts\"" : "",
               measure_figure(d));
  put_heading(s, c, converter, fp);
  switch (d.form) {
  case DRAW_DIP:
    draw_dip(s, by_number, d, converter, fp);
    break;
  case DRAW_LIST:
    draw_list(s, c, d, converter, fp);
    break;
  case DRAW_NO_PINS:
    draw_no_pins(d, fp);
    break;
  }
  put_caption(s, c, d, by_number, converter, fp);
  std::fputs("</figure>\n", fp);
}

} // namespace

bool write_sheet(const structure_file &model, const char *name, FILE *fp, sheet_notes *notes) {
  code_page_converter converter;
  put_page_head(model, name, notes->setup, converter, fp);
  if (model.chips.empty()) {
    std::fputs("<p>The structure file lists no chips.</p>\n", fp);
  }
  std::fputs("<main>\n", fp);
  // Narrow figures one after another share a flow; a wide one stands between flows.
  bool inflow = false;
  // A failed write stays failed, so one look per chip stops a long page early.
  for (std::size_t c = 0; c < model.chips.size() && std::ferror(fp) == 0; ++c) {
    const chip *p = &model.chips[c];
    dip_pins by_number{};
    drawing d = measure_chip(model, p, by_number);
    bool wide = is_wide(d);
    if (inflow == wide) {
      std::fputs(wide ? "</div>\n" : "<div class=\"flow\">\n", fp);
      inflow = !wide;
    }
    put_chip(model, p, d, by_number, converter, fp);
  }
  if (inflow) {
    std::fputs("</div>\n", fp);
  }
  std::fputs("</main>\n</body>\n</html>\n", fp);
  notes->converter_errno = converter.open_errno;
  return std::ferror(fp) == 0;
}

} // namespace sigtable::sheet
