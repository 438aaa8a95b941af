// Sheets as a user gets them on paper: printed to PDF by a real browser, and read back as text laid
// out as it is printed, and as the boxes of its words on each page.
#include "chiplists.h"
#include "reader/fileowner.h"
#include "runbinary.h"
#include "sheet/sheetlayout.h"
#include "structure/chipfile.h"
#include "structure/structureowner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace sigtable::reader;
using namespace sigtable::structure;
using namespace sigtable::sheet;

namespace {

const std::string EXAMPLE = std::string(SIGTABLE_EXAMPLES) + "/board.txt";
const std::string EXAMPLE_SHEET = std::string(SIGTABLE_EXAMPLES) + "/board-sheet.html";

// The page's margins, 10 mm, in points; the top margin, which holds the running head, 14 mm.
constexpr double MARGIN_PT = 10 / 25.4 * 72;
constexpr double TOP_MARGIN_PT = 14 / 25.4 * 72;
// Slack for the boxes that pdftotext reads, in points.
constexpr double SLACK_PT = 1;
// What a signature must print at, at the least, to be read at arm's length.
constexpr double LEAST_SIGNATURE_POINTS = 11;

// The full name of the first of NAMES found on the search path; empty when none is.
std::string find_program(const std::vector<std::string> &names) {
  const char *path = std::getenv("PATH");
  for (const std::string &name : names) {
    std::stringstream path_folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(path_folders, dir, ':')) {
      std::string full = (dir.empty() ? "." : dir) + "/" + name;
      if (access(full.c_str(), X_OK) == 0) {
        return full;
      }
    }
  }
  return {};
}

std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> found;
  std::stringstream in(text);
  std::string word;
  while (in >> word) {
    found.push_back(word);
  }
  return found;
}

// The structure file whose fields are looked at.
const structure_file *viewed = nullptr;

template <std::size_t N> std::string field_text(field<N> f) {
  return std::string(field_text(*viewed, f));
}

template <std::size_t N> std::vector<std::string> field_words(field<N> f) {
  return words(field_text(f));
}

// A pin's name as the page prints it: the / of an active-low name is drawn as a bar over the name,
// which the text of the page does not show.
std::vector<std::string> name_words(const pin *q) {
  std::string name = field_text(q->name);
  std::string printed;
  for (std::size_t i = 0; i < name.size(); ++i) {
    bool bar = name[i] == '/' && (i == 0 || name[i - 1] == '/') && i + 1 < name.size() &&
               name[i + 1] != '/' && name[i + 1] != ' ';
    printed += bar ? "" : name.substr(i, 1);
  }
  return words(printed);
}

// What a row of the drawing reads from left to right: pin A's mode, signature, number and name, then
// pin B's name, number, signature and mode.
std::vector<std::string> row_words(const pin *a, const pin *b) {
  std::vector<std::string> row;
  auto add = [&row](const std::vector<std::string> &more) {
    row.insert(row.end(), more.begin(), more.end());
  };
  if (a->mode != 0 && a->mode != '\n') {
    row.push_back(std::string(1, static_cast<char>(a->mode)));
  }
  // An em dash stands for a signature that the file does not give.
  auto signature = [](const pin *q) {
    return q->signature.length != 0 ? field_words(q->signature) : std::vector<std::string>{"\xE2\x80\x94"};
  };
  add(signature(a));
  add(field_words(a->number));
  add(name_words(a));
  add(name_words(b));
  add(field_words(b->number));
  add(signature(b));
  if (b->mode != 0 && b->mode != '\n') {
    row.push_back(std::string(1, static_cast<char>(b->mode)));
  }
  return row;
}

std::string joined(const std::vector<std::string> &w) {
  std::string s;
  for (const std::string &x : w) {
    s += (s.empty() ? "" : " ") + x;
  }
  return s;
}

// Whether one line of TEXT holds ROW's words one after the other.
bool on_one_line(const std::string &text, const std::vector<std::string> &row) {
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string padded = " " + joined(words(line)) + " ";
    if (padded.find(" " + joined(row) + " ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

chip_list read_structure_file(const std::string &path) {
  structure_owner held;
  held.in = file_owner(std::fopen(path.c_str(), "r"));
  if (held.in.fp == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return {};
  }
  read_fault fault = READ_OK;
  read_notes notes;
  read_structure(held.root, held.in.fp, &fault, &notes);
  EXPECT_EQ(fault, READ_OK);
  return std::move(held.root);
}

// A word of the printed text, and its box in points from the page's top left corner.
struct printed_word {
  std::string text;
  double left;
  double top;
  double right;
  double bottom;
};

struct printed_page {
  double width;
  double height;
  std::vector<printed_word> words; // below the top margin
  std::vector<printed_word> head;  // in it: the running head
};

// The number after NAME=" in TAG, -1 where there is none; one not closed by its quote fails the test.
double attribute(const std::string &tag, const char *name) {
  std::size_t at = tag.find(std::string(" ") + name + "=\"");
  if (at == std::string::npos) {
    return -1;
  }
  const char *start = tag.c_str() + at + std::strlen(name) + 3;
  char *end = nullptr;
  double n = std::strtod(start, &end);
  if (end == start || *end != '"') {
    ADD_FAILURE() << "not a number: " << name << " in " << tag;
    return -1;
  }
  return n;
}

// The pages and words of pdftotext's -bbox output.
std::vector<printed_page> read_boxes(const std::string &xhtml_text) {
  std::vector<printed_page> pages;
  std::stringstream lines(xhtml_text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("<page ") != std::string::npos) {
      pages.push_back({attribute(line, "width"), attribute(line, "height"), {}, {}});
    } else if (line.find("<word ") != std::string::npos && !pages.empty()) {
      std::size_t open = line.find('>');
      std::size_t close = line.find("</word>");
      printed_word w{line.substr(open + 1, close - open - 1), attribute(line, "xMin"),
                     attribute(line, "yMin"), attribute(line, "xMax"), attribute(line, "yMax")};
      (w.bottom <= TOP_MARGIN_PT ? pages.back().head : pages.back().words).push_back(w);
    }
  }
  return pages;
}

// A sheet printed: its text as pdftotext lays it out, and its pages' words.
struct printout {
  std::string text;
  std::vector<printed_page> pages;
};

// The tools that print and read back; empty names where they are missing.
struct print_tools {
  std::string browser = find_program({"chromium", "chromium-browser"});
  std::string pdftotext = find_program({"pdftotext"});
};

// The page HTML printed by the browser on paper of the @page size PAPER ("" for the browser's own,
// Letter), and read back.
// PAGE printed by the browser and read back by pdftotext, as the text laid out and the words' boxes.
void print_page(const print_tools &tools, const std::string &page, std::string *text_out,
                std::string *boxes_out) {
  temporary_folder temporary;
  const std::string &dir = temporary.path;
  write_file(dir + "/sheet.html", page);
  std::vector<std::string> args{tools.browser,
                                "--headless",
                                "--disable-gpu",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--user-data-dir=" + dir + "/profile",
                                "--no-pdf-header-footer",
                                "--print-to-pdf=" + dir + "/sheet.pdf"};
  // Its sandbox refuses to start for root, and is needed for no one else.
  if (geteuid() == 0) {
    args.push_back("--no-sandbox");
  }
  args.push_back("file://" + dir + "/sheet.html");
  run_result printed = run_binary(dir, "", 120.0, args, "export HOME=\"$PWD\"");
  EXPECT_FALSE(printed.timed_out) << printed.err;
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_TRUE(file_exists(dir + "/sheet.pdf")) << printed.err;
  run_result text = run_binary(dir, "", 60.0, {tools.pdftotext, "-layout", dir + "/sheet.pdf", "-"});
  EXPECT_EQ(text.status, 0) << text.err;
  run_result boxes = run_binary(dir, "", 60.0, {tools.pdftotext, "-bbox", dir + "/sheet.pdf", "-"});
  EXPECT_EQ(boxes.status, 0) << boxes.err;
  *text_out = text.out;
  *boxes_out = boxes.out;
}

// Holds an exclusive lock on a file for as long as it lives.
struct file_lock {
  int fd;
  explicit file_lock(const std::string &path) : fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd >= 0) {
      flock(fd, LOCK_EX);
    }
  }
  ~file_lock() {
    if (fd >= 0) {
      close(fd);
    }
  }
  file_lock(const file_lock &) = delete;
  file_lock &operator=(const file_lock &) = delete;
};

// The page HTML printed by the browser on paper of the @page size PAPER ("" for the browser's own,
// Letter), and read back. Each case runs in a process of its own and many print the same sheet, and a
// print takes Chromium seconds; so the prints are kept in the build tree by the page's bytes, and a
// process that finds another printing the same page waits for it.
printout print_html(const print_tools &tools, const std::string &html, const std::string &paper) {
  std::string page = html;
  if (!paper.empty()) {
    std::size_t head = page.find("</head>");
    page.insert(head == std::string::npos ? 0 : head, "<style>@page { size: " + paper + "; }</style>\n");
  }
  std::string text;
  std::string boxes;
  struct stat browser {};
  (void)stat(tools.browser.c_str(), &browser);
  const std::string key = tools.browser + "\n" + std::to_string(browser.st_mtime) + "\n" + page;
  const std::string kept =
      std::string(SIGTABLE_PRINT_CACHE) + "/" + std::to_string(std::hash<std::string>{}(key));
  (void)mkdir(SIGTABLE_PRINT_CACHE, 0755);
  file_lock lock(kept + ".lock");
  if (file_exists(kept + ".text") && file_exists(kept + ".boxes")) {
    text = read_file(kept + ".text");
    boxes = read_file(kept + ".boxes");
  } else {
    print_page(tools, page, &text, &boxes);
    if (!::testing::Test::HasFailure()) {
      write_file(kept + ".boxes.part", boxes);
      write_file(kept + ".text.part", text);
      EXPECT_EQ(rename((kept + ".boxes.part").c_str(), (kept + ".boxes").c_str()), 0);
      EXPECT_EQ(rename((kept + ".text.part").c_str(), (kept + ".text").c_str()), 0);
    }
  }
  printout got;
  got.text = text;
  got.pages = read_boxes(boxes);
  return got;
}

#define REQUIRE_PRINTING(tools)                                                                              \
  do {                                                                                                       \
    if ((tools).browser.empty()) {                                                                           \
      GTEST_SKIP() << "no Chromium on the search path (.ci/deps installs the chromium package): the sheet "  \
                      "was not printed";                                                                     \
    }                                                                                                        \
    ASSERT_FALSE((tools).pdftotext.empty()) << "pdftotext is missing: .ci/deps installs poppler-utils";      \
  } while (0)

// Each package's pins 1 and N, and N/2 and N/2+1, stand left and right on one printed line.
TEST(Print, RowsOfEveryPackageStandOnOneLine) {
  print_tools tools;
  REQUIRE_PRINTING(tools);
  std::string text = print_html(tools, read_file(EXAMPLE_SHEET), "").text;

  chip_list list = read_structure_file(EXAMPLE);
  int packages = 0;
  viewed = &list;
  for (const chip &chip_of : list.chips) {
    const chip *c = &chip_of;
    if (choose_form(list, *c) != DRAW_DIP) {
      continue;
    }
    ++packages;
    int n = count_dip_pins(list, *c);
    dip_pins by_number{};
    sort_dip_pins(list, *c, by_number);
    for (int a : {1, n / 2}) {
      int b = n + 1 - a;
      ASSERT_NE(by_number[a], nullptr);
      ASSERT_NE(by_number[b], nullptr);
      std::vector<std::string> row = row_words(by_number[a], by_number[b]);
      EXPECT_TRUE(on_one_line(text, row)) << field_text(c->system_number) << " pins " << a << " and " << b
                                          << ": \"" << joined(row) << "\" not on one line of\n"
                                          << text;
    }
  }
  EXPECT_EQ(packages, 3);
}

// Where each word stands: its page from 0, and its box.
struct word_spot {
  int page = -1;
  printed_word word;
};

// Every word of PRINTED below the running heads by its text, where it printed first, and how often it
// printed in *TIMES: a drawing cut by a page break prints the words of the row that it cuts on both
// pages, and a list in parts repeats its chip's system number.
std::map<std::string, word_spot> find_words(const printout &printed, std::map<std::string, int> *times) {
  std::map<std::string, word_spot> spots;
  for (std::size_t p = 0; p < printed.pages.size(); ++p) {
    for (const printed_word &w : printed.pages[p].words) {
      ++(*times)[w.text];
      spots.emplace(w.text, word_spot{static_cast<int>(p), w});
    }
  }
  return spots;
}

// A chip of every size that prints badly when nothing takes care: a 64-pin package with the longest
// names and signatures that the file holds, a list of 100 pins, and a function that is one long word.
// Every signature is a word of its own, unlike any other on the page.
std::string tall_board() {
  std::string s = "U1\nMC68000P8\n68000 CPU\nCentral processor\n";
  for (int n = 1; n <= 64; ++n) {
    std::string name = "D" + std::to_string(n) + "_" + std::string(34, 'X');
    char signature[8];
    std::snprintf(signature, sizeof signature, "Q%06d", n);
    s += std::to_string(n) + "\n" + name.substr(0, 34) + "\nData\nU2.1\nI" + signature + "\n";
  }
  s += "$U2\nGA100\nGate array\nGlue logic\n";
  for (int n = 1; n <= 100; ++n) {
    char signature[8];
    std::snprintf(signature, sizeof signature, "L%03d", n);
    s += "P" + std::to_string(n) + "\nIO" + std::to_string(n) + "\nIO\nU1.1\nO" + signature + "\n";
  }
  s += "$U3\nSN74LS00N\nQuad NAND\n";
  std::string drives = "DRIVES:";
  for (int n = 1; drives.size() < 96; ++n) {
    drives += "U" + std::to_string(n % 9 + 2) + "." + std::to_string(n % 14 + 1) + ",";
  }
  s += drives.substr(0, 96) + "\n";
  for (int n = 1; n <= 14; ++n) {
    char signature[8];
    std::snprintf(signature, sizeof signature, "T%03d", n);
    s += std::to_string(n) + "\nN" + std::to_string(n) + "\nIn\nU1.1\nI" + signature + "\n";
  }
  return s + "$";
}

// The face FONT at 75 points (100px), as CSS writes it without its size, such as "bold monospace" for
// the signatures: the height of the box that pdftotext gives its words, per point.
double measure_box_height(const print_tools &tools, const std::string &font = "bold monospace") {
  std::string style = font;
  style.insert(style.rfind(' ') == std::string::npos ? 0 : style.rfind(' ') + 1, "100px ");
  const std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"/><style>@page { margin: 10mm; } "
      "body { margin: 0; }</style></head><body><p style=\"margin: 0; font: " +
      style + "\">M</p></body></html>";
  printout printed = print_html(tools, page, "");
  if (printed.pages.empty() || printed.pages[0].words.size() != 1) {
    ADD_FAILURE() << "the measuring page printed otherwise: " << printed.text;
    return 1;
  }
  const printed_word &m = printed.pages[0].words[0];
  return (m.bottom - m.top) / 75;
}

struct paper_case {
  const char *name;
  const char *size; // for @page
  double width;     // in points
  double height;
};

void PrintTo(const paper_case &c, std::ostream *os) {
  *os << c.name;
}

class Paper : public testing::TestWithParam<paper_case> {
protected:
  static void SetUpTestSuite() {
    print_tools tools;
    if (tools.browser.empty() || tools.pdftotext.empty()) {
      return;
    }
    box_per_point = measure_box_height(tools);
    temporary_folder temporary;
    const std::string &dir = temporary.path;
    // A structure file's name that is one long word, as a deep path is.
    const std::string folder = "a_folder_whose_name_is_long_and_has_no_space/and_another_one_within_it";
    run_result made = run_binary(dir, "", 10.0, {"/bin/mkdir", "-p", folder});
    EXPECT_EQ(made.status, 0) << made.err;
    structure_name = folder + "/the_structure_file_of_the_board.txt";
    write_file(dir + "/" + structure_name, tall_board());
    run_result sheet = run_binary(dir, "", 10.0, {SIGTABLE_BIN, "--sheet", structure_name});
    EXPECT_EQ(sheet.status, 0) << sheet.err;
    html = sheet.out;
    list = new structure_file(read_structure_file(dir + "/" + structure_name));
    viewed = list;
  }

  static void TearDownTestSuite() {
    delete list;
    list = nullptr;
    printouts.clear();
  }

  void SetUp() override {
    REQUIRE_PRINTING(tools);
    // Printed once for each paper, and looked at by every test.
    auto at = printouts.find(GetParam().name);
    if (at == printouts.end()) {
      at = printouts.emplace(GetParam().name, print_html(tools, html, GetParam().size)).first;
    }
    printed = at->second;
    spots = find_words(printed, &times);
  }

  // Where the signature of Q printed; fails when it did not, or more than once.
  word_spot signature_spot(const pin *q) {
    std::string signature = field_text(q->signature);
    auto at = spots.find(signature);
    if (at == spots.end()) {
      ADD_FAILURE() << "signature " << signature << " not printed";
      return {};
    }
    EXPECT_EQ(times[signature], 1) << "signature " << signature << " printed more than once";
    return at->second;
  }

  static double box_per_point;
  static std::map<std::string, printout> printouts;
  static std::string structure_name;
  static std::string html;
  static structure_file *list;
  print_tools tools;
  printout printed;
  std::map<std::string, word_spot> spots;
  std::map<std::string, int> times;
};

double Paper::box_per_point = 1;
std::map<std::string, printout> Paper::printouts;
std::string Paper::structure_name;
std::string Paper::html;
structure_file *Paper::list = nullptr;

// The page of the paper asked for, with nothing cut at its edges and nothing made smaller to fit: the
// maker's number in its 15px face prints at 11.25 points.
TEST_P(Paper, EveryWordStandsWithinTheMargins) {
  ASSERT_FALSE(printed.pages.empty());
  for (std::size_t p = 0; p < printed.pages.size(); ++p) {
    const printed_page &page = printed.pages[p];
    EXPECT_NEAR(page.width, GetParam().width, 1) << "page " << p + 1;
    EXPECT_NEAR(page.height, GetParam().height, 1) << "page " << p + 1;
    for (const printed_word &w : page.words) {
      EXPECT_GE(w.left, MARGIN_PT - SLACK_PT) << w.text << " on page " << p + 1;
      EXPECT_GE(w.top, TOP_MARGIN_PT - SLACK_PT) << w.text << " on page " << p + 1;
      EXPECT_LE(w.right, page.width - MARGIN_PT + SLACK_PT) << w.text << " on page " << p + 1;
      EXPECT_LE(w.bottom, page.height - MARGIN_PT + SLACK_PT) << w.text << " on page " << p + 1;
    }
    // The running head stands between the side margins, clear of the paper's edge.
    EXPECT_FALSE(page.head.empty()) << "page " << p + 1;
    for (const printed_word &w : page.head) {
      EXPECT_GE(w.left, MARGIN_PT - SLACK_PT) << w.text << " on page " << p + 1;
      EXPECT_GE(w.top, MARGIN_PT / 2) << w.text << " on page " << p + 1;
      EXPECT_LE(w.right, page.width - MARGIN_PT + SLACK_PT) << w.text << " on page " << p + 1;
    }
  }
  ASSERT_EQ(spots.count("MC68000P8"), 1U);
  const printed_word &mfg = spots["MC68000P8"].word;
  EXPECT_NEAR((mfg.bottom - mfg.top) / box_per_point, 11.25, 0.2) << "the page was printed smaller";
}

// The first page begins with the first chip, and the package is whole on it: its heading, every
// signature large enough to read, each row on one line, and its caption.
TEST_P(Paper, TallestPackageIsWholeOnThePage) {
  ASSERT_NE(list, nullptr);
  ASSERT_FALSE(list->chips.empty());
  ASSERT_EQ(choose_form(*list, list->chips[0]), DRAW_DIP);
  ASSERT_EQ(spots.count("U1"), 1U);
  EXPECT_EQ(spots["U1"].page, 0) << "the first chip is not on the first page";
  ASSERT_EQ(spots.count("processor"), 1U);
  EXPECT_EQ(spots["processor"].page, spots["U1"].page) << "the caption left on another page";
  dip_pins by_number{};
  sort_dip_pins(*list, list->chips[0], by_number);
  for (int n = 1; n <= 64; ++n) {
    word_spot signature = signature_spot(by_number[n]);
    EXPECT_EQ(signature.page, spots["U1"].page) << "pin " << n;
    EXPECT_GE((signature.word.bottom - signature.word.top) / box_per_point, LEAST_SIGNATURE_POINTS)
        << "pin " << n;
    word_spot opposite = signature_spot(by_number[65 - n]);
    EXPECT_NEAR(signature.word.top, opposite.word.top, 0.5) << "pins " << n << " and " << 65 - n;
  }
}

// The list in parts, each whole on a page and read in file order: down a part, and from part to part
// across the page, then down the page, then on the next page.
TEST_P(Paper, LongListIsReadInPartsInFileOrder) {
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->chips.size(), 2U);
  const chip *c = &list->chips[1];
  ASSERT_EQ(choose_form(*list, *c), DRAW_LIST);
  int rows = rows_per_part(100);
  int row = 0;
  word_spot first;
  word_spot last;
  word_spot part_first;
  for (const pin *q = pins_begin(*list, *c); q != pins_end(*list, *c); ++q, ++row) {
    word_spot signature = signature_spot(q);
    EXPECT_NEAR((signature.word.bottom - signature.word.top) / box_per_point, 15.75, 0.2)
        << "a part was printed smaller";
    if (row == 0) {
      first = signature;
    } else if (row % rows == 0) {
      bool is_next_page = signature.page > part_first.page;
      bool beside = signature.page == part_first.page && signature.word.left > part_first.word.left &&
                    std::abs(signature.word.top - part_first.word.top) < 0.5;
      bool below = signature.page == part_first.page && signature.word.top > last.word.bottom;
      EXPECT_TRUE(is_next_page || beside || below)
          << field_text(q->signature) << " does not follow the part before";
    } else {
      EXPECT_EQ(signature.page, last.page) << field_text(q->signature) << ": a part cut by the page";
      EXPECT_GT(signature.word.top, last.word.bottom) << field_text(q->signature);
      EXPECT_NEAR(signature.word.left, last.word.left, 0.5) << field_text(q->signature);
    }
    if (row % rows == 0) {
      part_first = signature;
    }
    last = signature;
  }
  EXPECT_EQ(row, 100);
  ASSERT_EQ(spots.count("U2"), 1U);
  EXPECT_EQ(spots["U2"].page, first.page) << "the heading apart from the first part";
  ASSERT_EQ(spots.count("logic"), 1U);
  EXPECT_EQ(spots["logic"].page, last.page) << "the caption apart from the last part";
}

// How many words, one after the other on one page, make up TEXT where it is printed in pieces across
// lines; 0 when no words do.
int count_pieces(const printout &printed, const std::string &text) {
  for (const printed_page &page : printed.pages) {
    std::string found;
    int pieces = 0;
    for (const printed_word &w : page.words) {
      if (text.compare(found.size(), w.text.size(), w.text) != 0) {
        found.clear();
        pieces = 0;
      }
      if (text.compare(found.size(), w.text.size(), w.text) == 0) {
        found += w.text;
        ++pieces;
      }
      if (found == text) {
        return pieces;
      }
    }
  }
  return 0;
}

// A word longer than a line breaks where it must: the caption that is one long word, and the
// structure file's name in the page's heading.
TEST_P(Paper, LongWordsWrap) {
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->chips.size(), 3U);
  const chip *c = &list->chips[2];
  std::string function = field_text(c->function);
  ASSERT_EQ(function.size(), 96U);
  EXPECT_GE(count_pieces(printed, function), 2);
  EXPECT_GE(count_pieces(printed, structure_name), 2);
}

// Boards printed for one thing each, on every paper.
std::string partial_board() {
  std::string s =
      "U1\nSN74LS04N\nHex inverter\nPins 1, 3 and 7 "
      "only\n1\n1A\nIn\nC\nIA001\n3\n2A\nIn\nC\nIA003\n7\nGND\nG\n"
      "C\nPA007\n$U2\nSN74LS00N\nQuad NAND\nPins 1, 7 and 14 only\n1\n1A\nIn\nC\nIB001\n7\nGND\nG\nC\nPB007\n"
      "14\nVCC\nV\nC\nPB014\n$U3\nSN74LS02N\nQuad NOR\nNumbers with leading zeros\n";
  for (int n = 1; n <= 14; ++n) {
    char number[4];
    std::snprintf(number, sizeof number, "%02d", n);
    char signature[8];
    std::snprintf(signature, sizeof signature, "C%03d", n);
    // Pin 5 has no signature.
    s += std::string(number) + "\nQ" + std::to_string(n) + "\nIn\nC\nI" + (n == 5 ? "" : signature) + "\n";
  }
  return s + "$";
}

// Thirty chips of mixed sizes, two of them 40-pin packages; every signature its own word.
std::string thirty_board() {
  const int sizes[] = {14, 16, 8,  20, 14, 40, 16, 14, 24, 8,  28, 14, 16, 18, 20,
                       14, 8,  16, 14, 40, 14, 16, 20, 8,  14, 16, 24, 14, 16, 28};
  std::string s;
  int chip = 0;
  for (int size : sizes) {
    ++chip;
    s += "U" + std::to_string(chip) + "\nSN74LS" + std::to_string(chip) + "N\nChip " + std::to_string(chip) +
         "\nFunction of chip " + std::to_string(chip) + "\n";
    for (int n = 1; n <= size; ++n) {
      char signature[16];
      std::snprintf(signature, sizeof signature, "K%02d%02d", chip % 100, n % 100);
      s += std::to_string(n) + "\nN" + std::to_string(n) + "\nF\nC\nI" + signature + "\n";
    }
    s += "$";
  }
  return s;
}

std::string long_list_board() {
  std::string s = "U7\nGAL150\nWide gate array\nGlue\n";
  for (int n = 1; n <= 150; ++n) {
    char signature[8];
    std::snprintf(signature, sizeof signature, "M%03d", n);
    s += "P" + std::to_string(n) + "\nIO" + std::to_string(n) + "\nIO\nC\nO" + signature + "\n";
  }
  return s + "$";
}

class Board : public testing::TestWithParam<paper_case> {
protected:
  void SetUp() override { REQUIRE_PRINTING(tools); }

  // The sheet of the structure file NAME that holds STRUCTURE, printed on this paper; once a run.
  const printout &print_board(const std::string &name, const std::string &structure) {
    std::string key = name + " on " + GetParam().name;
    auto at = printouts.find(key);
    if (at == printouts.end()) {
      temporary_folder dir;
      write_file(dir.at(name), structure);
      run_result sheet = run_binary(dir.path, "", 10.0, {SIGTABLE_BIN, "--sheet", name});
      EXPECT_EQ(sheet.status, 0) << sheet.err;
      at = printouts.emplace(key, print_html(tools, sheet.out, GetParam().size)).first;
    }
    return at->second;
  }

  static std::map<std::string, printout> printouts;
  print_tools tools;
};

std::map<std::string, printout> Board::printouts;

double middle(const printed_word &w) {
  return (w.top + w.bottom) / 2;
}

// The words of page P of PRINTED that stand on the line of W, left to right.
std::vector<printed_word> same_line(const printout &printed, int p, const printed_word &w) {
  std::vector<printed_word> line;
  for (const printed_word &x : printed.pages[p].words) {
    if (std::abs(middle(x) - middle(w)) < 3) {
      line.push_back(x);
    }
  }
  std::sort(line.begin(), line.end(),
            [](const printed_word &a, const printed_word &b) { return a.left < b.left; });
  return line;
}

// Whether LINE holds the words WANT one after the other; a figure beside adds words of its own.
bool holds_in_turn(const std::vector<std::string> &line, const std::vector<std::string> &want) {
  return std::search(line.begin(), line.end(), want.begin(), want.end()) != line.end();
}

std::vector<std::string> texts(const std::vector<printed_word> &line) {
  std::vector<std::string> found;
  found.reserve(line.size());
  for (const printed_word &w : line) {
    found.push_back(w.text);
  }
  return found;
}

// A chip is drawn as a package only when the file proves its size; then a pin stands on its own leg,
// the unlisted ones showing their numbers, and a pin without a signature shows an em dash.
TEST_P(Board, PartialChipsStandOnTheirLegs) {
  const printout &printed = print_board("partial.txt", partial_board());
  std::map<std::string, int> times;
  std::map<std::string, word_spot> spots = find_words(printed, &times);
  for (const char *signature :
       {"A001", "A003", "A007", "B001", "B007", "B014", "C001", "C007", "C008", "C010", "C014"}) {
    ASSERT_EQ(times[signature], 1) << signature;
  }
  // 1, 3 and 7: a list, down one side in file order.
  EXPECT_NEAR(spots["A001"].word.left, spots["A003"].word.left, 0.5);
  EXPECT_NEAR(spots["A003"].word.left, spots["A007"].word.left, 0.5);
  EXPECT_LT(spots["A001"].word.bottom, spots["A003"].word.top);
  EXPECT_LT(spots["A003"].word.bottom, spots["A007"].word.top);
  // 1, 7 and 14: a 14-pin package, pin 7 opposite the unlisted pin 8, pin 14 opposite pin 1.
  word_spot b007_spot = spots["B007"];
  EXPECT_TRUE(holds_in_turn(texts(same_line(printed, b007_spot.page, b007_spot.word)),
                            {"P", "B007", "7", "GND", "8"}))
      << joined(texts(same_line(printed, b007_spot.page, b007_spot.word)));
  EXPECT_NEAR(spots["B001"].word.top, spots["B014"].word.top, 0.5);
  EXPECT_LT(spots["B001"].word.right, spots["B014"].word.left);
  // 01 to 14: a package all the same.
  EXPECT_NEAR(spots["C001"].word.top, spots["C014"].word.top, 0.5);
  EXPECT_NEAR(spots["C007"].word.top, spots["C008"].word.top, 0.5);
  word_spot c010_spot = spots["C010"];
  EXPECT_TRUE(holds_in_turn(texts(same_line(printed, c010_spot.page, c010_spot.word)),
                            {"I", "\xE2\x80\x94", "05", "Q5", "Q10", "10", "C010", "I"}))
      << "pin 5 has no signature: " << joined(texts(same_line(printed, c010_spot.page, c010_spot.word)));
  // The caption names the unlisted pins.
  EXPECT_NE(printed.text.find("The file does not list pins 2\xE2\x80\x93"
                              "6, 8\xE2\x80\x93"
                              "13."),
            std::string::npos)
      << printed.text;
}

// Every page says which board it is of, and which page of how many.
TEST_P(Board, EveryPageHasItsRunningHead) {
  const printout &printed = print_board("thirty.txt", thirty_board());
  int count = static_cast<int>(printed.pages.size());
  ASSERT_GT(count, 1);
  for (int p = 0; p < count; ++p) {
    std::string head = joined(texts(printed.pages[p].head));
    EXPECT_EQ(head, "thirty.txt page " + std::to_string(p + 1) + " of " + std::to_string(count));
  }
}

// Chips follow one another down the page where they fit whole: no page but the last is left half
// empty.
TEST_P(Board, PagesAreFilled) {
  const printout &printed = print_board("thirty.txt", thirty_board());
  ASSERT_GT(printed.pages.size(), 1U);
  for (std::size_t p = 0; p + 1 < printed.pages.size(); ++p) {
    const printed_page &page = printed.pages[p];
    double lowest = 0;
    for (const printed_word &w : page.words) {
      lowest = std::max(lowest, w.bottom);
    }
    EXPECT_GT(lowest, page.height * 0.7) << "page " << p + 1 << " of " << printed.pages.size();
  }
}

// Every page that a long list prints on names its chip; those after the first say that it goes on (the
// first may too, beside its first part).
TEST_P(Board, LongListSaysWhoseItIsOnEveryPage) {
  const printout &printed = print_board("long.txt", long_list_board());
  std::map<std::string, int> times;
  std::map<std::string, word_spot> spots = find_words(printed, &times);
  std::set<int> pages;
  for (int n = 1; n <= 150; ++n) {
    char signature[8];
    std::snprintf(signature, sizeof signature, "M%03d", n);
    ASSERT_EQ(times[signature], 1) << signature;
    pages.insert(spots[signature].page);
  }
  ASSERT_GT(pages.size(), 1U) << "the list was meant to take more than a page";
  for (int p : pages) {
    std::vector<std::string> words = texts(printed.pages[p].words);
    EXPECT_NE(std::find(words.begin(), words.end(), "U7"), words.end()) << "page " << p + 1;
    if (p != *pages.begin()) {
      EXPECT_NE(std::find(words.begin(), words.end(), "(continued)"), words.end()) << "page " << p + 1;
    }
  }
}

// Pin numbers are the technician's index: at least 10 points on a 40-pin package, and never smaller
// than the names beside them.
TEST_P(Board, PinNumbersReadAtArmsLength) {
  const printout &printed = print_board("thirty.txt", thirty_board());
  double sans = measure_box_height(tools, "sans-serif");
  double mono = measure_box_height(tools, "monospace");
  std::map<std::string, int> times;
  std::map<std::string, word_spot> spots = find_words(printed, &times);
  for (int n = 1; n <= 40; ++n) {
    char signature[8];
    std::snprintf(signature, sizeof signature, "K06%02d", n);
    ASSERT_EQ(times[signature], 1) << signature;
    std::vector<printed_word> line = same_line(printed, spots[signature].page, spots[signature].word);
    auto number = std::find_if(line.begin(), line.end(),
                               [&](const printed_word &w) { return w.text == std::to_string(n); });
    auto name = std::find_if(line.begin(), line.end(),
                             [&](const printed_word &w) { return w.text == "N" + std::to_string(n); });
    ASSERT_NE(number, line.end()) << "pin " << n;
    ASSERT_NE(name, line.end()) << "pin " << n;
    double number_points = (number->bottom - number->top) / sans;
    EXPECT_GE(number_points, 10) << "pin " << n;
    EXPECT_GE(number_points + 0.1, (name->bottom - name->top) / mono) << "pin " << n;
  }
}

const paper_case PAPER_CASES[] = {
    {"A4", "A4", 595.28, 841.89},
    {"Letter", "letter", 612, 792},
};

INSTANTIATE_TEST_SUITE_P(Print, Paper, testing::ValuesIn(PAPER_CASES),
                         [](const testing::TestParamInfo<paper_case> &p) { return p.param.name; });

INSTANTIATE_TEST_SUITE_P(Print, Board, testing::ValuesIn(PAPER_CASES),
                         [](const testing::TestParamInfo<paper_case> &p) { return p.param.name; });

} // namespace
