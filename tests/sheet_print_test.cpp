// Sheets as a user gets them on paper: printed to PDF by a real browser, and read back as text laid
// out as it is printed, and as the boxes of its words on each page.
#include "chiplists.h"
#include "reader/chipfile.h"
#include "runbinary.h"
#include "sheet/sheetlayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string EXAMPLE = std::string(SIGTABLE_EXAMPLES) + "/board.txt";
const std::string EXAMPLE_SHEET = std::string(SIGTABLE_EXAMPLES) + "/board-sheet.html";

// The page's margins, 10 mm, in points; the top margin, which holds the running head, 14 mm.
constexpr double MARGIN_PT = 10 / 25.4 * 72;
constexpr double TOP_MARGIN_PT = 14 / 25.4 * 72;
// Slack for the boxes that pdftotext reads, in points.
constexpr double SLACK_PT = 1;
// What a signature must print at, at the least, to be read at arm's length.
constexpr double LEAST_SIG_PT = 11;

// The full name of the first of NAMES found on the search path; empty when none is.
std::string findprogram(const std::vector<std::string> &names) {
  const char *path = std::getenv("PATH");
  for (const std::string &name : names) {
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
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

template <std::size_t N> std::string fieldtext(const std::array<char, N> &field) {
  return std::string(field.data(), strnlen(field.data(), N));
}

template <std::size_t N> std::vector<std::string> fieldwords(const std::array<char, N> &field) {
  return words(fieldtext(field));
}

// A pin's name as the page prints it: the / of an active-low name is drawn as a bar over the name,
// which the text of the page does not show.
std::vector<std::string> namewords(const pin *q) {
  std::string name = fieldtext(q->pname);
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
std::vector<std::string> rowwords(const pin *a, const pin *b) {
  std::vector<std::string> row;
  auto add = [&row](const std::vector<std::string> &more) {
    row.insert(row.end(), more.begin(), more.end());
  };
  if (a->pmode != 0 && a->pmode != '\n') {
    row.push_back(std::string(1, static_cast<char>(a->pmode)));
  }
  // An em dash stands for a signature that the file does not give.
  auto sig = [](const pin *q) {
    return q->psig[0] != '\0' ? fieldwords(q->psig) : std::vector<std::string>{"\xE2\x80\x94"};
  };
  add(sig(a));
  add(fieldwords(a->pnum));
  add(namewords(a));
  add(namewords(b));
  add(fieldwords(b->pnum));
  add(sig(b));
  if (b->pmode != 0 && b->pmode != '\n') {
    row.push_back(std::string(1, static_cast<char>(b->pmode)));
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
bool ononeline(const std::string &text, const std::vector<std::string> &row) {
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

chiplist readstructure(const std::string &path) {
  FILE *fp = std::fopen(path.c_str(), "r");
  if (fp == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return nullptr;
  }
  readfault fault = READ_OK;
  readnotes notes;
  chiplist list(creatstructure(nullptr, fp, &fault, &notes));
  std::fclose(fp);
  EXPECT_EQ(fault, READ_OK);
  return list;
}

// A word of the printed text, and its box in points from the page's top left corner.
struct printedword {
  std::string text;
  double left;
  double top;
  double right;
  double bottom;
};

struct printedpage {
  double width;
  double height;
  std::vector<printedword> words; // below the top margin
  std::vector<printedword> head;  // in it: the running head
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
std::vector<printedpage> readboxes(const std::string &xhtml) {
  std::vector<printedpage> pages;
  std::stringstream lines(xhtml);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("<page ") != std::string::npos) {
      pages.push_back({attribute(line, "width"), attribute(line, "height"), {}, {}});
    } else if (line.find("<word ") != std::string::npos && !pages.empty()) {
      std::size_t open = line.find('>');
      std::size_t close = line.find("</word>");
      printedword w{line.substr(open + 1, close - open - 1), attribute(line, "xMin"), attribute(line, "yMin"),
                    attribute(line, "xMax"), attribute(line, "yMax")};
      (w.bottom <= TOP_MARGIN_PT ? pages.back().head : pages.back().words).push_back(w);
    }
  }
  return pages;
}

// A sheet printed: its text as pdftotext lays it out, and its pages' words.
struct printout {
  std::string text;
  std::vector<printedpage> pages;
};

// The tools that print and read back; empty names where they are missing.
struct printtools {
  std::string browser = findprogram({"chromium", "chromium-browser"});
  std::string pdftotext = findprogram({"pdftotext"});
};

// The page HTML printed by the browser on paper of the @page size PAPER ("" for the browser's own,
// Letter), and read back.
printout printhtml(const printtools &tools, const std::string &html, const std::string &paper) {
  printout got;
  tempdir tmp;
  const std::string &dir = tmp.path;
  std::string page = html;
  if (!paper.empty()) {
    std::size_t head = page.find("</head>");
    page.insert(head == std::string::npos ? 0 : head, "<style>@page { size: " + paper + "; }</style>\n");
  }
  writefile(dir + "/sheet.html", page);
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
  runresult printed = runbinary(dir, "", 120.0, args, "export HOME=\"$PWD\"");
  EXPECT_FALSE(printed.timedout) << printed.err;
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_TRUE(fileexists(dir + "/sheet.pdf")) << printed.err;
  runresult text = runbinary(dir, "", 60.0, {tools.pdftotext, "-layout", dir + "/sheet.pdf", "-"});
  EXPECT_EQ(text.status, 0) << text.err;
  runresult boxes = runbinary(dir, "", 60.0, {tools.pdftotext, "-bbox", dir + "/sheet.pdf", "-"});
  EXPECT_EQ(boxes.status, 0) << boxes.err;
  got.text = text.out;
  got.pages = readboxes(boxes.out);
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
  printtools tools;
  REQUIRE_PRINTING(tools);
  std::string text = printhtml(tools, readfile(EXAMPLE_SHEET), "").text;

  chiplist list = readstructure(EXAMPLE);
  int packages = 0;
  for (const chip *c = list.get(); c != nullptr; c = c->nextchip) {
    if (chooseform(c->firstpin) != DRAW_DIP) {
      continue;
    }
    ++packages;
    int n = countdippins(c->firstpin);
    dippins bynumber{};
    sortdippins(c->firstpin, bynumber);
    for (int a : {1, n / 2}) {
      int b = n + 1 - a;
      ASSERT_NE(bynumber[a], nullptr);
      ASSERT_NE(bynumber[b], nullptr);
      std::vector<std::string> row = rowwords(bynumber[a], bynumber[b]);
      EXPECT_TRUE(ononeline(text, row)) << c->cnumsys.data() << " pins " << a << " and " << b << ": \""
                                        << joined(row) << "\" not on one line of\n"
                                        << text;
    }
  }
  EXPECT_EQ(packages, 3);
}

// Where each word stands: its page from 0, and its box.
struct wordspot {
  int page = -1;
  printedword word;
};

// Every word of PRINTED below the running heads by its text, where it printed first, and how often it
// printed in *TIMES: a drawing cut by a page break prints the words of the row that it cuts on both
// pages, and a list in parts repeats its chip's system number.
std::map<std::string, wordspot> findwords(const printout &printed, std::map<std::string, int> *times) {
  std::map<std::string, wordspot> spots;
  for (std::size_t p = 0; p < printed.pages.size(); ++p) {
    for (const printedword &w : printed.pages[p].words) {
      ++(*times)[w.text];
      spots.emplace(w.text, wordspot{static_cast<int>(p), w});
    }
  }
  return spots;
}

// A chip of every size that prints badly when nothing takes care: a 64-pin package with the longest
// names and signatures that the file holds, a list of 100 pins, and a function that is one long word.
// Every signature is a word of its own, unlike any other on the page.
std::string tallboard() {
  std::string s = "U1\nMC68000P8\n68000 CPU\nCentral processor\n";
  for (int n = 1; n <= 64; ++n) {
    std::string name = "D" + std::to_string(n) + "_" + std::string(34, 'X');
    char sig[8];
    std::snprintf(sig, sizeof sig, "Q%06d", n);
    s += std::to_string(n) + "\n" + name.substr(0, 34) + "\nData\nU2.1\nI" + sig + "\n";
  }
  s += "$U2\nGA100\nGate array\nGlue logic\n";
  for (int n = 1; n <= 100; ++n) {
    char sig[8];
    std::snprintf(sig, sizeof sig, "L%03d", n);
    s += "P" + std::to_string(n) + "\nIO" + std::to_string(n) + "\nIO\nU1.1\nO" + sig + "\n";
  }
  s += "$U3\nSN74LS00N\nQuad NAND\n";
  std::string drives = "DRIVES:";
  for (int n = 1; drives.size() < 96; ++n) {
    drives += "U" + std::to_string(n % 9 + 2) + "." + std::to_string(n % 14 + 1) + ",";
  }
  s += drives.substr(0, 96) + "\n";
  for (int n = 1; n <= 14; ++n) {
    char sig[8];
    std::snprintf(sig, sizeof sig, "T%03d", n);
    s += std::to_string(n) + "\nN" + std::to_string(n) + "\nIn\nU1.1\nI" + sig + "\n";
  }
  return s + "$";
}

// The face FONT at 75 points (100px), as CSS writes it without its size, such as "bold monospace" for
// the signatures: the height of the box that pdftotext gives its words, per point.
double measureboxheight(const printtools &tools, const std::string &font = "bold monospace") {
  std::string style = font;
  style.insert(style.rfind(' ') == std::string::npos ? 0 : style.rfind(' ') + 1, "100px ");
  const std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"/><style>@page { margin: 10mm; } "
      "body { margin: 0; }</style></head><body><p style=\"margin: 0; font: " +
      style + "\">M</p></body></html>";
  printout printed = printhtml(tools, page, "");
  if (printed.pages.empty() || printed.pages[0].words.size() != 1) {
    ADD_FAILURE() << "the measuring page printed otherwise: " << printed.text;
    return 1;
  }
  const printedword &m = printed.pages[0].words[0];
  return (m.bottom - m.top) / 75;
}

struct papercase {
  const char *name;
  const char *size; // for @page
  double width;     // in points
  double height;
};

void PrintTo(const papercase &c, std::ostream *os) {
  *os << c.name;
}

class Paper : public testing::TestWithParam<papercase> {
protected:
  static void SetUpTestSuite() {
    printtools tools;
    if (tools.browser.empty() || tools.pdftotext.empty()) {
      return;
    }
    boxperpoint = measureboxheight(tools);
    tempdir tmp;
    const std::string &dir = tmp.path;
    // A structure file's name that is one long word, as a deep path is.
    const std::string folder = "a_folder_whose_name_is_long_and_has_no_space/and_another_one_within_it";
    runresult made = runbinary(dir, "", 10.0, {"/bin/mkdir", "-p", folder});
    EXPECT_EQ(made.status, 0) << made.err;
    structurename = folder + "/the_structure_file_of_the_board.txt";
    writefile(dir + "/" + structurename, tallboard());
    runresult sheet = runbinary(dir, "", 10.0, {SIGTABLE_BIN, "--sheet", structurename});
    EXPECT_EQ(sheet.status, 0) << sheet.err;
    html = sheet.out;
    list = readstructure(dir + "/" + structurename).release();
  }

  static void TearDownTestSuite() {
    releasestructure(list);
    list = nullptr;
    printouts.clear();
  }

  void SetUp() override {
    REQUIRE_PRINTING(tools);
    // Printed once for each paper, and looked at by every test.
    auto at = printouts.find(GetParam().name);
    if (at == printouts.end()) {
      at = printouts.emplace(GetParam().name, printhtml(tools, html, GetParam().size)).first;
    }
    printed = at->second;
    spots = findwords(printed, &times);
  }

  // Where the signature of Q printed; fails when it did not, or more than once.
  wordspot sigspot(const pin *q) {
    std::string sig = fieldtext(q->psig);
    auto at = spots.find(sig);
    if (at == spots.end()) {
      ADD_FAILURE() << "signature " << sig << " not printed";
      return {};
    }
    EXPECT_EQ(times[sig], 1) << "signature " << sig << " printed more than once";
    return at->second;
  }

  static double boxperpoint;
  static std::map<std::string, printout> printouts;
  static std::string structurename;
  static std::string html;
  static chip *list;
  printtools tools;
  printout printed;
  std::map<std::string, wordspot> spots;
  std::map<std::string, int> times;
};

double Paper::boxperpoint = 1;
std::map<std::string, printout> Paper::printouts;
std::string Paper::structurename;
std::string Paper::html;
chip *Paper::list = nullptr;

// The page of the paper asked for, with nothing cut at its edges and nothing made smaller to fit: the
// maker's number in its 15px face prints at 11.25 points.
TEST_P(Paper, EveryWordStandsWithinTheMargins) {
  ASSERT_FALSE(printed.pages.empty());
  for (std::size_t p = 0; p < printed.pages.size(); ++p) {
    const printedpage &page = printed.pages[p];
    EXPECT_NEAR(page.width, GetParam().width, 1) << "page " << p + 1;
    EXPECT_NEAR(page.height, GetParam().height, 1) << "page " << p + 1;
    for (const printedword &w : page.words) {
      EXPECT_GE(w.left, MARGIN_PT - SLACK_PT) << w.text << " on page " << p + 1;
      EXPECT_GE(w.top, TOP_MARGIN_PT - SLACK_PT) << w.text << " on page " << p + 1;
      EXPECT_LE(w.right, page.width - MARGIN_PT + SLACK_PT) << w.text << " on page " << p + 1;
      EXPECT_LE(w.bottom, page.height - MARGIN_PT + SLACK_PT) << w.text << " on page " << p + 1;
    }
    // The running head stands between the side margins, clear of the paper's edge.
    EXPECT_FALSE(page.head.empty()) << "page " << p + 1;
    for (const printedword &w : page.head) {
      EXPECT_GE(w.left, MARGIN_PT - SLACK_PT) << w.text << " on page " << p + 1;
      EXPECT_GE(w.top, MARGIN_PT / 2) << w.text << " on page " << p + 1;
      EXPECT_LE(w.right, page.width - MARGIN_PT + SLACK_PT) << w.text << " on page " << p + 1;
    }
  }
  ASSERT_EQ(spots.count("MC68000P8"), 1U);
  const printedword &mfg = spots["MC68000P8"].word;
  EXPECT_NEAR((mfg.bottom - mfg.top) / boxperpoint, 11.25, 0.2) << "the page was printed smaller";
}

// The first page begins with the first chip, and the package is whole on it: its heading, every
// signature large enough to read, each row on one line, and its caption.
TEST_P(Paper, TallestPackageIsWholeOnThePage) {
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(chooseform(list->firstpin), DRAW_DIP);
  ASSERT_EQ(spots.count("U1"), 1U);
  EXPECT_EQ(spots["U1"].page, 0) << "the first chip is not on the first page";
  ASSERT_EQ(spots.count("processor"), 1U);
  EXPECT_EQ(spots["processor"].page, spots["U1"].page) << "the caption left on another page";
  dippins bynumber{};
  sortdippins(list->firstpin, bynumber);
  for (int n = 1; n <= 64; ++n) {
    wordspot sig = sigspot(bynumber[n]);
    EXPECT_EQ(sig.page, spots["U1"].page) << "pin " << n;
    EXPECT_GE((sig.word.bottom - sig.word.top) / boxperpoint, LEAST_SIG_PT) << "pin " << n;
    wordspot opposite = sigspot(bynumber[65 - n]);
    EXPECT_NEAR(sig.word.top, opposite.word.top, 0.5) << "pins " << n << " and " << 65 - n;
  }
}

// The list in parts, each whole on a page and read in file order: down a part, and from part to part
// across the page, then down the page, then on the next page.
TEST_P(Paper, LongListIsReadInPartsInFileOrder) {
  ASSERT_NE(list, nullptr);
  const chip *c = list->nextchip;
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(chooseform(c->firstpin), DRAW_LIST);
  int rows = sizeparts(100);
  int row = 0;
  wordspot first;
  wordspot last;
  wordspot partfirst;
  for (const pin *q = c->firstpin; q != nullptr; q = q->nextpin, ++row) {
    wordspot sig = sigspot(q);
    EXPECT_NEAR((sig.word.bottom - sig.word.top) / boxperpoint, 15.75, 0.2) << "a part was printed smaller";
    if (row == 0) {
      first = sig;
    } else if (row % rows == 0) {
      bool nextpage = sig.page > partfirst.page;
      bool beside = sig.page == partfirst.page && sig.word.left > partfirst.word.left &&
                    std::abs(sig.word.top - partfirst.word.top) < 0.5;
      bool below = sig.page == partfirst.page && sig.word.top > last.word.bottom;
      EXPECT_TRUE(nextpage || beside || below) << fieldtext(q->psig) << " does not follow the part before";
    } else {
      EXPECT_EQ(sig.page, last.page) << fieldtext(q->psig) << ": a part cut by the page";
      EXPECT_GT(sig.word.top, last.word.bottom) << fieldtext(q->psig);
      EXPECT_NEAR(sig.word.left, last.word.left, 0.5) << fieldtext(q->psig);
    }
    if (row % rows == 0) {
      partfirst = sig;
    }
    last = sig;
  }
  EXPECT_EQ(row, 100);
  ASSERT_EQ(spots.count("U2"), 1U);
  EXPECT_EQ(spots["U2"].page, first.page) << "the heading apart from the first part";
  ASSERT_EQ(spots.count("logic"), 1U);
  EXPECT_EQ(spots["logic"].page, last.page) << "the caption apart from the last part";
}

// How many words, one after the other on one page, make up TEXT where it is printed in pieces across
// lines; 0 when no words do.
int countpieces(const printout &printed, const std::string &text) {
  for (const printedpage &page : printed.pages) {
    std::string found;
    int pieces = 0;
    for (const printedword &w : page.words) {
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
  const chip *c = list->nextchip->nextchip;
  ASSERT_NE(c, nullptr);
  std::string function = fieldtext(c->cfunc);
  ASSERT_EQ(function.size(), 96U);
  EXPECT_GE(countpieces(printed, function), 2);
  EXPECT_GE(countpieces(printed, structurename), 2);
}

// Boards printed for one thing each, on every paper.
std::string partialboard() {
  std::string s =
      "U1\nSN74LS04N\nHex inverter\nPins 1, 3 and 7 "
      "only\n1\n1A\nIn\nC\nIA001\n3\n2A\nIn\nC\nIA003\n7\nGND\nG\n"
      "C\nPA007\n$U2\nSN74LS00N\nQuad NAND\nPins 1, 7 and 14 only\n1\n1A\nIn\nC\nIB001\n7\nGND\nG\nC\nPB007\n"
      "14\nVCC\nV\nC\nPB014\n$U3\nSN74LS02N\nQuad NOR\nNumbers with leading zeros\n";
  for (int n = 1; n <= 14; ++n) {
    char number[4];
    std::snprintf(number, sizeof number, "%02d", n);
    char sig[8];
    std::snprintf(sig, sizeof sig, "C%03d", n);
    // Pin 5 has no signature.
    s += std::string(number) + "\nQ" + std::to_string(n) + "\nIn\nC\nI" + (n == 5 ? "" : sig) + "\n";
  }
  return s + "$";
}

// Thirty chips of mixed sizes, two of them 40-pin packages; every signature its own word.
std::string thirtyboard() {
  const int sizes[] = {14, 16, 8,  20, 14, 40, 16, 14, 24, 8,  28, 14, 16, 18, 20,
                       14, 8,  16, 14, 40, 14, 16, 20, 8,  14, 16, 24, 14, 16, 28};
  std::string s;
  int chip = 0;
  for (int size : sizes) {
    ++chip;
    s += "U" + std::to_string(chip) + "\nSN74LS" + std::to_string(chip) + "N\nChip " + std::to_string(chip) +
         "\nFunction of chip " + std::to_string(chip) + "\n";
    for (int n = 1; n <= size; ++n) {
      char sig[16];
      std::snprintf(sig, sizeof sig, "K%02d%02d", chip % 100, n % 100);
      s += std::to_string(n) + "\nN" + std::to_string(n) + "\nF\nC\nI" + sig + "\n";
    }
    s += "$";
  }
  return s;
}

std::string longlistboard() {
  std::string s = "U7\nGAL150\nWide gate array\nGlue\n";
  for (int n = 1; n <= 150; ++n) {
    char sig[8];
    std::snprintf(sig, sizeof sig, "M%03d", n);
    s += "P" + std::to_string(n) + "\nIO" + std::to_string(n) + "\nIO\nC\nO" + sig + "\n";
  }
  return s + "$";
}

class Board : public testing::TestWithParam<papercase> {
protected:
  void SetUp() override { REQUIRE_PRINTING(tools); }

  // The sheet of the structure file NAME that holds STRUCTURE, printed on this paper; once a run.
  const printout &printboard(const std::string &name, const std::string &structure) {
    std::string key = name + " on " + GetParam().name;
    auto at = printouts.find(key);
    if (at == printouts.end()) {
      tempdir dir;
      writefile(dir.at(name), structure);
      runresult sheet = runbinary(dir.path, "", 10.0, {SIGTABLE_BIN, "--sheet", name});
      EXPECT_EQ(sheet.status, 0) << sheet.err;
      at = printouts.emplace(key, printhtml(tools, sheet.out, GetParam().size)).first;
    }
    return at->second;
  }

  static std::map<std::string, printout> printouts;
  printtools tools;
};

std::map<std::string, printout> Board::printouts;

double middle(const printedword &w) {
  return (w.top + w.bottom) / 2;
}

// The words of page P of PRINTED that stand on the line of W, left to right.
std::vector<printedword> sameline(const printout &printed, int p, const printedword &w) {
  std::vector<printedword> line;
  for (const printedword &x : printed.pages[p].words) {
    if (std::abs(middle(x) - middle(w)) < 3) {
      line.push_back(x);
    }
  }
  std::sort(line.begin(), line.end(),
            [](const printedword &a, const printedword &b) { return a.left < b.left; });
  return line;
}

// Whether LINE holds the words WANT one after the other; a figure beside adds words of its own.
bool holdsinturn(const std::vector<std::string> &line, const std::vector<std::string> &want) {
  return std::search(line.begin(), line.end(), want.begin(), want.end()) != line.end();
}

std::vector<std::string> texts(const std::vector<printedword> &line) {
  std::vector<std::string> found;
  found.reserve(line.size());
  for (const printedword &w : line) {
    found.push_back(w.text);
  }
  return found;
}

// A chip is drawn as a package only when the file proves its size; then a pin stands on its own leg,
// the unlisted ones showing their numbers, and a pin without a signature shows an em dash.
TEST_P(Board, PartialChipsStandOnTheirLegs) {
  const printout &printed = printboard("partial.txt", partialboard());
  std::map<std::string, int> times;
  std::map<std::string, wordspot> spots = findwords(printed, &times);
  for (const char *sig :
       {"A001", "A003", "A007", "B001", "B007", "B014", "C001", "C007", "C008", "C010", "C014"}) {
    ASSERT_EQ(times[sig], 1) << sig;
  }
  // 1, 3 and 7: a list, down one side in file order.
  EXPECT_NEAR(spots["A001"].word.left, spots["A003"].word.left, 0.5);
  EXPECT_NEAR(spots["A003"].word.left, spots["A007"].word.left, 0.5);
  EXPECT_LT(spots["A001"].word.bottom, spots["A003"].word.top);
  EXPECT_LT(spots["A003"].word.bottom, spots["A007"].word.top);
  // 1, 7 and 14: a 14-pin package, pin 7 opposite the unlisted pin 8, pin 14 opposite pin 1.
  wordspot b7 = spots["B007"];
  EXPECT_TRUE(holdsinturn(texts(sameline(printed, b7.page, b7.word)), {"P", "B007", "7", "GND", "8"}))
      << joined(texts(sameline(printed, b7.page, b7.word)));
  EXPECT_NEAR(spots["B001"].word.top, spots["B014"].word.top, 0.5);
  EXPECT_LT(spots["B001"].word.right, spots["B014"].word.left);
  // 01 to 14: a package all the same.
  EXPECT_NEAR(spots["C001"].word.top, spots["C014"].word.top, 0.5);
  EXPECT_NEAR(spots["C007"].word.top, spots["C008"].word.top, 0.5);
  wordspot c10 = spots["C010"];
  EXPECT_TRUE(holdsinturn(texts(sameline(printed, c10.page, c10.word)),
                          {"I", "\xE2\x80\x94", "05", "Q5", "Q10", "10", "C010", "I"}))
      << "pin 5 has no signature: " << joined(texts(sameline(printed, c10.page, c10.word)));
  // The caption names the unlisted pins.
  EXPECT_NE(printed.text.find("The file does not list pins 2\xE2\x80\x93"
                              "6, 8\xE2\x80\x93"
                              "13."),
            std::string::npos)
      << printed.text;
}

// Every page says which board it is of, and which page of how many.
TEST_P(Board, EveryPageHasItsRunningHead) {
  const printout &printed = printboard("thirty.txt", thirtyboard());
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
  const printout &printed = printboard("thirty.txt", thirtyboard());
  ASSERT_GT(printed.pages.size(), 1U);
  for (std::size_t p = 0; p + 1 < printed.pages.size(); ++p) {
    const printedpage &page = printed.pages[p];
    double lowest = 0;
    for (const printedword &w : page.words) {
      lowest = std::max(lowest, w.bottom);
    }
    EXPECT_GT(lowest, page.height * 0.7) << "page " << p + 1 << " of " << printed.pages.size();
  }
}

// Every page that a long list prints on names its chip; those after the first say that it goes on (the
// first may too, beside its first part).
TEST_P(Board, LongListSaysWhoseItIsOnEveryPage) {
  const printout &printed = printboard("long.txt", longlistboard());
  std::map<std::string, int> times;
  std::map<std::string, wordspot> spots = findwords(printed, &times);
  std::set<int> pages;
  for (int n = 1; n <= 150; ++n) {
    char sig[8];
    std::snprintf(sig, sizeof sig, "M%03d", n);
    ASSERT_EQ(times[sig], 1) << sig;
    pages.insert(spots[sig].page);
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
  const printout &printed = printboard("thirty.txt", thirtyboard());
  double sans = measureboxheight(tools, "sans-serif");
  double mono = measureboxheight(tools, "monospace");
  std::map<std::string, int> times;
  std::map<std::string, wordspot> spots = findwords(printed, &times);
  for (int n = 1; n <= 40; ++n) {
    char sig[8];
    std::snprintf(sig, sizeof sig, "K06%02d", n);
    ASSERT_EQ(times[sig], 1) << sig;
    std::vector<printedword> line = sameline(printed, spots[sig].page, spots[sig].word);
    auto number = std::find_if(line.begin(), line.end(),
                               [&](const printedword &w) { return w.text == std::to_string(n); });
    auto name = std::find_if(line.begin(), line.end(),
                             [&](const printedword &w) { return w.text == "N" + std::to_string(n); });
    ASSERT_NE(number, line.end()) << "pin " << n;
    ASSERT_NE(name, line.end()) << "pin " << n;
    double numberpt = (number->bottom - number->top) / sans;
    EXPECT_GE(numberpt, 10) << "pin " << n;
    EXPECT_GE(numberpt + 0.1, (name->bottom - name->top) / mono) << "pin " << n;
  }
}

const papercase papercases[] = {
    {"A4", "A4", 595.28, 841.89},
    {"Letter", "letter", 612, 792},
};

INSTANTIATE_TEST_SUITE_P(Print, Paper, testing::ValuesIn(papercases),
                         [](const testing::TestParamInfo<papercase> &p) { return p.param.name; });

INSTANTIATE_TEST_SUITE_P(Print, Board, testing::ValuesIn(papercases),
                         [](const testing::TestParamInfo<papercase> &p) { return p.param.name; });

} // namespace
