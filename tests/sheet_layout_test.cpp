// The bench sheet from chip lists built by hand: where each pin of a package stands, when a chip is
// drawn as a list instead, how the fields' bytes become page text, and a page that XML can parse.
#include "chiplists.h"
#include "fixtures.h"
#include "reader/fileowner.h"
#include "runbinary.h"
#include "sheet/pagetext.h"
#include "sheet/sheet.h"
#include "sheet/sheetlayout.h"
#include "structure/chipfile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace sigtable::reader;
using namespace sigtable::structure;
using namespace sigtable::sheet;

namespace {

chip_fields numbered(const std::vector<std::string> &numbers) {
  chip_fields cf;
  for (const std::string &n : numbers) {
    pin_fields fields;
    fields.number = n;
    cf.pins.push_back(fields);
  }
  return cf;
}

std::vector<std::string> one_to(int n) {
  std::vector<std::string> numbers;
  for (int k = 1; k <= n; ++k) {
    numbers.push_back(std::to_string(k));
  }
  return numbers;
}

std::string sheet_bytes(const structure_file &p, const char *name = "board.txt") {
  return written_bytes([&](FILE *fp) {
    sheet_notes notes;
    EXPECT_TRUE(write_sheet(p, name, fp, &notes));
    EXPECT_EQ(notes.converter_errno, 0);
  });
}

std::string page_text(const std::string &field) {
  code_page_converter converter;
  return written_bytes([&](FILE *fp) { put_text(field.data(), field.size(), converter, fp); });
}

int occurrences(const std::string &s, const std::string &text) {
  int n = 0;
  for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) {
    ++n;
  }
  return n;
}

// Every <svg> element of PAGE, whole.
std::vector<std::string> svg_figures(const std::string &page) {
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
std::string xpath_values(const std::string &page, const std::string &query) {
  std::string plain = page;
  const std::string svg_namespace = " xmlns=\"http://www.w3.org/2000/svg\"";
  for (std::size_t at = plain.find(svg_namespace); at != std::string::npos;
       at = plain.find(svg_namespace, at)) {
    plain.erase(at, svg_namespace.size());
  }
  run_result r = run_binary("/", plain, 30, {XMLLINT, "--nonet", "--xpath", query, "-"});
  // 10 is xmllint's status for a node set that is empty.
  EXPECT_TRUE(r.status == 0 || r.status == 10) << query << ": " << r.err;
  // Its own line's end, not the text's.
  if (!r.out.empty() && r.out.back() == '\n') {
    r.out.pop_back();
  }
  return r.out;
}

// The whole number that TEXT holds, with SUFFIX after it; anything else fails the test and gives -1, so
// that an answer which is no number cannot pass for a count of 0.
int whole_number(const std::string &text, const char *suffix = "") {
  char *end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || std::strcmp(end, suffix) != 0 || n < 0 || n > INT_MAX) {
    ADD_FAILURE() << "not a number: " << text;
    return -1;
  }
  return static_cast<int>(n);
}

int count_nodes(const std::string &page, const std::string &path) {
  return whole_number(xpath_values(page, "count(" + path + ")"));
}

// The text of each node of PATH, or the value of each attribute, in document order.
std::vector<std::string> node_values(const std::string &page, const std::string &path) {
  std::vector<std::string> found;
  std::stringstream lines(xpath_values(page, path));
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t quote = line.find("=\"");
    bool attribute = !line.empty() && line[0] == ' ' && quote != std::string::npos && line.back() == '"';
    found.push_back(attribute ? line.substr(quote + 2, line.size() - quote - 3) : line);
  }
  return found;
}

// The text of each element of PATH, in document order.
std::vector<std::string> node_strings(const std::string &page, const std::string &path) {
  std::vector<std::string> found;
  int n = count_nodes(page, path);
  for (int k = 1; k <= n; ++k) {
    found.push_back(xpath_values(page, "string((" + path + ")[" + std::to_string(k) + "])"));
  }
  return found;
}

// The numbers that the attribute path PATH holds, as many as there are nodes.
std::vector<int> node_numbers(const std::string &page, const std::string &path) {
  std::vector<int> found;
  for (const std::string &v : node_values(page, path)) {
    found.push_back(whole_number(v));
  }
  return found;
}

// The side and row of every pin of a COUNT-pin package, pin 1 first, as "1L1 2L2 ... 8R1".
std::string spots(int count) {
  std::string s;
  for (int number = 1; number <= count; ++number) {
    pin_spot at = place_dip_pin(number, count);
    s += (s.empty() ? "" : " ") + std::to_string(number) + (at.side == SIDE_LEFT ? "L" : "R") +
         std::to_string(at.row);
  }
  return s;
}

struct package_case {
  const char *name;
  int count;
  const char *spots;
};

const package_case PACKAGE_CASES[] = {
    {"Dip8", 8, "1L1 2L2 3L3 4L4 5R4 6R3 7R2 8R1"},
    {"Dip14", 14, "1L1 2L2 3L3 4L4 5L5 6L6 7L7 8R7 9R6 10R5 11R4 12R3 13R2 14R1"},
    {"Dip16", 16, "1L1 2L2 3L3 4L4 5L5 6L6 7L7 8L8 9R8 10R7 11R6 12R5 13R4 14R3 15R2 16R1"},
    {"Dip40", 40,
     "1L1 2L2 3L3 4L4 5L5 6L6 7L7 8L8 9L9 10L10 11L11 12L12 13L13 14L14 15L15 16L16 17L17 18L18 19L19 "
     "20L20 21R20 22R19 23R18 24R17 25R16 26R15 27R14 28R13 29R12 30R11 31R10 32R9 33R8 34R7 35R6 36R5 "
     "37R4 38R3 39R2 40R1"},
};

void PrintTo(const package_case &c, std::ostream *os) {
  *os << c.name;
}

class Package : public testing::TestWithParam<package_case> {};

// Down the left from pin 1, up the right to pin N opposite pin 1, as a datasheet draws it.
TEST_P(Package, PinsStandWhereTheDatasheetShowsThem) {
  EXPECT_EQ(spots(GetParam().count), GetParam().spots);
}

INSTANTIATE_TEST_SUITE_P(Layout, Package, testing::ValuesIn(PACKAGE_CASES), case_name<package_case>);

struct form_case {
  const char *name;
  std::vector<std::string> numbers; // in file order
  draw_form form;
  int count; // of the package, when one is drawn
};

const form_case FORM_CASES[] = {
    {"FullPackage", one_to(14), DRAW_DIP, 14},
    {"AnyFileOrder", {"14", "1", "8", "7", "2", "13"}, DRAW_DIP, 14},
    {"OddLargestIsAList", one_to(7), DRAW_LIST, 0},
    {"PartialWithOddLargestIsAList", {"1", "3", "7"}, DRAW_LIST, 0},
    {"SinglePinIsAList", {"1"}, DRAW_LIST, 0},
    {"MissingPins", {"1", "5", "14"}, DRAW_DIP, 14},
    {"PartialWithEvenLargest", {"1", "7", "14"}, DRAW_DIP, 14},
    {"LargestPackage", {"1", "64"}, DRAW_DIP, 64},
    {"OddLargestOfTheLargest", {"63"}, DRAW_LIST, 0},
    {"LeadingZeros",
     {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14"},
     DRAW_DIP,
     14},
    {"LeadingZerosAnyWidth", {"0001", "002", "14"}, DRAW_DIP, 14},
    {"LeadingZeroRepeatsANumber", {"01", "1", "2"}, DRAW_LIST, 0},
    {"MoreThan64Pins", {"1", "65"}, DRAW_LIST, 0},
    {"GridNumber", {"1", "A1"}, DRAW_LIST, 0},
    {"NamedNumber", {"VCC", "1"}, DRAW_LIST, 0},
    {"RepeatedNumber", {"1", "2", "3", "2"}, DRAW_LIST, 0},
    {"NumberZero", {"0", "1"}, DRAW_LIST, 0},
    {"NumberZeros", {"00", "2"}, DRAW_LIST, 0},
    {"EmptyNumber", {"1", ""}, DRAW_LIST, 0},
    {"NumberWithBlank", {"1 ", "2"}, DRAW_LIST, 0},
    {"NegativeNumber", {"-1", "2"}, DRAW_LIST, 0},
    {"NoPins", {}, DRAW_NO_PINS, 0},
};

void PrintTo(const form_case &c, std::ostream *os) {
  *os << c.name;
}

class Form : public testing::TestWithParam<form_case> {};

TEST_P(Form, IsChosenFromThePinNumbers) {
  const form_case &c = GetParam();
  hand_list list = build_list({numbered(c.numbers)});
  EXPECT_EQ(choose_form(list, list.chips[0]), c.form);
  if (c.form == DRAW_DIP) {
    EXPECT_EQ(count_dip_pins(list, list.chips[0]), c.count);
  }
}

INSTANTIATE_TEST_SUITE_P(Layout, Form, testing::ValuesIn(FORM_CASES), case_name<form_case>);

struct part_case {
  const char *name;
  int count;
  int rows; // of each part but the last
};

const part_case PART_CASES[] = {
    {"Empty", 0, 0},        {"OnePin", 1, 1},        {"LongestInOne", 24, 24},
    {"OneTooMany", 25, 13}, {"TwoFull", 48, 24},     {"ThreeEven", 49, 17},
    {"Hundred", 100, 20},   {"LastShorter", 73, 19}, {"ManyParts", 1000, 24},
};

void PrintTo(const part_case &c, std::ostream *os) {
  *os << c.name;
}

class Parts : public testing::TestWithParam<part_case> {};

// As few parts as hold the list, all but the last as large as each other, and the last never empty.
TEST_P(Parts, AreAsEvenAsCanBe) {
  const part_case &c = GetParam();
  int rows = rows_per_part(c.count);
  EXPECT_EQ(rows, c.rows);
  EXPECT_LE(rows, LIST_MOST_ROWS);
  if (c.count > 0) {
    int parts = (c.count + rows - 1) / rows;
    EXPECT_EQ(parts, (c.count + LIST_MOST_ROWS - 1) / LIST_MOST_ROWS);
    EXPECT_GT(c.count - (parts - 1) * rows, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Layout, Parts, testing::ValuesIn(PART_CASES), case_name<part_case>);

TEST(Layout, PinsAreFiledUnderTheirNumbers) {
  hand_list list = build_list({numbered({"14", "1", "7"})});
  dip_pins by_number{};
  sort_dip_pins(list, list.chips[0], by_number);
  for (int number = 0; number <= DIP_MOST_PINS; ++number) {
    const pin *q = by_number[number];
    if (number == 1 || number == 7 || number == 14) {
      ASSERT_NE(q, nullptr) << number;
      EXPECT_EQ(text_of(list, q->number), std::to_string(number));
    } else {
      EXPECT_EQ(q, nullptr) << number;
    }
  }
}

// A pin that the file does not list is drawn with its number, and nothing else of it is invented.
TEST(Sheet, MissingPinsShowTheirNumberOnly) {
  hand_list list = build_list({numbered({"1", "5", "14"})});
  std::string page = sheet_bytes(list);
  EXPECT_EQ(count_nodes(page, "//svg//*[@class='pnum']"), 14);
  EXPECT_EQ(count_nodes(page, "//svg//rect[@class='lead']"), 3);
  EXPECT_EQ(count_nodes(page, "//svg//rect[@class='unlisted']"), 11) << "dashed";
  EXPECT_EQ(count_nodes(page, "//svg//title"), 3) << "one per listed pin";
  EXPECT_EQ(count_nodes(page, "//svg//*[@class='sig']"), 3);
  EXPECT_EQ(count_nodes(page, "//svg//*[@class='pname']"), 3);
  for (int number = 1; number <= 14; ++number) {
    EXPECT_EQ(count_nodes(page, "//svg//*[@class='pnum'][. = '" + std::to_string(number) + "']"), 1)
        << number;
  }
}

struct unlisted_case {
  const char *name;
  std::vector<std::string> numbers;
  std::string caption; // what the caption says of the pins that the file does not list
};

const unlisted_case UNLISTED_CASES[] = {
    {"Runs",
     {"1", "5", "14"},
     "The file does not list pins 2\xE2\x80\x93"
     "4, 6\xE2\x80\x93"
     "13."},
    {"OnePin", {"1", "3", "4"}, "The file does not list pin 2."},
    {"TwoApartAndFirst", {"2", "4"}, "The file does not list pins 1, 3."},
    {"RunOfTwoIsNoRange", {"1", "4"}, "The file does not list pins 2, 3."},
    {"AllButTheLast",
     {"08"},
     "The file does not list pins 1\xE2\x80\x93"
     "7."},
    {"NoneMissing", one_to(8), ""},
};

void PrintTo(const unlisted_case &c, std::ostream *os) {
  *os << c.name;
}

class Unlisted : public testing::TestWithParam<unlisted_case> {};

// The caption says which pins of the package the file does not list, after the chip's function.
TEST_P(Unlisted, CaptionNamesThem) {
  hand_list list = build_list({numbered(GetParam().numbers)});
  std::string page = sheet_bytes(list);
  ASSERT_EQ(choose_form(list, list.chips[0]), DRAW_DIP);
  EXPECT_EQ(xpath_values(page, "string(//figcaption/span[@class='unlisted'])"), GetParam().caption);
  EXPECT_EQ(xpath_values(page, "string(//figcaption/span[1])"), "Gates the clock");
}

INSTANTIATE_TEST_SUITE_P(Sheet, Unlisted, testing::ValuesIn(UNLISTED_CASES), case_name<unlisted_case>);

struct signature_case {
  const char *name;
  std::string signature;
  int mode;
  std::string left;  // what the row's text reads on the left side, outside in
  std::string right; // and on the right side, inside out
};

const signature_case SIGNATURE_CASES[] = {
    {"Short", "A", 'I', "I A", "A I"},
    {"Longest", "7F3A0C2", 'O', "O 7F3A0C2", "7F3A0C2 O"},
    {"NoSignatureIsADash", "", 'P', "P \xE2\x80\x94", "\xE2\x80\x94 P"},
    {"NoMode", "7F3A", '\n', "7F3A", "7F3A"},
    {"NeitherIsADash", "", '\n', "\xE2\x80\x94", "\xE2\x80\x94"},
};

void PrintTo(const signature_case &c, std::ostream *os) {
  *os << c.name;
}

class Signature : public testing::TestWithParam<signature_case> {};

// The mode stands one space from the signature whatever its length, away from the body; a pin without
// a signature shows an em dash in its place.
TEST_P(Signature, StandsWithItsMode) {
  const signature_case &c = GetParam();
  chip_fields cf = numbered(one_to(2));
  for (pin_fields &fields : cf.pins) {
    fields.mode = c.mode;
    fields.signature = c.signature;
  }
  hand_list list = build_list({cf});
  std::string page = sheet_bytes(list);
  ASSERT_EQ(count_nodes(page, "//svg//text[@class='pinsig']"), 2);
  EXPECT_EQ(xpath_values(page, "string((//svg//text[@class='pinsig'])[1])"), c.left);
  EXPECT_EQ(xpath_values(page, "string((//svg//text[@class='pinsig'])[2])"), c.right);
  EXPECT_EQ(node_values(page, "//svg//text[@class='pinsig']/@text-anchor"),
            (std::vector<std::string>{"end", "start"}));
}

INSTANTIATE_TEST_SUITE_P(Sheet, Signature, testing::ValuesIn(SIGNATURE_CASES), case_name<signature_case>);

// An active-low name, /NAME as the import writes KiCad's overbar, is drawn as NAME with a bar over it;
// a / inside a name, or one alone, stays as it is.
TEST(Sheet, ActiveLowNameIsDrawnBarred) {
  struct barred {
    std::string name;
    std::string shown;               // the text drawn
    std::vector<std::string> barred; // its pieces under a bar
  };
  const std::vector<barred> names = {
      {"/WR", "WR", {"WR"}},
      {"R//W", "R/W", {"W"}},
      {"/A-B C", "A-B C", {"A-B"}},
      {"/WR//RD", "WR/RD", {"WR", "RD"}},
      {"A/B", "A/B", {}},
      {"/", "/", {}},
      {"//", "//", {}},
      {"CLK", "CLK", {}},
  };
  chip_fields cf = numbered(one_to(static_cast<int>(names.size())));
  for (std::size_t k = 0; k < names.size(); ++k) {
    cf.pins[k].name = names[k].name;
  }
  hand_list list = build_list({cf});
  std::string page = sheet_bytes(list);
  EXPECT_NE(page.find("svg .bar { text-decoration: overline; }"), std::string::npos);
  for (std::size_t k = 0; k < names.size(); ++k) {
    // Pin K+1's name, in a figure without pins alongside it.
    std::string at =
        "//svg//text[@class='pname'][../title[starts-with(., 'Pin " + std::to_string(k + 1) + ":')]]";
    ASSERT_EQ(count_nodes(page, at), 1) << names[k].name;
    EXPECT_EQ(xpath_values(page, "string(" + at + ")"), names[k].shown) << names[k].name;
    EXPECT_EQ(node_values(page, at + "/*[@class='bar']/text()"), names[k].barred) << names[k].name;
  }
}

// Pins that share a row stand on one line: pin 1 and pin N, pin N/2 and pin N/2+1.
TEST(Sheet, PinsOfOneRowShareTheirBaseline) {
  chip_fields cf = numbered(one_to(8));
  for (std::size_t k = 0; k < cf.pins.size(); ++k) {
    cf.pins[k].signature = "S" + std::to_string(k + 1);
  }
  hand_list list = build_list({cf});
  std::string page = sheet_bytes(list);
  auto baseline = [&](const std::string &signature) {
    std::vector<int> y =
        node_numbers(page, "//svg//text[descendant-or-self::*[@class='sig'][. = '" + signature + "']]/@y");
    if (y.size() != 1) {
      ADD_FAILURE() << signature << " is on the page " << y.size() << " times";
      return -1;
    }
    return y[0];
  };
  EXPECT_EQ(baseline("S1"), baseline("S8"));
  EXPECT_EQ(baseline("S4"), baseline("S5"));
  EXPECT_LT(baseline("S1"), baseline("S2"));
}

TEST(Sheet, ChipWithoutPinsSaysSo) {
  hand_list list = build_list({numbered({})});
  std::string page = sheet_bytes(list);
  EXPECT_EQ(count_nodes(page, "//svg//text[. = 'no pins']"), 1);
  EXPECT_EQ(count_nodes(page, "//svg"), 1);
  EXPECT_EQ(count_nodes(page, "//h2/span[@class='sys'][. = 'U1']"), 1);
}

// A list keeps the file's order, whatever the numbers.
TEST(Sheet, ListKeepsFileOrder) {
  hand_list list = build_list({numbered({"VCC", "A1", "3", "A1"})});
  std::string page = sheet_bytes(list);
  EXPECT_EQ(node_values(page, "//svg//*[@class='pnum']/text()"),
            (std::vector<std::string>{"VCC", "A1", "3", "A1"}));
  EXPECT_EQ(count_nodes(page, "//svg//circle"), 0) << "a list has no pin 1 to mark";
}

// A list of COUNT pins, P1 and on, whose signatures S1 and on are their place in the file.
chip_fields list_of(int count) {
  chip_fields cf;
  for (int k = 1; k <= count; ++k) {
    pin_fields fields;
    fields.number = "P" + std::to_string(k);
    fields.signature = "S" + std::to_string(k);
    cf.pins.push_back(fields);
  }
  return cf;
}

// A long list is drawn in parts of rows_per_part rows, each its own drawing holding its pins in file order,
// the body cut where it goes on in the part before or after.
TEST(Sheet, LongListIsDrawnInParts) {
  hand_list list = build_list({list_of(100)});
  std::string page = sheet_bytes(list);
  ASSERT_EQ(count_nodes(page, "//svg"), 5);
  for (int k = 1; k <= 5; ++k) {
    std::string part = "(//svg)[" + std::to_string(k) + "]";
    std::vector<std::string> signatures;
    for (int row = 1; row <= 20; ++row) {
      signatures.push_back("S" + std::to_string(20 * (k - 1) + row));
    }
    EXPECT_EQ(node_values(page, part + "//*[@class='sig']/text()"), signatures) << "part " << k;
    int cuts = k == 1 || k == 5 ? 1 : 2;
    EXPECT_EQ(count_nodes(page, part + "//path[@class='cut']"), cuts) << "part " << k;
    EXPECT_EQ(count_nodes(page, part + "//rect[@class='body']"), 0) << "part " << k;
  }
  EXPECT_EQ(count_nodes(page, "//figure[@class='inparts']"), 1) << "the one figure that a page may break";
  EXPECT_EQ(count_nodes(page, "//figure[@class='inparts']//div[@class='parts']"), 1);
  // Each part says whose it is, those after the first that it goes on, and which pins it holds.
  const std::string dash = "\xE2\x80\x93";
  EXPECT_EQ(node_strings(page, "//div[@class='part']/p[@class='partof']/span[@class='whose']"),
            (std::vector<std::string>{"U1 Quad NAND gate", "U1 Quad NAND gate (continued)",
                                      "U1 Quad NAND gate (continued)", "U1 Quad NAND gate (continued)",
                                      "U1 Quad NAND gate (continued)"}));
  EXPECT_EQ(node_strings(page, "//div[@class='part']/p[@class='partof']/span[@class='pins']"),
            (std::vector<std::string>{"pins P1" + dash + "P20", "pins P21" + dash + "P40",
                                      "pins P41" + dash + "P60", "pins P61" + dash + "P80",
                                      "pins P81" + dash + "P100"}));
  EXPECT_EQ(count_nodes(page, "//div[@class='part']/svg"), 5);
}

// Narrow figures share a flow, which a printed page sets in two columns; a figure wider than a column
// stands between flows, in file order.
TEST(Sheet, NarrowFiguresShareAFlow) {
  chip_fields wide = list_of(100);
  wide.system_number = "U3";
  chip_fields chip_u4 = numbered(one_to(8));
  chip_u4.system_number = "U4";
  chip_fields chip_u2 = numbered(one_to(14));
  chip_u2.system_number = "U2";
  hand_list list = build_list({numbered(one_to(14)), chip_u2, wide, chip_u4});
  std::string page = sheet_bytes(list);
  EXPECT_EQ(node_values(page, "/html/body/main/*/@class"),
            (std::vector<std::string>{"flow", "inparts", "flow"}));
  EXPECT_EQ(node_values(page, "//main/div[1]/figure/h2/span[@class='sys']/text()"),
            (std::vector<std::string>{"U1", "U2"}));
  EXPECT_EQ(node_values(page, "//main/div[2]/figure/h2/span[@class='sys']/text()"),
            (std::vector<std::string>{"U4"}));
  for (int w : node_numbers(page, "//div[@class='flow']/figure/svg/@width")) {
    EXPECT_LE(w, (PRINT_WIDTH - 24) / 2) << "wider than a printed column";
  }
}

struct legend_case {
  const char *name;
  std::vector<int> modes; // of the pins, in file order
  std::string legend;     // empty when there is none
};

const legend_case LEGEND_CASES[] = {
    {"Every", {'N', 'P', 'B', 'O', 'I'}, "Modes: I input, O output, B both, P power, N not connected."},
    {"OnlyThoseUsed", {'O', 'I', 'O'}, "Modes: I input, O output."},
    {"OthersAsTheyAre", {'Q', 'I', 0xB0, 'x'}, "Modes: I input, Q x \xE2\x96\x91 as the file gives them."},
    {"CutBySetUp",
     {'X', 'B', 'x'},
     "Modes: B both, X cut from its net by the set-up, x as the file gives them."},
    {"OnlyOthers", {'?'}, "Modes: ? as the file gives them."},
    {"NoneForNoMode", {'\n', '\n'}, ""},
};

void PrintTo(const legend_case &c, std::ostream *os) {
  *os << c.name;
}

class Legend : public testing::TestWithParam<legend_case> {};

// The first page explains the mode characters that the file uses, and leaves a line for the set-up.
TEST_P(Legend, NamesTheModesUsed) {
  chip_fields cf;
  int n = 0;
  for (int mode : GetParam().modes) {
    pin_fields fields;
    fields.number = std::to_string(++n);
    fields.mode = mode;
    cf.pins.push_back(fields);
  }
  hand_list list = build_list({cf, numbered({})});
  std::string page = sheet_bytes(list);
  EXPECT_EQ(count_nodes(page, "/html/body/header/p[@class='legend']"), GetParam().legend.empty() ? 0 : 1);
  EXPECT_EQ(xpath_values(page, "string(//p[@class='legend'])"), GetParam().legend);
  EXPECT_EQ(count_nodes(
                page, "/html/body/header/p[@class='setup'][contains(., 'start') and contains(., 'stop') and "
                      "contains(., 'clock')]"),
            1);
}

INSTANTIATE_TEST_SUITE_P(Sheet, Legend, testing::ValuesIn(LEGEND_CASES), case_name<legend_case>);

// The style sheet, whose page rule names the structure file in the head of every printed page.
std::string style_of(const std::string &page) {
  return xpath_values(page, "string(/html/head/style)");
}

TEST(Sheet, RunningHeadNamesTheFileAndThePage) {
  hand_list list = build_list({numbered(one_to(2))});
  std::string style = style_of(sheet_bytes(list, "boards/main board.txt"));
  EXPECT_NE(style.find("@top-left { content: \"boards/main board.txt\";"), std::string::npos) << style;
  EXPECT_NE(style.find("@top-right { content: \"page \" counter(page) \" of \" counter(pages);"),
            std::string::npos)
      << style;
  EXPECT_NE(style_of(sheet_bytes(list, "-")).find("@top-left { content: \"standard input\";"),
            std::string::npos);
}

TEST(Sheet, ListThatFitsIsOneDrawing) {
  hand_list list = build_list({list_of(LIST_MOST_ROWS)});
  std::string page = sheet_bytes(list);
  EXPECT_EQ(count_nodes(page, "//svg"), 1);
  EXPECT_EQ(count_nodes(page, "//svg/rect[@class='body']"), 1);
  EXPECT_EQ(count_nodes(page, "//svg/*[@class='cut']"), 0);
  EXPECT_EQ(count_nodes(page, "//figure[@class='inparts']"), 0);
}

struct width_case {
  const char *name;
  chip_fields chip;
  int squeezed; // names drawn narrower than they are
};

// A chip of COUNT pins whose names on the left (pins 1 to COUNT/2) and on the right hold LEFT and
// RIGHT characters, with the longest signatures.
chip_fields widest(const std::vector<std::string> &numbers, std::size_t left, std::size_t right) {
  chip_fields cf = numbered(numbers);
  std::size_t half = cf.pins.size() / 2;
  for (std::size_t k = 0; k < cf.pins.size(); ++k) {
    cf.pins[k].name = std::string(k < half ? left : right, 'W');
    cf.pins[k].signature = "7F3A0C2";
  }
  cf.name = std::string(34, 'M');
  cf.maker_number = std::string(14, 'M');
  return cf;
}

std::vector<std::string> list_numbers(int count) {
  std::vector<std::string> numbers;
  for (int k = 1; k <= count; ++k) {
    numbers.push_back("P" + std::to_string(k));
  }
  return numbers;
}

const width_case WIDTH_CASES[] = {
    {"PackageLongestNames", widest(one_to(64), 34, 34), 64},
    {"PackageLongNamesOnOneSide", widest(one_to(64), 2, 34), 0},
    {"PackageShortNames", widest(one_to(14), 4, 4), 0},
    {"ListLongestNames", widest(list_numbers(24), 34, 34), 0},
    {"ListInPartsLongestNames", widest(list_numbers(100), 34, 34), 0},
    {"ListInPartsShortNames", widest(list_numbers(100), 2, 2), 0},
};

void PrintTo(const width_case &c, std::ostream *os) {
  *os << c.name;
}

class Width : public testing::TestWithParam<width_case> {};

// No drawing, and no figure, is wider than a printed page, which a browser would print smaller to
// fit; names squeeze into the room that is left.
TEST_P(Width, StaysWithinThePrintedPage) {
  hand_list list = build_list({GetParam().chip});
  std::string page = sheet_bytes(list);
  std::vector<int> drawings = node_numbers(page, "//svg/@width");
  ASSERT_FALSE(drawings.empty());
  for (int w : drawings) {
    EXPECT_LE(w, PRINT_WIDTH);
  }
  std::vector<std::string> styles = node_values(page, "//figure/@style");
  ASSERT_EQ(styles.size(), 1U);
  ASSERT_EQ(styles[0].rfind("width: ", 0), 0U) << styles[0];
  int figure_width = whole_number(styles[0].substr(7), "px");
  EXPECT_LE(figure_width, PRINT_WIDTH);
  EXPECT_GE(figure_width, drawings[0]);
  EXPECT_EQ(count_nodes(page, "//svg//*[@lengthAdjust='spacingAndGlyphs']"), GetParam().squeezed);
}

INSTANTIATE_TEST_SUITE_P(Layout, Width, testing::ValuesIn(WIDTH_CASES), case_name<width_case>);

struct text_case {
  const char *name;
  std::string field;
  std::string page;
};

const text_case TEXT_CASES[] = {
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
    // The controls of bidirectional text, with which a field would reverse what follows it.
    {"RightToLeftOverrideReplaced",
     "\xE2\x80\xAE"
     "A3F7",
     "\xEF\xBF\xBD"
     "A3F7"},
    {"EmbeddingsAndPopReplaced",
     "\xE2\x80\xAA"
     "a\xE2\x80\xAB"
     "b\xE2\x80\xAC"
     "c\xE2\x80\xAD",
     "\xEF\xBF\xBD"
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"
     "c\xEF\xBF\xBD"},
    {"IsolatesReplaced",
     "\xE2\x81\xA6"
     "a\xE2\x81\xA7"
     "b\xE2\x81\xA8"
     "c\xE2\x81\xA9",
     "\xEF\xBF\xBD"
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"
     "c\xEF\xBF\xBD"},
    {"MarksReplaced",
     "\xE2\x80\x8E"
     "a\xE2\x80\x8F"
     "b\xD8\x9C",
     "\xEF\xBF\xBD"
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"},
    {"NeighboursOfTheControlsKept", "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B",
     "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B"},
    {"RightToLeftLettersKept", "\xD7\x90\xD7\x91 1", "\xD7\x90\xD7\x91 1"},
    {"Cp437ControlsReplaced", "\x82\x07", "\xC3\xA9\xEF\xBF\xBD"},
    {"MarkupEscaped", "<script>alert('x' & \"y\")</script>",
     "&lt;script&gt;alert(&#39;x&#39; &amp; &quot;y&quot;)&lt;/script&gt;"},
    {"EntityEscaped", "&amp;", "&amp;amp;"},
    {"Empty", "", ""},
};

void PrintTo(const text_case &c, std::ostream *os) {
  *os << c.name;
}

class Text : public testing::TestWithParam<text_case> {};

TEST_P(Text, BecomesPageText) {
  EXPECT_EQ(page_text(GetParam().field), GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(Fields, Text, testing::ValuesIn(TEXT_CASES), case_name<text_case>);

struct field_case {
  const char *name;
  std::string field;
  std::size_t room; // the most bytes that the field holds
  std::string page;
  std::size_t chars; // as the drawing measures it
};

// A field that the reader filled to its room and that is UTF-8 but for its last character, cut short.
const field_case FIELD_CASES[] = {
    {"CutThreeByteCharacter", "ab\xE2\x82", 4, "ab\xEF\xBF\xBD", 3},
    {"CutTwoByteCharacter", "abc\xC3", 4, "abc\xEF\xBF\xBD", 4},
    {"CutFourByteCharacterAlone", "\xF0\x9F\x98", 3, "\xEF\xBF\xBD", 1},
    {"CutAfterUtf8", "\xCE\xA9\xE2\x86", 4, "\xCE\xA9\xEF\xBF\xBD", 2},
    {"WholeCharacterAtTheEnd", "ab\xC3\xA9", 4, "ab\xC3\xA9", 3},
    {"ShorterThanItsRoomIsCp437", "ab\xE2\x82", 5, "ab\xCE\x93\xC3\xA9", 4},
    {"NotUtf8BeforeTheCutIsCp437",
     "\x82"
     "b\xE2\x82",
     4,
     "\xC3\xA9"
     "b\xCE\x93\xC3\xA9",
     4},
    {"NoLeadByteIsCp437", "abc\x82", 4, "abc\xC3\xA9", 4},
    {"CutSurrogateIsCp437", "ab\xED\xA0", 4, "ab\xCF\x86\xC3\xA1", 4},
    {"CutOverlongIsCp437", "ab\xE0\x80", 4, "ab\xCE\xB1\xC3\x87", 4},
    {"CutPastUnicodeIsCp437", "a\xF4\x90\x80", 4, "a\xE2\x8C\xA0\xC3\x89\xC3\x87", 4},
    {"LeadByteThatStartsNothingIsCp437", "abc\xF8", 4, "abc\xC2\xB0", 4},
};

void PrintTo(const field_case &c, std::ostream *os) {
  *os << c.name;
}

class Field : public testing::TestWithParam<field_case> {};

TEST_P(Field, CutCharacterIsReplaced) {
  const field_case &c = GetParam();
  code_page_converter converter;
  std::string page =
      written_bytes([&](FILE *fp) { put_field_text(c.field.data(), c.field.size(), c.room, converter, fp); });
  EXPECT_EQ(page, c.page);
  EXPECT_EQ(count_field_text(c.field.data(), c.field.size(), c.room), c.chars);
}

INSTANTIATE_TEST_SUITE_P(Fields, Field, testing::ValuesIn(FIELD_CASES), case_name<field_case>);

struct css_case {
  const char *name;
  std::string text;
  std::string css; // between the double quotes of a CSS string
};

const css_case CSS_CASES[] = {
    {"PlainName", "boards/U1 board_2-a.txt", "boards/U1 board_2-a.txt"},
    {"QuotesAndBackslash", "a\"b'c\\d", "a\\22 b\\27 c\\5C d"},
    {"NoEndOfTheStyle", "</style><b>", "\\3C /style\\3E \\3C b\\3E "},
    {"NoComment", "a/*b*/", "a/\\2A b\\2A /"},
    {"NoNewline", "a\nb",
     "a\xEF\xBF\xBD"
     "b"},
    {"Utf8Kept", "\xCE\xA9.txt", "\xCE\xA9.txt"},
    {"Cp437Converted", "Caf\x82", "Caf\xC3\xA9"},
    {"BidiControlReplaced",
     "\xE2\x80\xAE"
     "a",
     "\xEF\xBF\xBD"
     "a"},
};

void PrintTo(const css_case &c, std::ostream *os) {
  *os << c.name;
}

class Css : public testing::TestWithParam<css_case> {};

// The structure file's name in the running head stands in the style sheet, where no character of it
// may end the string, the rule or the style.
TEST_P(Css, StringHoldsTheText) {
  code_page_converter converter;
  std::string css = written_bytes(
      [&](FILE *fp) { put_css_text(GetParam().text.data(), GetParam().text.size(), converter, fp); });
  EXPECT_EQ(css, GetParam().css);
}

INSTANTIATE_TEST_SUITE_P(Fields, Css, testing::ValuesIn(CSS_CASES), case_name<css_case>);

TEST(Fields, WidthCountsCharactersAsShown) {
  EXPECT_EQ(count_characters("", 0), 0U);
  EXPECT_EQ(count_characters("R0(1)", 5), 5U);
  EXPECT_EQ(count_characters("\xCE\xA9\xC2\xB5\xE2\x86\x92", 7), 3U);
  EXPECT_EQ(count_characters("\xC3\xA9\x82", 3), 3U) << "code page 437: a character per byte";
}

// Every byte that a field can hold, in one field: the page text is UTF-8 with no control character
// but tab, and no markup character of its own.
TEST(Fields, EveryByteComesOutReadable) {
  std::string field;
  for (int c = 1; c <= 0xFF; ++c) {
    field.push_back(static_cast<char>(c));
  }
  std::string text = page_text(field);
  EXPECT_TRUE(is_utf8(text.data(), text.size()));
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
bool well_formed(const std::string &bytes, std::string *why) {
  run_result r = run_binary("/", bytes, 30, {XMLLINT, "--noout", "--nonet", "-"});
  *why = r.err;
  return r.status == 0;
}

// Fields that try to add markup, with bytes of every kind, on every part of the page that shows them.
chip_fields hostile_chip() {
  const std::string script = "<script>alert(1)</script>";
  chip_fields cf;
  cf.system_number = "U<i>";
  cf.maker_number = "\"&'\x82\x01\xFF";
  cf.name = script;
  cf.function = script + " \x01\x02\x1F\x7F \x80\xB0\xE1 &amp; \"'";
  pin_fields dip;
  dip.number = "1";
  dip.name = "<b>";
  dip.function = script;
  dip.connections = "U2.1 & U3.4 </title><script>";
  dip.mode = '<';
  dip.signature = "<&>\"'";
  cf.pins.push_back(dip);
  pin_fields high = dip;
  high.number = "2";
  high.mode = 0xB0;
  high.signature = "\x1B[31m";
  cf.pins.push_back(high);
  return cf;
}

class Page : public testing::Test {
protected:
  void SetUp() override {
    chip_fields listed = hostile_chip();
    listed.pins[1].number = "<>";
    chip_fields no_pins = hostile_chip();
    no_pins.pins.clear();
    list = build_list({hostile_chip(), listed, no_pins, numbered(one_to(40))});
    page = sheet_bytes(list, "<board & 'one'>.txt");
  }

  hand_list list;
  std::string page;
};

TEST_F(Page, EverySvgParsesAsXml) {
  ASSERT_EQ(access(XMLLINT, X_OK), 0) << XMLLINT << " is missing: .ci/deps installs libxml2-utils";
  std::vector<std::string> found = svg_figures(page);
  EXPECT_EQ(found.size(), 4U);
  for (const std::string &svg : found) {
    std::string why;
    EXPECT_TRUE(well_formed(svg, &why)) << why << svg;
  }
  std::string why;
  EXPECT_TRUE(well_formed(page, &why)) << "the whole page, too: " << why;
}

TEST_F(Page, HostileFieldsAreEscaped) {
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  // Every field reads back as the text that it holds, where it belongs, and adds no element.
  EXPECT_EQ(count_nodes(page, "//h2/span[@class='name'][. = '<script>alert(1)</script>']"), 3);
  EXPECT_EQ(count_nodes(page, "//figcaption[starts-with(., '<script>alert(1)</script> ')]"), 3);
  EXPECT_EQ(count_nodes(page, "//svg//title[contains(., 'Function: <script>alert(1)</script>')]"), 4);
  EXPECT_EQ(count_nodes(page, "//svg//title[contains(., 'U2.1 & U3.4 </title><script>')]"), 4);
  EXPECT_EQ(count_nodes(page, "//svg//*[@class='sig'][. = concat('<&>\"', \"'\")]"), 2)
      << "the signature, on both pins";
  EXPECT_EQ(count_nodes(page, "//svg//*[@class='pname'][. = '<b>']"), 4);
  EXPECT_EQ(count_nodes(page, "//svg//title"), 4 + 40) << "one per listed pin";
  EXPECT_EQ(count_nodes(page, "//script | //b | //i"), 0);
}

TEST_F(Page, IsUtf8WithoutControlCharacters) {
  EXPECT_TRUE(is_utf8(page.data(), page.size()));
  for (char c : page) {
    unsigned char u = static_cast<unsigned char>(c);
    EXPECT_FALSE(u < 0x20 && u != '\t' && u != '\n') << "control byte " << int(u);
  }
  // Code page 437 read as such: the maker's number, the function and the mode.
  EXPECT_EQ(
      count_nodes(page, "//h2/span[@class='mfg'][. = concat('\"&', \"'\", '\xC3\xA9\xEF\xBF\xBD\xC2\xA0')]"),
      3);
  EXPECT_EQ(count_nodes(page, "//figcaption[contains(., ' \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "
                              "\xC3\x87\xE2\x96\x91\xC3\x9F ')]"),
            3);
  EXPECT_EQ(count_nodes(page, "//svg//*[@class='mode'][normalize-space(.) = '\xE2\x96\x91']"), 2);
  EXPECT_EQ(count_nodes(page, "//svg//*[@class='sig'][. = '\xEF\xBF\xBD[31m']"), 2)
      << "the escape of a colour code";
}

// Nothing that a browser would fetch, and nothing that runs.
TEST_F(Page, NeedsNothingElse) {
  for (const char *outside : {"<script", "<link", "<img", "<iframe", "<object", "href", "src=", "url(",
                              "@import", "@font-face", "<base"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
}

TEST_F(Page, NameCannotLeaveTheStyle) {
  EXPECT_EQ(count_nodes(page, "/html/head/style"), 1);
  EXPECT_EQ(count_nodes(page, "//style"), 1);
  EXPECT_NE(style_of(page).find("content: \"\\3C board \\26  \\27 one\\27 \\3E .txt\";"), std::string::npos)
      << style_of(page);
}

TEST_F(Page, TitleAndHeadingNameTheStructureFile) {
  // The name's parts, for XPath, which has no way to write both quotes in one string.
  const std::string name = "'<board & ', \"'one'\", '>.txt'";
  EXPECT_EQ(count_nodes(page, "/html/head/title[. = concat(" + name + ", ' \xE2\x80\x94 signature sheet')]"),
            1);
  EXPECT_EQ(count_nodes(page, "//h1[. = concat('Signature sheet of ', " + name + ")]"), 1);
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
                                "1\n<b>\n" + std::string("in\0<script>hidden\0", 18) + "\n" +
                                high.substr(64, 99) + "\nI<&>\n" + "A1\n" + controls + "\nF\nC\nP\xB0\xB1\n$";
  temporary_folder temporary;
  const std::string &dir = temporary.path;
  write_file(dir + "/hostile.txt", structure);
  run_result r = run_binary(dir, "", 10.0, {SIGTABLE_BIN, "--sheet", "hostile.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string &page = r.out;
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  ASSERT_EQ(access(XMLLINT, X_OK), 0) << XMLLINT << " is missing: .ci/deps installs libxml2-utils";
  EXPECT_EQ(count_nodes(page, "//body//text()[contains(., 'hidden')]"), 0) << "read past a NUL byte";
  EXPECT_EQ(count_nodes(page, "//h2/span[@class='mfg'][. = '<script>']"), 1);
  EXPECT_EQ(count_nodes(page, "//svg//title[contains(., '\nFunction: in\nConnections: ')]"), 1);
  EXPECT_EQ(count_nodes(page, "//svg//*[@class='sig'][. = '<&>']"), 1);
  EXPECT_EQ(count_nodes(page, "//svg//*[@class='sig'][. = '\xE2\x96\x91\xE2\x96\x92']"), 1)
      << "a signature in code page 437";
  EXPECT_TRUE(is_utf8(page.data(), page.size()));
  for (char c : page) {
    unsigned char u = static_cast<unsigned char>(c);
    EXPECT_FALSE(u < 0x20 && u != '\t' && u != '\n') << "control byte " << int(u);
  }
  std::string why;
  EXPECT_TRUE(well_formed(page, &why)) << why;
}

// A UTF-8 name longer than its field loses the end of a character where the reader cuts it; the rest is
// still read as UTF-8, not as code page 437. A bidirectional override shows as U+FFFD.
TEST(Sheet, CutNameThroughTheProgram) {
  const std::string omega = "\xCE\xA9";
  const std::string name = omega + std::string(31, 'x') + "\xC3\xA9";
  temporary_folder dir;
  write_file(dir.at("cut.txt"),
             "\xE2\x80\xAEU1\nX\n" + name + "\nF\n1\nA\nIn\nC\nI7F3A\n2\nB\nIn\nC\nI3C8H\n$");
  run_result r = run_binary(dir.path, "", 10.0, {SIGTABLE_BIN, "--sheet", "cut.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(xpath_values(r.out, "string(//h2/span[@class='name'])"),
            omega + std::string(31, 'x') + "\xEF\xBF\xBD");
  EXPECT_EQ(xpath_values(r.out, "string(//h2/span[@class='sys'])"), "\xEF\xBF\xBDU")
      << "the field keeps 4 bytes: U+202E and U";
}

TEST(Sheet, StandardInputIsNamedSo) {
  hand_list list = build_list({numbered(one_to(2))});
  std::string page = sheet_bytes(list, "-");
  EXPECT_EQ(count_nodes(page, "/html/head/title[. = 'standard input \xE2\x80\x94 signature sheet']"), 1);
  EXPECT_EQ(count_nodes(page, "//h1[. = 'Signature sheet of standard input']"), 1);
}

TEST(Sheet, EmptyListIsAPageThatSaysSo) {
  std::string page = sheet_bytes(structure_file{});
  EXPECT_EQ(count_nodes(page, "//p[. = 'The structure file lists no chips.']"), 1);
  EXPECT_EQ(count_nodes(page, "//figure"), 0);
  EXPECT_EQ(page.substr(0, 16), "<!DOCTYPE html>\n");
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

TEST(Sheet, FigurePerChipInFileOrder) {
  chip_fields a = numbered(one_to(14));
  chip_fields b = numbered({"A1"});
  b.system_number = "U2";
  chip_fields c = numbered({});
  c.system_number = "U3";
  hand_list list = build_list({a, b, c});
  std::string page = sheet_bytes(list);
  EXPECT_EQ(count_nodes(page, "//figure"), 3);
  EXPECT_EQ(node_values(page, "//figure/h2/span[@class='sys']/text()"),
            (std::vector<std::string>{"U1", "U2", "U3"}));
  EXPECT_EQ(count_nodes(page, "//figure/figcaption[. = 'Gates the clock']"), 3);
  // Each figure stays whole on a printed page.
  std::size_t rule = page.find("\nfigure {");
  ASSERT_NE(rule, std::string::npos);
  std::string figure = page.substr(rule, page.find('}', rule) - rule);
  EXPECT_NE(figure.find(" break-inside: avoid;"), std::string::npos) << figure;
}

TEST(Sheet, FailedWriteIsReported) {
  file_owner out(std::fopen("/dev/full", "w"));
  ASSERT_NE(out.fp, nullptr);
  std::setvbuf(out.fp, nullptr, _IONBF, 0);
  hand_list list = build_list({numbered(one_to(14))});
  sheet_notes notes;
  EXPECT_FALSE(write_sheet(list, "board.txt", out.fp, &notes));
}

} // namespace
