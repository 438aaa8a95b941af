// The bench sheet from chip lists built by hand: where each pin of a package stands, when a chip is
// drawn as a list instead, how the fields' bytes become page text, and a page that XML can parse.
#include "chipfile.h"
#include "chiplists.h"
#include "pagetext.h"
#include "runbinary.h"
#include "sheet.h"
#include "sheetlayout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct pinfields {
  std::string pnum;
  std::string pname = "NAME";
  std::string pfunc = "Function";
  std::string pconn = "U1.1";
  int pmode = 'I';
  std::string psig = "7F3A";
};

struct chipfields {
  std::string cnumsys = "U1";
  std::string cnummfg = "SN74LS00N";
  std::string cname = "Quad NAND gate";
  std::string cfunc = "Gates the clock";
  std::vector<pinfields> pins;
};

handlist makelist(const std::vector<chipfields> &chips) {
  chip *head = nullptr;
  chip **tail = &head;
  for (const chipfields &cf : chips) {
    chip *c = new chip{};
    *tail = c;
    tail = &c->nextchip;
    setfield(c->cnumsys, cf.cnumsys);
    setfield(c->cnummfg, cf.cnummfg);
    setfield(c->cname, cf.cname);
    setfield(c->cfunc, cf.cfunc);
    pin **link = &c->firstpin;
    for (const pinfields &pf : cf.pins) {
      pin *q = new pin{};
      *link = q;
      link = &q->nextpin;
      setfield(q->pnum, pf.pnum);
      setfield(q->pname, pf.pname);
      setfield(q->pfunc, pf.pfunc);
      setfield(q->pconn, pf.pconn);
      q->pmode = static_cast<std::int16_t>(pf.pmode);
      setfield(q->psig, pf.psig);
    }
  }
  return handlist(head);
}

chipfields numbered(const std::vector<std::string> &numbers) {
  chipfields cf;
  for (const std::string &n : numbers) {
    pinfields pf;
    pf.pnum = n;
    cf.pins.push_back(pf);
  }
  return cf;
}

std::vector<std::string> oneto(int n) {
  std::vector<std::string> numbers;
  for (int k = 1; k <= n; ++k) {
    numbers.push_back(std::to_string(k));
  }
  return numbers;
}

std::string sheetbytes(const chip *p, const char *name = "board.txt") {
  return writtenbytes([&](FILE *fp) {
    sheetnotes notes;
    EXPECT_TRUE(writesheet(p, name, fp, &notes));
    EXPECT_EQ(notes.convertererrno, 0);
  });
}

std::string pagetext(const std::string &field) {
  codepage cp;
  return writtenbytes([&](FILE *fp) { puttext(field.data(), field.size(), cp, fp); });
}

int occurrences(const std::string &s, const std::string &text) {
  int n = 0;
  for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) {
    ++n;
  }
  return n;
}

// Every <svg> element of PAGE, whole.
std::vector<std::string> svgs(const std::string &page) {
  std::vector<std::string> found;
  for (std::size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1)) {
    std::size_t end = page.find("</svg>", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "an <svg> without its end";
      break;
    }
    found.push_back(page.substr(at, end + 6 - at));
  }
  return found;
}

const char XMLLINT[] = "/usr/bin/xmllint";

// What xmllint makes of the XPath EXPR over PAGE read as XML, with the drawings' namespace set aside so
// that a path names their elements plainly: the number of a count(), the text of a string(), or a
// line per node of a node set (an attribute's as name="value").
std::string xpath(const std::string &page, const std::string &expr) {
  std::string plain = page;
  const std::string svgns = " xmlns=\"http://www.w3.org/2000/svg\"";
  for (std::size_t at = plain.find(svgns); at != std::string::npos; at = plain.find(svgns, at)) {
    plain.erase(at, svgns.size());
  }
  runresult r = runbinary("/", plain, 30, {XMLLINT, "--nonet", "--xpath", expr, "-"});
  // 10 is xmllint's status for a node set that is empty.
  EXPECT_TRUE(r.status == 0 || r.status == 10) << expr << ": " << r.err;
  return r.out;
}

int countnodes(const std::string &page, const std::string &path) {
  return std::atoi(xpath(page, "count(" + path + ")").c_str());
}

// The text of each node of PATH, or the value of each attribute, in document order.
std::vector<std::string> nodevalues(const std::string &page, const std::string &path) {
  std::vector<std::string> found;
  std::stringstream lines(xpath(page, path));
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t quote = line.find("=\"");
    bool attribute = !line.empty() && line[0] == ' ' && quote != std::string::npos && line.back() == '"';
    found.push_back(attribute ? line.substr(quote + 2, line.size() - quote - 3) : line);
  }
  return found;
}

// The numbers that the attribute path PATH holds, as many as there are nodes.
std::vector<int> nodenumbers(const std::string &page, const std::string &path) {
  std::vector<int> found;
  for (const std::string &v : nodevalues(page, path)) {
    found.push_back(std::atoi(v.c_str()));
  }
  return found;
}

template <typename T> std::string casename(const testing::TestParamInfo<T> &info) {
  return info.param.name;
}

// The side and row of every pin of a COUNT-pin package, pin 1 first, as "1L1 2L2 ... 8R1".
std::string spots(int count) {
  std::string s;
  for (int number = 1; number <= count; ++number) {
    pinspot at = placedippin(number, count);
    s += (s.empty() ? "" : " ") + std::to_string(number) + (at.side == SIDE_LEFT ? "L" : "R") +
         std::to_string(at.row);
  }
  return s;
}

struct packagecase {
  const char *name;
  int count;
  const char *spots;
};

const packagecase packagecases[] = {
    {"Dip8", 8, "1L1 2L2 3L3 4L4 5R4 6R3 7R2 8R1"},
    {"Dip14", 14, "1L1 2L2 3L3 4L4 5L5 6L6 7L7 8R7 9R6 10R5 11R4 12R3 13R2 14R1"},
    {"Dip16", 16, "1L1 2L2 3L3 4L4 5L5 6L6 7L7 8L8 9R8 10R7 11R6 12R5 13R4 14R3 15R2 16R1"},
    {"Dip40", 40,
     "1L1 2L2 3L3 4L4 5L5 6L6 7L7 8L8 9L9 10L10 11L11 12L12 13L13 14L14 15L15 16L16 17L17 18L18 19L19 "
     "20L20 21R20 22R19 23R18 24R17 25R16 26R15 27R14 28R13 29R12 30R11 31R10 32R9 33R8 34R7 35R6 36R5 "
     "37R4 38R3 39R2 40R1"},
};

void PrintTo(const packagecase &c, std::ostream *os) {
  *os << c.name;
}

class Package : public testing::TestWithParam<packagecase> {};

// Down the left from pin 1, up the right to pin N opposite pin 1, as a datasheet draws it.
TEST_P(Package, PinsStandWhereTheDatasheetShowsThem) {
  EXPECT_EQ(spots(GetParam().count), GetParam().spots);
}

INSTANTIATE_TEST_SUITE_P(Layout, Package, testing::ValuesIn(packagecases), casename<packagecase>);
;

struct formcase {
  const char *name;
  std::vector<std::string> numbers; // in file order
  drawform form;
  int count; // of the package, when one is drawn
};

const formcase formcases[] = {
    {"FullPackage", oneto(14), DRAW_DIP, 14},
    {"AnyFileOrder", {"14", "1", "8", "7", "2", "13"}, DRAW_DIP, 14},
    {"OddLargestRoundsUp", oneto(7), DRAW_DIP, 8},
    {"SinglePin", {"1"}, DRAW_DIP, 2},
    {"MissingPins", {"1", "5", "14"}, DRAW_DIP, 14},
    {"LargestPackage", {"1", "64"}, DRAW_DIP, 64},
    {"OddLargestOfTheLargest", {"63"}, DRAW_DIP, 64},
    {"MoreThan64Pins", {"1", "65"}, DRAW_LIST, 0},
    {"GridNumber", {"1", "A1"}, DRAW_LIST, 0},
    {"NamedNumber", {"VCC", "1"}, DRAW_LIST, 0},
    {"RepeatedNumber", {"1", "2", "3", "2"}, DRAW_LIST, 0},
    {"NumberZero", {"0", "1"}, DRAW_LIST, 0},
    {"LeadingZero", {"01", "2"}, DRAW_LIST, 0},
    {"EmptyNumber", {"1", ""}, DRAW_LIST, 0},
    {"NumberWithBlank", {"1 ", "2"}, DRAW_LIST, 0},
    {"NegativeNumber", {"-1", "2"}, DRAW_LIST, 0},
    {"NoPins", {}, DRAW_NOPINS, 0},
};

void PrintTo(const formcase &c, std::ostream *os) {
  *os << c.name;
}

class Form : public testing::TestWithParam<formcase> {};

TEST_P(Form, IsChosenFromThePinNumbers) {
  const formcase &c = GetParam();
  handlist list = makelist({numbered(c.numbers)});
  EXPECT_EQ(chooseform(list->firstpin), c.form);
  if (c.form == DRAW_DIP) {
    EXPECT_EQ(countdippins(list->firstpin), c.count);
  }
}

INSTANTIATE_TEST_SUITE_P(Layout, Form, testing::ValuesIn(formcases), casename<formcase>);
;

struct partcase {
  const char *name;
  int count;
  int rows; // of each part but the last
};

const partcase partcases[] = {
    {"Empty", 0, 0},        {"OnePin", 1, 1},        {"LongestInOne", 24, 24},
    {"OneTooMany", 25, 13}, {"TwoFull", 48, 24},     {"ThreeEven", 49, 17},
    {"Hundred", 100, 20},   {"LastShorter", 73, 19}, {"ManyParts", 1000, 24},
};

void PrintTo(const partcase &c, std::ostream *os) {
  *os << c.name;
}

class Parts : public testing::TestWithParam<partcase> {};

// As few parts as hold the list, all but the last as large as each other, and the last never empty.
TEST_P(Parts, AreAsEvenAsCanBe) {
  const partcase &c = GetParam();
  int rows = sizeparts(c.count);
  EXPECT_EQ(rows, c.rows);
  EXPECT_LE(rows, LIST_MAXROWS);
  if (c.count > 0) {
    int parts = (c.count + rows - 1) / rows;
    EXPECT_EQ(parts, (c.count + LIST_MAXROWS - 1) / LIST_MAXROWS);
    EXPECT_GT(c.count - (parts - 1) * rows, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Layout, Parts, testing::ValuesIn(partcases), casename<partcase>);
;

TEST(Layout, PinsAreFiledUnderTheirNumbers) {
  handlist list = makelist({numbered({"14", "1", "7"})});
  dippins bynumber{};
  sortdippins(list->firstpin, bynumber);
  for (int number = 0; number <= DIP_MAXPINS; ++number) {
    const pin *q = bynumber[number];
    if (number == 1 || number == 7 || number == 14) {
      ASSERT_NE(q, nullptr) << number;
      EXPECT_EQ(std::string(q->pnum.data()), std::to_string(number));
    } else {
      EXPECT_EQ(q, nullptr) << number;
    }
  }
}

// A pin that the file does not list is drawn with its number, and nothing else of it is invented.
TEST(Sheet, MissingPinsShowTheirNumberOnly) {
  handlist list = makelist({numbered({"1", "5", "14"})});
  std::string page = sheetbytes(list.get());
  EXPECT_EQ(countnodes(page, "//svg//*[@class='pnum']"), 14);
  EXPECT_EQ(countnodes(page, "//svg//title"), 3) << "one per listed pin";
  EXPECT_EQ(countnodes(page, "//svg//*[@class='sig']"), 3);
  EXPECT_EQ(countnodes(page, "//svg//*[@class='pname']"), 3);
  for (int number = 1; number <= 14; ++number) {
    EXPECT_EQ(countnodes(page, "//svg//*[@class='pnum'][. = '" + std::to_string(number) + "']"), 1) << number;
  }
}

// Pins that share a row stand on one line: pin 1 and pin N, pin N/2 and pin N/2+1.
TEST(Sheet, PinsOfOneRowShareTheirBaseline) {
  chipfields cf = numbered(oneto(8));
  for (std::size_t k = 0; k < cf.pins.size(); ++k) {
    cf.pins[k].psig = "S" + std::to_string(k + 1);
  }
  handlist list = makelist({cf});
  std::string page = sheetbytes(list.get());
  auto baseline = [&](const std::string &sig) {
    std::vector<int> y =
        nodenumbers(page, "//svg//text[descendant-or-self::*[@class='sig'][. = '" + sig + "']]/@y");
    if (y.size() != 1) {
      ADD_FAILURE() << sig << " is on the page " << y.size() << " times";
      return -1;
    }
    return y[0];
  };
  EXPECT_EQ(baseline("S1"), baseline("S8"));
  EXPECT_EQ(baseline("S4"), baseline("S5"));
  EXPECT_LT(baseline("S1"), baseline("S2"));
}

TEST(Sheet, ChipWithoutPinsSaysSo) {
  handlist list = makelist({numbered({})});
  std::string page = sheetbytes(list.get());
  EXPECT_EQ(countnodes(page, "//svg//text[. = 'no pins']"), 1);
  EXPECT_EQ(countnodes(page, "//svg"), 1);
  EXPECT_EQ(countnodes(page, "//h2/span[@class='sys'][. = 'U1']"), 1);
}

// A list keeps the file's order, whatever the numbers.
TEST(Sheet, ListKeepsFileOrder) {
  handlist list = makelist({numbered({"VCC", "A1", "3", "A1"})});
  std::string page = sheetbytes(list.get());
  EXPECT_EQ(nodevalues(page, "//svg//*[@class='pnum']/text()"),
            (std::vector<std::string>{"VCC", "A1", "3", "A1"}));
  EXPECT_EQ(countnodes(page, "//svg//circle"), 0) << "a list has no pin 1 to mark";
}

// A list of COUNT pins, P1 and on, whose signatures S1 and on are their place in the file.
chipfields listof(int count) {
  chipfields cf;
  for (int k = 1; k <= count; ++k) {
    pinfields pf;
    pf.pnum = "P" + std::to_string(k);
    pf.psig = "S" + std::to_string(k);
    cf.pins.push_back(pf);
  }
  return cf;
}

// A long list is drawn in parts of sizeparts rows, each its own drawing holding its pins in file order,
// the body cut where it goes on in the part before or after.
TEST(Sheet, LongListIsDrawnInParts) {
  handlist list = makelist({listof(100)});
  std::string page = sheetbytes(list.get());
  ASSERT_EQ(countnodes(page, "//svg"), 5);
  for (int k = 1; k <= 5; ++k) {
    std::string part = "(//svg)[" + std::to_string(k) + "]";
    std::vector<std::string> sigs;
    for (int row = 1; row <= 20; ++row) {
      sigs.push_back("S" + std::to_string(20 * (k - 1) + row));
    }
    EXPECT_EQ(nodevalues(page, part + "//*[@class='sig']/text()"), sigs) << "part " << k;
    int cuts = k == 1 || k == 5 ? 1 : 2;
    EXPECT_EQ(countnodes(page, part + "//path[@class='cut']"), cuts) << "part " << k;
    EXPECT_EQ(countnodes(page, part + "//rect[@class='body']"), 0) << "part " << k;
  }
  EXPECT_EQ(countnodes(page, "//figure[@class='inparts']"), 1) << "the one figure that a page may break";
  EXPECT_EQ(countnodes(page, "//figure[@class='inparts']//div[@class='parts']"), 1);
}

TEST(Sheet, ListThatFitsIsOneDrawing) {
  handlist list = makelist({listof(LIST_MAXROWS)});
  std::string page = sheetbytes(list.get());
  EXPECT_EQ(countnodes(page, "//svg"), 1);
  EXPECT_EQ(countnodes(page, "//svg/rect[@class='body']"), 1);
  EXPECT_EQ(countnodes(page, "//svg/*[@class='cut']"), 0);
  EXPECT_EQ(countnodes(page, "//figure[@class='inparts']"), 0);
}

struct widthcase {
  const char *name;
  chipfields chip;
  int squeezed; // names drawn narrower than they are
};

// A chip of COUNT pins whose names on the left (pins 1 to COUNT/2) and on the right hold LEFT and
// RIGHT characters, with the longest signatures.
chipfields widest(const std::vector<std::string> &numbers, std::size_t left, std::size_t right) {
  chipfields cf = numbered(numbers);
  std::size_t half = cf.pins.size() / 2;
  for (std::size_t k = 0; k < cf.pins.size(); ++k) {
    cf.pins[k].pname = std::string(k < half ? left : right, 'W');
    cf.pins[k].psig = "7F3A0C2";
  }
  cf.cname = std::string(34, 'M');
  cf.cnummfg = std::string(14, 'M');
  return cf;
}

std::vector<std::string> listnumbers(int count) {
  std::vector<std::string> numbers;
  for (int k = 1; k <= count; ++k) {
    numbers.push_back("P" + std::to_string(k));
  }
  return numbers;
}

const widthcase widthcases[] = {
    {"PackageLongestNames", widest(oneto(64), 34, 34), 64},
    {"PackageLongNamesOnOneSide", widest(oneto(64), 2, 34), 0},
    {"PackageShortNames", widest(oneto(14), 4, 4), 0},
    {"ListLongestNames", widest(listnumbers(24), 34, 34), 0},
    {"ListInPartsLongestNames", widest(listnumbers(100), 34, 34), 0},
    {"ListInPartsShortNames", widest(listnumbers(100), 2, 2), 0},
};

void PrintTo(const widthcase &c, std::ostream *os) {
  *os << c.name;
}

class Width : public testing::TestWithParam<widthcase> {};

// No drawing, and no figure, is wider than a printed page, which a browser would print smaller to
// fit; names squeeze into the room that is left.
TEST_P(Width, StaysWithinThePrintedPage) {
  handlist list = makelist({GetParam().chip});
  std::string page = sheetbytes(list.get());
  std::vector<int> drawings = nodenumbers(page, "//svg/@width");
  ASSERT_FALSE(drawings.empty());
  for (int w : drawings) {
    EXPECT_LE(w, PRINT_WIDTH);
  }
  std::vector<std::string> styles = nodevalues(page, "//figure/@style");
  ASSERT_EQ(styles.size(), 1U);
  ASSERT_EQ(styles[0].rfind("width: ", 0), 0U) << styles[0];
  int figurewidth = std::atoi(styles[0].c_str() + 7);
  EXPECT_LE(figurewidth, PRINT_WIDTH);
  EXPECT_GE(figurewidth, drawings[0]);
  EXPECT_EQ(countnodes(page, "//svg//*[@lengthAdjust='spacingAndGlyphs']"), GetParam().squeezed);
}

INSTANTIATE_TEST_SUITE_P(Layout, Width, testing::ValuesIn(widthcases), casename<widthcase>);
;

struct textcase {
  const char *name;
  std::string field;
  std::string page;
};

const textcase textcases[] = {
    {"PlainAscii", "VCC +5 V", "VCC +5 V"},
    {"Utf8Kept",
     "\xCE\xA9 and 5 \xC2\xB5"
     "A \xE2\x86\x92 U2",
     "\xCE\xA9 and 5 \xC2\xB5"
     "A \xE2\x86\x92 U2"},
    {"LargestCodePointKept", "\xF4\x8F\xBF\xBD", "\xF4\x8F\xBF\xBD"},
    {"Cp437Letters",
     "Caf\x82 Stra\xE1"
     "e",
     "Caf\xC3\xA9 Stra\xC3\x9F"
     "e"},
    {"Cp437Graphics", "\xB0\xDB\xC4", "\xE2\x96\x91\xE2\x96\x88\xE2\x94\x80"},
    {"MixedIsCp437", "\xC3\xA9\x82", "\xE2\x94\x9C\xE2\x8C\x90\xC3\xA9"},
    {"OverlongIsCp437", "\xC0\xAF", "\xE2\x94\x94\xC2\xBB"},
    {"SurrogateIsCp437", "\xED\xA0\x80", "\xCF\x86\xC3\xA1\xC3\x87"},
    {"BeyondUnicodeIsCp437", "\xF4\x90\x80\x80", "\xE2\x8C\xA0\xC3\x89\xC3\x87\xC3\x87"},
    {"CutSequenceIsCp437", "a\xE2\x82", "a\xCE\x93\xC3\xA9"},
    {"ControlsReplaced",
     "a\x01"
     "b\x1B"
     "c\x1F"
     "d",
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"
     "c\xEF\xBF\xBD"
     "d"},
    {"TabKept", "1\t2", "1\t2"},
    {"DeleteReplaced", "a\x7F", "a\xEF\xBF\xBD"},
    {"C1ControlReplaced", "\xC2\x85", "\xEF\xBF\xBD"},
    {"NoncharacterReplaced", "\xEF\xBF\xBE", "\xEF\xBF\xBD"},
    {"Cp437ControlsReplaced", "\x82\x07", "\xC3\xA9\xEF\xBF\xBD"},
    {"MarkupEscaped", "<script>alert('x' & \"y\")</script>",
     "&lt;script&gt;alert(&#39;x&#39; &amp; &quot;y&quot;)&lt;/script&gt;"},
    {"EntityEscaped", "&amp;", "&amp;amp;"},
    {"Empty", "", ""},
};

void PrintTo(const textcase &c, std::ostream *os) {
  *os << c.name;
}

class Text : public testing::TestWithParam<textcase> {};

TEST_P(Text, BecomesPageText) {
  EXPECT_EQ(pagetext(GetParam().field), GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(Fields, Text, testing::ValuesIn(textcases), casename<textcase>);
;

TEST(Fields, WidthCountsCharactersAsShown) {
  EXPECT_EQ(countchars("", 0), 0U);
  EXPECT_EQ(countchars("R0(1)", 5), 5U);
  EXPECT_EQ(countchars("\xCE\xA9\xC2\xB5\xE2\x86\x92", 7), 3U);
  EXPECT_EQ(countchars("\xC3\xA9\x82", 3), 3U) << "code page 437: a character per byte";
}

// Every byte that a field can hold, in one field: the page text is UTF-8 with no control character
// but tab, and no markup character of its own.
TEST(Fields, EveryByteComesOutReadable) {
  std::string field;
  for (int c = 1; c <= 0xFF; ++c) {
    field.push_back(static_cast<char>(c));
  }
  std::string text = pagetext(field);
  EXPECT_TRUE(isutf8(text.data(), text.size()));
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    EXPECT_FALSE(u < 0x20 && u != '\t') << "control byte " << int(u);
    EXPECT_EQ(std::strchr("<>\"'", c), nullptr) << c;
  }
  // The 31 control characters but tab, and DEL; the letters and graphics of the upper half.
  EXPECT_EQ(occurrences(text, "\xEF\xBF\xBD"), 31);
  EXPECT_NE(text.find("\xC3\x87\xC3\xBC\xC3\xA9"), std::string::npos)
      << "0x80 to 0x82 as \xC3\x87\xC3\xBC\xC3\xA9";
  EXPECT_NE(text.find("\xE2\x96\xA0\xC2\xA0"), std::string::npos) << "0xFE and 0xFF";
}

// Whether xmllint reads BYTES as well-formed XML; its complaint in *WHY.
bool wellformed(const std::string &bytes, std::string *why) {
  runresult r = runbinary("/", bytes, 30, {XMLLINT, "--noout", "--nonet", "-"});
  *why = r.err;
  return r.status == 0;
}

// Fields that try to add markup, with bytes of every kind, on every part of the page that shows them.
chipfields hostilechip() {
  const std::string script = "<script>alert(1)</script>";
  chipfields cf;
  cf.cnumsys = "U<i>";
  cf.cnummfg = "\"&'\x82\x01\xFF";
  cf.cname = script;
  cf.cfunc = script + " \x01\x02\x1F\x7F \x80\xB0\xE1 &amp; \"'";
  pinfields dip;
  dip.pnum = "1";
  dip.pname = "<b>";
  dip.pfunc = script;
  dip.pconn = "U2.1 & U3.4 </title><script>";
  dip.pmode = '<';
  dip.psig = "<&>\"'";
  cf.pins.push_back(dip);
  pinfields high = dip;
  high.pnum = "2";
  high.pmode = 0xB0;
  high.psig = "\x1B[31m";
  cf.pins.push_back(high);
  return cf;
}

class Page : public testing::Test {
protected:
  void SetUp() override {
    chipfields listed = hostilechip();
    listed.pins[1].pnum = "<>";
    chipfields nopins = hostilechip();
    nopins.pins.clear();
    list = makelist({hostilechip(), listed, nopins, numbered(oneto(40))});
    page = sheetbytes(list.get(), "<board & 'one'>.txt");
  }

  handlist list;
  std::string page;
};

TEST_F(Page, EverySvgParsesAsXml) {
  ASSERT_EQ(access(XMLLINT, X_OK), 0) << XMLLINT << " is missing: .ci/deps installs libxml2-utils";
  std::vector<std::string> found = svgs(page);
  EXPECT_EQ(found.size(), 4U);
  for (const std::string &svg : found) {
    std::string why;
    EXPECT_TRUE(wellformed(svg, &why)) << why << svg;
  }
  std::string why;
  EXPECT_TRUE(wellformed(page, &why)) << "the whole page, too: " << why;
}

TEST_F(Page, HostileFieldsAreEscaped) {
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  // Every field reads back as the text that it holds, where it belongs, and adds no element.
  EXPECT_EQ(countnodes(page, "//h2/span[@class='name'][. = '<script>alert(1)</script>']"), 3);
  EXPECT_EQ(countnodes(page, "//figcaption[starts-with(., '<script>alert(1)</script> ')]"), 3);
  EXPECT_EQ(countnodes(page, "//svg//title[contains(., 'Function: <script>alert(1)</script>')]"), 4);
  EXPECT_EQ(countnodes(page, "//svg//title[contains(., 'U2.1 & U3.4 </title><script>')]"), 4);
  EXPECT_EQ(countnodes(page, "//svg//*[@class='sig'][. = concat('<&>\"', \"'\")]"), 2)
      << "the signature, on both pins";
  EXPECT_EQ(countnodes(page, "//svg//*[@class='pname'][. = '<b>']"), 4);
  EXPECT_EQ(countnodes(page, "//svg//title"), 4 + 40) << "one per listed pin";
  EXPECT_EQ(countnodes(page, "//script | //b | //i"), 0);
}

TEST_F(Page, IsUtf8WithoutControlCharacters) {
  EXPECT_TRUE(isutf8(page.data(), page.size()));
  for (char c : page) {
    unsigned char u = static_cast<unsigned char>(c);
    EXPECT_FALSE(u < 0x20 && u != '\t' && u != '\n') << "control byte " << int(u);
  }
  // Code page 437 read as such: the maker's number, the function and the mode.
  EXPECT_EQ(
      countnodes(page, "//h2/span[@class='mfg'][. = concat('\"&', \"'\", '\xC3\xA9\xEF\xBF\xBD\xC2\xA0')]"),
      3);
  EXPECT_EQ(countnodes(page, "//figcaption[contains(., ' \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "
                             "\xC3\x87\xE2\x96\x91\xC3\x9F ')]"),
            3);
  EXPECT_EQ(countnodes(page, "//svg//*[@class='mode'][. = '\xE2\x96\x91']"), 2);
  EXPECT_EQ(countnodes(page, "//svg//*[@class='sig'][. = '\xEF\xBF\xBD[31m']"), 2)
      << "the escape of a colour code";
}

// Nothing that a browser would fetch, and nothing that runs.
TEST_F(Page, NeedsNothingElse) {
  for (const char *outside : {"<script", "<link", "<img", "<iframe", "<object", "href", "src=", "url(",
                              "@import", "@font-face", "<base"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
}

TEST_F(Page, TitleAndHeadingNameTheStructureFile) {
  // The name's parts, for XPath, which has no way to write both quotes in one string.
  const std::string name = "'<board & ', \"'one'\", '>.txt'";
  EXPECT_EQ(countnodes(page, "/html/head/title[. = concat(" + name + ", ' \xE2\x80\x94 signature sheet')]"),
            1);
  EXPECT_EQ(countnodes(page, "//h1[. = concat('Signature sheet of ', " + name + ")]"), 1);
}

// The same through the program, from a file whose lines hold every byte that a line can: those after a
// NUL byte are not part of the field.
TEST(Sheet, HostileFileThroughTheProgram) {
  std::string controls;
  for (int c = 1; c < 0x20; ++c) {
    if (c != '\n' && c != '\r' && c != 0x1A) {
      controls.push_back(static_cast<char>(c));
    }
  }
  std::string high;
  for (int c = 0x80; c <= 0xFF; ++c) {
    high.push_back(static_cast<char>(c));
  }
  const std::string structure = "U1\n<script>\n" + high.substr(0, 34) + "\n" + controls + "&\"'\n" +
                                "1\n<b>\n" + std::string("in\0<script>hidden", 18) + "\n" +
                                high.substr(64, 99) + "\nI<&>\n" + "A1\n" + controls + "\nF\nC\nP\xB0\xB1\n$";
  std::string dir = maketempdir();
  writefile(dir + "/hostile.txt", structure);
  runresult r = runbinary(dir, "", 10.0, {SIGTABLE_BIN, "--sheet", "hostile.txt"});
  removetree(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string &page = r.out;
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("hidden"), std::string::npos);
  ASSERT_EQ(access(XMLLINT, X_OK), 0) << XMLLINT << " is missing: .ci/deps installs libxml2-utils";
  EXPECT_EQ(countnodes(page, "//h2/span[@class='mfg'][. = '<script>']"), 1);
  EXPECT_EQ(countnodes(page, "//svg//title[contains(., '\nFunction: in\nConnections: ')]"), 1);
  EXPECT_EQ(countnodes(page, "//svg//*[@class='sig'][. = '<&>']"), 1);
  EXPECT_EQ(countnodes(page, "//svg//*[@class='sig'][. = '\xE2\x96\x91\xE2\x96\x92']"), 1)
      << "a signature in code page 437";
  EXPECT_TRUE(isutf8(page.data(), page.size()));
  for (char c : page) {
    unsigned char u = static_cast<unsigned char>(c);
    EXPECT_FALSE(u < 0x20 && u != '\t' && u != '\n') << "control byte " << int(u);
  }
  std::string why;
  EXPECT_TRUE(wellformed(page, &why)) << why;
}

TEST(Sheet, StandardInputIsNamedSo) {
  handlist list = makelist({numbered(oneto(2))});
  std::string page = sheetbytes(list.get(), "-");
  EXPECT_EQ(countnodes(page, "/html/head/title[. = 'standard input \xE2\x80\x94 signature sheet']"), 1);
  EXPECT_EQ(countnodes(page, "//h1[. = 'Signature sheet of standard input']"), 1);
}

TEST(Sheet, EmptyListIsAPageThatSaysSo) {
  std::string page = sheetbytes(nullptr);
  EXPECT_EQ(countnodes(page, "//p[. = 'The structure file lists no chips.']"), 1);
  EXPECT_EQ(countnodes(page, "//figure"), 0);
  EXPECT_EQ(page.substr(0, 16), "<!DOCTYPE html>\n");
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

TEST(Sheet, FigurePerChipInFileOrder) {
  chipfields a = numbered(oneto(14));
  chipfields b = numbered({"A1"});
  b.cnumsys = "U2";
  chipfields c = numbered({});
  c.cnumsys = "U3";
  handlist list = makelist({a, b, c});
  std::string page = sheetbytes(list.get());
  EXPECT_EQ(countnodes(page, "//figure"), 3);
  EXPECT_EQ(nodevalues(page, "//figure/h2/span[@class='sys']/text()"),
            (std::vector<std::string>{"U1", "U2", "U3"}));
  EXPECT_EQ(countnodes(page, "//figure/figcaption[. = 'Gates the clock']"), 3);
  // Each figure stays whole on a printed page.
  std::size_t rule = page.find("\nfigure {");
  ASSERT_NE(rule, std::string::npos);
  std::string figure = page.substr(rule, page.find('}', rule) - rule);
  EXPECT_NE(figure.find(" break-inside: avoid;"), std::string::npos) << figure;
}

TEST(Sheet, FailedWriteIsReported) {
  FILE *fp = std::fopen("/dev/full", "w");
  ASSERT_NE(fp, nullptr);
  std::setvbuf(fp, nullptr, _IONBF, 0);
  handlist list = makelist({numbered(oneto(14))});
  sheetnotes notes;
  EXPECT_FALSE(writesheet(list.get(), "board.txt", fp, &notes));
  std::fclose(fp);
}

} // namespace
