// Draws one chip as its package or as a list, with the signature at each pin. Where each pin stands is
// left to the layout, the SVG elements to sheetsvg.
#include "sheet/sheetdraw.h"

#include "sheet/sheetsvg.h"

#include <algorithm>
#include <string>

namespace sigtable::sheet {

using namespace sigtable::structure;

namespace {

// The drawing's measures, in CSS pixels. Signatures are set in a 21px fixed-width face, which prints
// at 16 points: readable at arm's length; pin numbers in 14px, 10.5 points. The tallest package prints
// smaller to fit its page, its signatures at 11 points on Letter.
constexpr int MARGIN = 4;
constexpr int PITCH = 32;
constexpr int DIP_TOP = 26; // room for the notch and the dot above pin 1
constexpr int LIST_TOP = 8;
constexpr int BOTTOM = 8;
constexpr int BASELINE = 6; // below the middle of a row, the same for every text in it
constexpr int PIN_WIDTH = 28;
constexpr int PIN_HEIGHT = 18;
constexpr int GAP = 4;
constexpr int SIGNATURE_CHARACTER = 13;   // advance of a signature character
constexpr int NAME_CHARACTER_TENTHS = 79; // of a name character, in tenths
constexpr int NUMBER_CHARACTER = 8;
constexpr int NUMBER_PADDING = 12; // around a list's pin number
constexpr int MODE_WIDTH = 10;
constexpr int MODE_SPACE = 10; // the space between a mode and its signature, in the mode's face
constexpr int SHORTEST_SIGNATURE = 4;
constexpr int NAME_INSET = 8; // between a name and the edge of the body
constexpr int NAME_GAP = 24;  // between the names of one row
constexpr int DIP_LEAST_WIDTH = 96;
constexpr int LIST_LEAST_WIDTH = 110;
constexpr int NO_PINS_WIDTH = 160;
constexpr int NO_PINS_HEIGHT = 56;
constexpr int NO_PINS_DROP = 5; // of the words' baseline below the middle
constexpr int NOTCH_RADIUS = 10;
constexpr int DOT_INSET = 12; // of the dot's centre from the body's corner
constexpr int DOT_RADIUS = 4;
constexpr int LEAST_FIGURE_WIDTH = 300; // so that a small drawing's heading is not squeezed
constexpr int PART_GAP = 16;            // between the parts of a list side by side, as the style sets it
constexpr int COLUMN_GAP = 24;          // between the columns of a printed page, as the style sets it

const char EM_DASH[] = "\xE2\x80\x94";

// The whole record of Q, shown when the pointer rests on the pin.
void put_title(const structure_file &s, const pin *q, code_page_converter &converter, FILE *fp) {
  std::fputs("<title>Pin ", fp);
  put_field(s, q->number, converter, fp);
  std::fputs(": ", fp);
  put_field(s, q->name, converter, fp);
  std::fputs("\nFunction: ", fp);
  put_field(s, q->function, converter, fp);
  std::fputs("\nConnections: ", fp);
  put_field(s, q->connections, converter, fp);
  std::fputs("\nMode: ", fp);
  put_mode(q, converter, fp);
  std::fputs("\nSignature: ", fp);
  put_field(s, q->signature, converter, fp);
  std::fputs("</title>", fp);
}

// The width that the widest signature of chip C takes, never less than four characters.
int measure_signatures(const structure_file &s, const chip &c) {
  int widest = SHORTEST_SIGNATURE;
  for (const pin *q = pins_begin(s, c); q != pins_end(s, c); ++q) {
    widest = std::max(widest, count_field_characters(s, q->signature));
  }
  return widest * SIGNATURE_CHARACTER;
}

int measure_name(const structure_file &s, const pin *q) {
  return q == nullptr ? 0 : (count_field_characters(s, q->name) * NAME_CHARACTER_TENTHS + 9) / 10;
}

// Where the texts of ROW stand.
int row_baseline(int top, int row) {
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
void put_barred_name(const structure_file &s, const pin *q, code_page_converter &converter, FILE *fp) {
  const std::string_view text = field_text(s, q->name);
  const char *name = text.data();
  const std::size_t len = text.size();
  const std::size_t capacity = decltype(q->name)::CAPACITY;
  std::size_t plain = 0;
  for (std::size_t at = 0; at < len; ++at) {
    bool is_bar_start = name[at] == '/' && (at == 0 || name[at - 1] == '/') && at + 1 < len &&
                        name[at + 1] != '/' && name[at + 1] != ' ';
    if (!is_bar_start) {
      continue;
    }
    // Only the name's last piece can end in a character that the field cut short.
    put_field_text(name + plain, at - plain, at - plain + 1, converter, fp);
    std::size_t end = bar_end(name, at + 1, len);
    open_span("bar", fp);
    put_field_text(name + at + 1, end - at - 1, end == len ? capacity - at - 1 : end - at, converter, fp);
    close_span(fp);
    plain = end;
    at = end - 1;
  }
  put_field_text(name + plain, len - plain, capacity - plain, converter, fp);
}

// Q's name inside the body, squeezed into its column's room when it is wider.
void draw_name(const structure_file &s, const pin *q, const pin_columns &col, int baseline,
               code_page_converter &converter, FILE *fp) {
  open_text("pname", col.name_x, baseline, col.name_anchor, fp,
            measure_name(s, q) > col.name_width ? col.name_width : 0);
  put_barred_name(s, q, converter, fp);
  close_text(fp);
}

// Q's signature with its mode one space from it, on the side away from the body; an em dash stands for
// a signature that the file does not give, so that it does not look forgotten.
void draw_signature(const structure_file &s, const pin *q, const pin_columns &col, int baseline,
                    code_page_converter &converter, FILE *fp) {
  bool mode = q->mode != 0 && q->mode != '\n';
  open_text("pinsig", col.signature_x, baseline, col.signature_anchor, fp);
  // The space is the mode's, in its narrower face.
  if (mode && col.is_mode_before) {
    open_span("mode", fp);
    put_mode(q, converter, fp);
    std::fputc(' ', fp);
    close_span(fp);
  }
  open_span("sig", fp);
  if (q->signature.length != 0) {
    put_field(s, q->signature, converter, fp);
  } else {
    std::fputs(EM_DASH, fp);
  }
  close_span(fp);
  if (mode && !col.is_mode_before) {
    open_span("mode", fp);
    std::fputc(' ', fp);
    put_mode(q, converter, fp);
    close_span(fp);
  }
  close_text(fp);
}

// One pin at the row whose texts stand on BASELINE: the pin Q, or when Q is null a package pin that
// the file does not list, drawn as a dashed lead with NUMBER only.
void draw_pin(const structure_file &s, const pin *q, int number, const pin_columns &col, int baseline,
              code_page_converter &converter, FILE *fp) {
  open_group(fp);
  if (q != nullptr) {
    put_title(s, q, converter, fp);
  }
  put_rectangle(q != nullptr ? "lead" : "unlisted", col.pin_x, baseline - BASELINE - PIN_HEIGHT / 2,
                col.pin_width, PIN_HEIGHT, fp);
  open_text("pnum", col.pin_x + col.pin_width / 2, baseline, "middle", fp);
  if (q != nullptr) {
    put_field(s, q->number, converter, fp);
  } else {
    std::fprintf(fp, "%d", number);
  }
  close_text(fp);
  if (q != nullptr) {
    if (q->name.length != 0) {
      draw_name(s, q, col, baseline, converter, fp);
    }
    draw_signature(s, q, col, baseline, converter, fp);
  }
  close_group(fp);
}

// The body of D, BODY_HEIGHT high; an end that the body continues past, into the part before or after
// (OPEN_TOP, OPEN_BOTTOM), is drawn as a cut line.
void draw_body(const drawing &d, int body_height, bool open_top, bool open_bottom, FILE *fp) {
  int x = d.body_x;
  int right = d.body_x + d.body_width;
  int bottom = MARGIN + body_height;
  if (!open_top && !open_bottom) {
    put_rectangle("body", x, MARGIN, d.body_width, body_height, fp);
    std::fputc('\n', fp);
    return;
  }
  put_rectangle("inside", x, MARGIN, d.body_width, body_height, fp);
  std::fputc('\n', fp);
  std::string edge = vertical(x, MARGIN, bottom) + " " + vertical(right, MARGIN, bottom);
  if (!open_top) {
    edge += " " + horizontal(x, MARGIN, right);
  }
  if (!open_bottom) {
    edge += " " + horizontal(x, bottom, right);
  }
  put_path("edge", edge, fp);
  std::fputc('\n', fp);
  put_path("cut", horizontal(x, open_top ? MARGIN : bottom, right), fp);
  std::fputc('\n', fp);
  if (open_top && open_bottom) {
    put_path("cut", horizontal(x, bottom, right), fp);
    std::fputc('\n', fp);
  }
}

// Shares AVAILABLE between the widest names of the two sides, *LEFT and *RIGHT, when they need more: a side
// that needs less than half keeps what it needs, and the other side gets the rest.
void fit_names(int *left, int *right, int available) {
  if (*left + *right <= available) {
    return;
  }
  int half = available / 2;
  if (*left <= half) {
    *right = available - *left;
  } else if (*right <= half) {
    *left = available - *right;
  } else {
    *left = half;
    *right = available - half;
  }
}

// The body between two columns of pins, as wide as the names on both sides need, and the whole no
// wider than PRINT_WIDTH.
drawing measure_dip(const structure_file &s, const chip &c, const dip_pins &by_number) {
  drawing d{};
  d.form = DRAW_DIP;
  d.count = count_dip_pins(s, c);
  d.rows = d.count / 2;
  int left_name_width = 0;
  int right_name_width = 0;
  for (int k = 1; k <= d.rows; ++k) {
    left_name_width = std::max(left_name_width, measure_name(s, by_number[k]));
    right_name_width = std::max(right_name_width, measure_name(s, by_number[d.count + 1 - k]));
  }
  int signature_width = measure_signatures(s, c);
  int side = MARGIN + MODE_WIDTH + MODE_SPACE + signature_width + GAP + PIN_WIDTH;
  fit_names(&left_name_width, &right_name_width, PRINT_WIDTH - 2 * side - 2 * NAME_INSET - NAME_GAP);
  int signature_left = MARGIN + MODE_WIDTH + MODE_SPACE + signature_width;
  d.body_x = side;
  d.body_width =
      std::max(DIP_LEAST_WIDTH, NAME_INSET + left_name_width + NAME_GAP + right_name_width + NAME_INSET);
  int body_end = d.body_x + d.body_width;
  int signature_right = body_end + PIN_WIDTH + GAP;
  d.width = signature_right + signature_width + MODE_SPACE + MODE_WIDTH + MARGIN;
  d.body_height = DIP_TOP + d.rows * PITCH + BOTTOM;
  d.height = d.body_height + 2 * MARGIN;
  d.left = {d.body_x + NAME_INSET,
            "start",
            left_name_width,
            signature_left + GAP,
            PIN_WIDTH,
            signature_left,
            "end",
            true};
  d.right = {
      body_end - NAME_INSET, "end", right_name_width, body_end, PIN_WIDTH, signature_right, "start", false};
  return d;
}

// The body with one column of pins on its right, as wide as the names and numbers need, and the whole
// no wider than PRINT_WIDTH; its parts as tall as their rows need.
drawing measure_list(const structure_file &s, const chip &c) {
  drawing d{};
  d.form = DRAW_LIST;
  int name = 0;
  int number = 0;
  for (const pin *q = pins_begin(s, c); q != pins_end(s, c); ++q) {
    ++d.count;
    name = std::max(name, measure_name(s, q));
    number = std::max(number, count_field_characters(s, q->number));
  }
  d.rows = rows_per_part(d.count);
  int signature_width = measure_signatures(s, c);
  int pin_width = std::max(PIN_WIDTH, number * NUMBER_CHARACTER + NUMBER_PADDING);
  int pins = pin_width + GAP + signature_width + MODE_SPACE + MODE_WIDTH + MARGIN;
  name = std::min(name, PRINT_WIDTH - MARGIN - 2 * NAME_INSET - pins);
  d.body_x = MARGIN;
  d.body_width = std::max(LIST_LEAST_WIDTH, NAME_INSET + name + NAME_INSET);
  int body_end = d.body_x + d.body_width;
  int signature_at = body_end + pin_width + GAP;
  d.width = signature_at + signature_width + MODE_SPACE + MODE_WIDTH + MARGIN;
  d.body_height = LIST_TOP + d.rows * PITCH + BOTTOM;
  d.height = d.body_height + 2 * MARGIN;
  d.right = {body_end - NAME_INSET, "end", name, body_end, pin_width, signature_at, "start", false};
  return d;
}

drawing measure_no_pins() {
  drawing d{};
  d.form = DRAW_NO_PINS;
  d.body_x = MARGIN;
  d.body_width = NO_PINS_WIDTH;
  d.body_height = NO_PINS_HEIGHT;
  d.width = d.body_width + 2 * MARGIN;
  d.height = d.body_height + 2 * MARGIN;
  return d;
}

// The lines above a part of a list: whose part it is, with "(continued)" on every part but the first,
// so that a part printed on a page of its own still says so; and the range of its pins, from FIRST to
// LAST. Each is one line, so that the drawings of parts side by side begin level.
void put_part_line(const structure_file &s, const chip *c, const pin *first, const pin *last, int part,
                   code_page_converter &converter, FILE *fp) {
  std::fputs("<p class=\"partof\"><span class=\"whose\"><span class=\"sys\">", fp);
  put_field(s, c->system_number, converter, fp);
  std::fputs("</span> <span class=\"name\">", fp);
  put_field(s, c->name, converter, fp);
  std::fputs(part > 0 ? "</span> (continued)</span>" : "</span></span>", fp);
  std::fputs("<span class=\"pins\">pins <span class=\"range\">", fp);
  put_field(s, first->number, converter, fp);
  std::fputs("</span>\xE2\x80\x93<span class=\"range\">", fp);
  put_field(s, last->number, converter, fp);
  std::fputs("</span></span></p>\n", fp);
}

// One part of the list D of C: ROWS pins from FIRST, the part numbered PART from 0. Gives back the pin
// after it.
const pin *draw_list_part(const structure_file &s, const chip *c, const pin *first, int rows, int part,
                          const drawing &d, code_page_converter &converter, FILE *fp) {
  const pin *end = pins_end(s, *c);
  bool more = (part + 1) * d.rows < d.count;
  bool parts = d.count > d.rows;
  if (parts) {
    const pin *last = first;
    for (int row = 1; row < rows && last + 1 != end; ++row) {
      ++last;
    }
    // As wide as its drawing, so that the line above it wraps rather than widen it.
    std::fprintf(fp, "<div class=\"part\" style=\"width: %dpx\">\n", d.width);
    put_part_line(s, c, first, last, part, converter, fp);
  }
  int body_height = LIST_TOP + rows * PITCH + BOTTOM;
  open_svg(d.width, body_height + 2 * MARGIN, fp);
  draw_body(d, body_height, part > 0, more, fp);
  const pin *q = first;
  for (int row = 1; row <= rows && q != end; ++row, ++q) {
    draw_pin(s, q, 0, d.right, row_baseline(LIST_TOP, row), converter, fp);
  }
  close_svg(fp);
  if (parts) {
    std::fputs("</div>\n", fp);
  }
  return q;
}

} // namespace

void put_mode_character(int mode, code_page_converter &converter, FILE *fp) {
  if (mode == 0 || mode == '\n') {
    return;
  }
  if (mode < 0 || mode > 0xFF) {
    std::fputs(REPLACEMENT, fp);
    return;
  }
  char c = static_cast<char>(mode);
  put_text(&c, 1, converter, fp);
}

void put_mode(const pin *q, code_page_converter &converter, FILE *fp) {
  put_mode_character(q->mode, converter, fp);
}

void draw_dip(const structure_file &model, const dip_pins &by_number, const drawing &d,
              code_page_converter &converter, FILE *fp) {
  open_svg(d.width, d.height, fp);
  draw_body(d, d.body_height, false, false, fp);
  int middle = d.body_x + d.body_width / 2;
  std::string r = std::to_string(NOTCH_RADIUS);
  put_path("notch",
           "M " + std::to_string(middle - NOTCH_RADIUS) + " " + std::to_string(MARGIN) + " A " + r + " " + r +
               " 0 0 0 " + std::to_string(middle + NOTCH_RADIUS) + " " + std::to_string(MARGIN),
           fp);
  std::fputc('\n', fp);
  put_circle("dot", d.body_x + DOT_INSET, MARGIN + DOT_INSET, DOT_RADIUS, fp);
  std::fputc('\n', fp);
  for (int number = 1; number <= d.count; ++number) {
    pin_spot at = place_dip_pin(number, d.count);
    draw_pin(model, by_number[number], number, at.side == SIDE_LEFT ? d.left : d.right,
             row_baseline(DIP_TOP, at.row), converter, fp);
  }
  close_svg(fp);
}

void draw_list(const structure_file &model, const chip *c, const drawing &d, code_page_converter &converter,
               FILE *fp) {
  bool parts = d.count > d.rows;
  if (parts) {
    std::fputs("<div class=\"parts\">\n", fp);
  }
  const pin *q = pins_begin(model, *c);
  for (int part = 0; q != pins_end(model, *c); ++part) {
    q = draw_list_part(model, c, q, std::min(d.rows, d.count - part * d.rows), part, d, converter, fp);
  }
  if (parts) {
    std::fputs("</div>\n", fp);
  }
}

void draw_no_pins(const drawing &d, FILE *fp) {
  open_svg(d.width, d.height, fp);
  draw_body(d, d.body_height, false, false, fp);
  open_text("none", d.body_x + d.body_width / 2, MARGIN + d.body_height / 2 + NO_PINS_DROP, "middle", fp);
  std::fputs("no pins", fp);
  close_text(fp);
  std::fputc('\n', fp);
  close_svg(fp);
}

drawing measure_chip(const structure_file &model, const chip *c, dip_pins &by_number) {
  switch (choose_form(model, *c)) {
  case DRAW_DIP:
    sort_dip_pins(model, *c, by_number);
    return measure_dip(model, *c, by_number);
  case DRAW_LIST:
    return measure_list(model, *c);
  case DRAW_NO_PINS:
    break;
  }
  return measure_no_pins();
}

int measure_figure(const drawing &d) {
  if (d.form != DRAW_LIST || d.count <= d.rows) {
    return std::max(d.width, LEAST_FIGURE_WIDTH);
  }
  int parts = (d.count + d.rows - 1) / d.rows;
  int beside = std::min(parts, (PRINT_WIDTH + PART_GAP) / (d.width + PART_GAP));
  return std::max(beside * d.width + (beside - 1) * PART_GAP, LEAST_FIGURE_WIDTH);
}

bool is_wide(const drawing &d) {
  return measure_figure(d) > (PRINT_WIDTH - COLUMN_GAP) / 2;
}

} // namespace sigtable::sheet
