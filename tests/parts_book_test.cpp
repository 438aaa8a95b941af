// The parts of symbol libraries: a chip's part by the name rules, its units and unit 0, extends, the
// pin rule, the warnings, and that no library is read before a part is looked up.
#include "fixtures.h"
#include "parts/chippart.h"
#include "parts/partbook.h"
#include "parts/parts.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace sigtable::parts;

namespace {

// It ends with a slash, so a folder or a path such as "lib/logic.kicad_sym" is appended as it is.
const std::string LIBRARIES = std::string(SIGTABLE_DATA) + "/parts/";

struct warning {
  std::string name;
  long line;
  std::string text;
};

// A book over the fixture libraries FILES of FOLDER, counting its reads and keeping its warnings.
struct fixture_book {
  // The callbacks set in the constructor hold this object's address. A copied or moved fixture
  // would still count and warn into the old one, so it stays where it was built.
  part_book book;
  int reads = 0;
  std::vector<warning> warnings;

  // The order of FILES sets each library's number: the first is library 0, which part_name writes
  // as "@0".
  fixture_book(const std::string &folder, const std::vector<std::string> &files) {
    for (const std::string &f : files) {
      std::string path = LIBRARIES + folder;
      path.append("/").append(f);
      book.names.push_back(path);
    }
    // Counts calls, not libraries, so a library read once for its names and again for a symbol
    // adds two.
    book.load = [this](std::uint32_t k, std::string &text) {
      ++reads;
      text = read_file(book.names[k]);
      return true;
    };
    // Keeps what follows the last slash, so that the expected names do not depend on where the
    // data folder is. A name without a slash is kept whole, since npos + 1 wraps to 0.
    book.warn = [this](const std::string &name, long line, const std::string &text) {
      warnings.push_back(warning{name.substr(name.rfind('/') + 1), line, text});
    };
  }
};

// A part as "name@library", such as "74HC00@0", or an empty text for none, so that one string
// comparison checks both the symbol and the library it came from.
std::string part_name(part_book &book, const char *name, const char *maker) {
  const symbol_part *p = find_part(book, name, maker);
  return p == nullptr ? "" : p->name + "@" + std::to_string(p->library);
}

struct name_case {
  const char *name;
  const char *maker;
  const char *found; // the symbol and its library, empty for none
};

// Library 0 is logic.kicad_sym and library 1 other.kicad_sym. DM74LS00J shows that the exact name
// is sought in both libraries before the series number is tried: 74LS00 in library 0 would
// otherwise win.
const name_case NAME_CASES[] = {
    {"74LS00", "", "74LS00@0"},
    {"74ls00", "", "74LS00@0"},                  // capitals and small letters alike
    {"Quad NAND gate", "74HC00", "74HC00@0"},    // the maker's number after the name
    {"74LS138", "74HC00", "74LS138@0"},          // the name first
    {"Quad NAND gate", "SN74LS00N", "74LS00@0"}, // prefix and package suffix taken off
    {"", "MC74HC00AN", "74HC00@0"},
    {"", "DM74LS00J", "DM74LS00J@1"}, // a symbol of that very name before the series number
    {"", "74ALS00", "74LS00@0"},      // another family of the same type number: the first
    {"", "SN74ALS138N", "74LS138@0"},
    {"", "54LS93J", "74LS93@0"},
    {"", "74LS01", ""}, // no symbol of that type number
    {"NE555", "", ""},
    {"", "74LVC1G00", ""}, // no series number: a type number of one digit
    {"", "74LS00N3", ""},  // nor with a package suffix of digits
    {"", "", ""},
};

TEST(PartNames, FoundByTheRulesInTheirOrder) {
  fixture_book f("lib", {"logic.kicad_sym", "other.kicad_sym"});
  for (const name_case &c : NAME_CASES) {
    EXPECT_EQ(part_name(f.book, c.name, c.maker), c.found) << c.name << " / " << c.maker;
  }
  // Names that find nothing are no fault of a library, so the cases without a part must leave no
  // warning either.
  EXPECT_TRUE(f.warnings.empty());
}

// The number comes back in capitals without prefix and package suffix, the type as the digits
// after the family letters: "sn74ls00n" gives 74LS00 and 00. The family may be absent, as in 7400.
TEST(PartNames, SeriesNumbers) {
  std::string number;
  std::string type;
  ASSERT_TRUE(series_number("sn74ls00n", &number, &type));
  EXPECT_EQ(number + " " + type, "74LS00 00");
  ASSERT_TRUE(series_number("7400", &number, &type));
  EXPECT_EQ(number + " " + type, "7400 00");
  ASSERT_TRUE(series_number("CD74HC4051E", &number, &type));
  EXPECT_EQ(number + " " + type, "74HC4051 4051");
  // None of these three holds the 74 that the accepted numbers have, so digits alone do not make a
  // series number.
  EXPECT_FALSE(series_number("LS00", &number, &type));
  EXPECT_FALSE(series_number("4001", &number, &type));
  EXPECT_FALSE(series_number("1N4148", &number, &type));
}

TEST(PartNames, NoLibraryIsReadBeforeAPartIsLookedUp) {
  fixture_book f("lib", {"logic.kicad_sym", "other.kicad_sym"});
  EXPECT_EQ(f.reads, 0);
  ASSERT_NE(find_part(f.book, "74LS00", ""), nullptr);
  // Each library for its names, then the one whose symbol is read.
  EXPECT_EQ(f.reads, 3);
  ASSERT_NE(find_part(f.book, "74LS138", ""), nullptr);
  ASSERT_NE(find_part(f.book, "74LS00", ""), nullptr);
  // Still 3: 74LS138 comes from the library whose symbol was just read, and 74LS00 was found
  // before, so neither lookup loads anything.
  EXPECT_EQ(f.reads, 3);
}

// The load and warn callbacks are left unset here, so a lookup in a book without libraries has to
// end before it needs them.
TEST(PartNames, AnEmptyBookHasNoPart) {
  part_book book;
  EXPECT_FALSE(has_parts(book));
  EXPECT_EQ(find_part(book, "74LS00", "SN74LS00N"), nullptr);
}

// The units of a part as "number:unit" for each of its pins.
std::string units_of(const symbol_part &p) {
  // Follows the order in which the part holds its pins. The expected texts therefore also fix that
  // order, by characters and not by value: 10 to 14 stand between 1 and 2.
  std::string s;
  for (const part_pin &q : p.pins) {
    s += (s.empty() ? "" : " ") + q.number + ":" + std::to_string(q.unit);
  }
  return s;
}

TEST(PartUnits, EachGateOnceWhateverItsBodyStyles) {
  fixture_book f("lib", {"logic.kicad_sym"});
  const symbol_part *p = find_part(f.book, "74LS00", "");
  ASSERT_NE(p, nullptr);
  // Pins 1 to 3, 4 to 6, 8 to 10 and 11 to 13 are the four gates, and 7 and 14 the fifth unit. A
  // pin drawn again in another body style would appear twice here.
  EXPECT_EQ(units_of(*p), "1:1 10:3 11:4 12:4 13:4 14:5 2:1 3:1 4:2 5:2 6:2 7:5 8:3 9:3");
  EXPECT_EQ(unit_of(*p, "8"), 3U);
  // A pin that the part lacks gives 0, the same answer as a pin of unit 0, so 0 alone does not
  // tell the two apart.
  EXPECT_EQ(unit_of(*p, "99"), 0U);
  EXPECT_TRUE(same_unit(*p, "9", "8"));
  EXPECT_TRUE(same_unit(*p, "10", "8"));
  EXPECT_FALSE(same_unit(*p, "1", "8"));
  EXPECT_FALSE(same_unit(*p, "14", "8"));
}

TEST(PartUnits, ASymbolThatExtendsAnotherHasItsPins) {
  fixture_book f("lib", {"logic.kicad_sym"});
  const symbol_part *child = find_part(f.book, "74HC00", "");
  // The child is still read after this second lookup, so a part already handed out has to stay
  // valid while another is looked up.
  const symbol_part *parent = find_part(f.book, "74LS00", "");
  ASSERT_NE(child, nullptr);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(child->name, "74HC00");
  EXPECT_EQ(units_of(*child), units_of(*parent));
}

TEST(PartUnits, UnitZeroBelongsToEveryUnit) {
  fixture_book f("lib", {"logic.kicad_sym"});
  const symbol_part *p = find_part(f.book, "74LS999", "");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(unit_of(*p, "1"), 0U);
  EXPECT_EQ(unit_of(*p, "6"), 2U);
  EXPECT_TRUE(same_unit(*p, "1", "3"));
  EXPECT_TRUE(same_unit(*p, "1", "9"));
  EXPECT_TRUE(same_unit(*p, "2", "3"));
  // Sharing a unit does not carry over: pin 1 goes with both 3 and 9 and pin 2 goes with 3, yet 2
  // and 9 stay apart. Pins cannot be grouped by chaining same_unit.
  EXPECT_FALSE(same_unit(*p, "2", "9"));
}

// A chip of the fixture's kind, its pins given as number and mode.
struct test_chip {
  structure_file s;
  // Points into the list held in s, so a copy of this struct would still point at the chip of the
  // one it was copied from.
  const chip *c = nullptr;

  // Texts other than the name and the pin numbers are left empty, so a part can be found for this
  // chip by its name but not by a maker's number.
  test_chip(const char *name, const std::vector<std::pair<const char *, char>> &numbers) {
    chip_fields cf{"", "", name, "", {}};
    for (const auto &[number, mode] : numbers) {
      cf.pins.push_back({number, "", "", "", static_cast<unsigned char>(mode), ""});
    }
    s = build_list({cf});
    // Taken after s is assigned, since the assignment replaces the chips that a pointer would
    // view.
    c = &s.chips[0];
  }
};

using pin_list = std::vector<std::pair<const char *, char>>;

// The fourteen pins of a 74LS00 with their modes, less those numbered in DROP, and then MORE.
pin_list nand_pins(const std::vector<std::string> &drop, const pin_list &more) {
  const pin_list all = {{"1", 'I'},  {"2", 'I'},  {"3", 'O'},  {"4", 'I'}, {"5", 'I'},
                        {"6", 'O'},  {"7", 'P'},  {"8", 'O'},  {"9", 'I'}, {"10", 'I'},
                        {"11", 'O'}, {"12", 'I'}, {"13", 'I'}, {"14", 'P'}};
  pin_list pins;
  for (const auto &q : all) {
    // The elements of DROP are strings, so the comparison with the pin's number goes by characters
    // and not by address.
    if (std::find(drop.begin(), drop.end(), q.first) == drop.end()) {
      pins.push_back(q);
    }
  }
  // MORE is not checked against the pins kept. To change a pin's mode its number must also be in
  // DROP: dropping "13" and adding {"13", 'N'} gives one pin 13, while adding alone would give
  // two.
  pins.insert(pins.end(), more.begin(), more.end());
  return pins;
}

struct pin_rule_case {
  const char *what;
  const char *name;
  pin_list pins;
  bool has_part;
};

// The rule runs both ways. A chip's pin that the part lacks is let pass with mode N or P and rules
// the part out with the other modes tried here. A part's pin that the chip lacks rules it out too,
// power pins included, unless the library marks it no-connect. The two 74LS999 lists both leave
// out pin 7 and differ in pin 5 alone, so pin 5 decides the last case.
const pin_rule_case PIN_RULE_CASES[] = {
    {"every pin the part's", "74LS00", nand_pins({}, {}), true},
    {"an input it lacks", "74LS00", nand_pins({}, {{"15", 'I'}}), false},
    {"an output it lacks", "74LS00", nand_pins({}, {{"15", 'O'}}), false},
    {"a bus pin it lacks", "74LS00", nand_pins({}, {{"15", 'B'}}), false},
    {"a pin cut by the set-up it lacks", "74LS00", nand_pins({}, {{"15", 'x'}}), false},
    {"a small letter's mode", "74LS00", nand_pins({}, {{"15", 'i'}}), false},
    {"a pin not connected that it lacks", "74LS00", nand_pins({}, {{"15", 'N'}}), true},
    {"a power pin that it lacks", "74LS00", nand_pins({}, {{"16", 'P'}}), true},
    {"an input of the part the chip lacks", "74LS00", nand_pins({"12"}, {}), false},
    {"a power pin of the part the chip lacks", "74LS00", nand_pins({"14"}, {}), false},
    {"a pin of the part the chip has as not connected", "74LS00", nand_pins({"13"}, {{"13", 'N'}}), true},
    {"no pins", "74LS00", {}, false},
    {"the part's no-connect pin left out",
     "74LS999",
     {{"1", 'I'}, {"2", 'I'}, {"3", 'O'}, {"4", 'P'}, {"5", 'N'}, {"6", 'I'}, {"8", 'P'}, {"9", 'B'}},
     true},
    {"the part's passive pin left out",
     "74LS999",
     {{"1", 'I'}, {"2", 'I'}, {"3", 'O'}, {"4", 'P'}, {"6", 'I'}, {"8", 'P'}, {"9", 'B'}},
     false},
};

TEST(PartPins, APartIsUsedOnlyWhenTheChipHasTheSamePins) {
  fixture_book f("lib", {"logic.kicad_sym"});
  for (const pin_rule_case &c : PIN_RULE_CASES) {
    test_chip t(c.name, c.pins);
    EXPECT_EQ(part_of_chip(f.book, t.s, *t.c) != nullptr, c.has_part) << c.what;
  }
}

TEST(PartWarnings, ABrokenLibraryIsToldAndLeftOut) {
  fixture_book f("broken", {"a.kicad_sym", "b.kicad_sym"});
  EXPECT_EQ(find_part(f.book, "74LS00", ""), nullptr);
  // An ASSERT, because the lines below index both warnings and would read past the end of a
  // shorter list. The warnings come in the order of the libraries.
  ASSERT_EQ(f.warnings.size(), 2U);
  EXPECT_EQ(f.warnings[0].name, "a.kicad_sym");
  EXPECT_EQ(f.warnings[0].line, 0);
  EXPECT_EQ(f.warnings[0].text, "not a KiCad symbol library (kicad_symbol_lib ...)");
  EXPECT_EQ(f.warnings[1].name, "b.kicad_sym");
  EXPECT_GT(f.warnings[1].line, 1);
  // Told once: the symbol is not read again.
  EXPECT_EQ(find_part(f.book, "", "SN74LS00N"), nullptr);
  // The second lookup goes by another name and maker's number, and still the count stays at 2: a
  // broken library is remembered as such.
  EXPECT_EQ(f.warnings.size(), 2U);
}

TEST(PartWarnings, AParentTheLibraryLacks) {
  fixture_book f("lib", {"logic.kicad_sym", "other.kicad_sym"});
  // The symbol itself is in the library, but without its parent it has no pins to take, so the
  // lookup gives no part and says why.
  EXPECT_EQ(find_part(f.book, "54F00", ""), nullptr);
  ASSERT_EQ(f.warnings.size(), 1U);
  EXPECT_EQ(f.warnings[0].name, "other.kicad_sym");
  EXPECT_EQ(f.warnings[0].text, "symbol 54F00 extends NOSUCH, which its library does not hold");
}

} // namespace

namespace {

// An exact name goes before a changed suffix: MC6821L finds its own symbol, though MC6821 settles
// for MC6821P.
const name_case RULE_CASES[] = {
    {"chip", "", ""}, // a module of that name is no chip's, nor is any name without a digit
    {"CHIP", "", ""},
    {"LED", "", ""},
    {"Timer", "", ""},
    {"NE555", "", "NE555P@0"}, // one package suffix more
    {"ne555", "", "NE555P@0"},
    {"Timer", "NE555", "NE555P@0"},
    {"ATtiny4313-PU", "", "ATtiny4313-P@0"}, // one less
    {"NE555PW", "", "NE555P@0"},
    {"LM358", "", ""},           // two grades that differ in their pins: neither
    {"MC6821", "", "MC6821P@0"}, // two packages with the same pins: the first
    {"MC6821L", "", "MC6821L@0"},
    {"NE556", "", ""},
};

TEST(PartNames, NoNameWithoutADigitAndOnePackageSuffixMoreOrLess) {
  fixture_book f("rules", {"rules.kicad_sym"});
  for (const name_case &c : RULE_CASES) {
    EXPECT_EQ(part_name(f.book, c.name, c.maker), c.found) << c.name << " / " << c.maker;
  }
  // Two grades that disagree, as for LM358, give no part silently: an ambiguous name is not
  // reported as a library's fault.
  EXPECT_TRUE(f.warnings.empty());
}

TEST(PartPins, AModuleWhoseFirstPinsAChipHasIsNoPartOfIt) {
  fixture_book f("rules", {"rules.kicad_sym"});
  // CHIP1 holds a digit, so the rule that refuses names without one cannot account for its result
  // as it does for the other two.
  for (const char *name : {"chip", "CHIP", "CHIP1"}) {
    test_chip t(name, {{"1", 'I'}, {"2", 'O'}, {"3", 'P'}});
    EXPECT_EQ(part_of_chip(f.book, t.s, *t.c), nullptr) << name;
  }
}

TEST(PartUnits, AUnitOfAnyNumberIsThatUnit) {
  fixture_book f("rules", {"rules.kicad_sym"});
  for (const char *name : {"BIG1", "HUGE1"}) {
    const symbol_part *p = find_part(f.book, name, "");
    ASSERT_NE(p, nullptr) << name;
    EXPECT_TRUE(same_unit(*p, "1", "2")) << name;
    EXPECT_FALSE(same_unit(*p, "1", "3")) << name;
    // Unit 0 would make a pin belong to all units, so a large unit number must not end up as 0,
    // whether by overflow or by being refused.
    EXPECT_NE(unit_of(*p, "1"), 0U) << name;
    EXPECT_NE(unit_of(*p, "1"), unit_of(*p, "3")) << name;
  }
  const symbol_part *p = find_part(f.book, "BIG1", "");
  ASSERT_NE(p, nullptr);
  // In the order of their numbers: 1 before 99999999.
  EXPECT_LT(unit_of(*p, "3"), unit_of(*p, "1"));
  EXPECT_TRUE(same_unit(*p, "1", "5"));
  EXPECT_TRUE(f.warnings.empty());
}

TEST(PartWarnings, ACycleOfExtendsIsTold) {
  fixture_book f("rules", {"rules.kicad_sym"});
  EXPECT_EQ(find_part(f.book, "LOOP1", ""), nullptr);
  EXPECT_EQ(find_part(f.book, "SELF1", ""), nullptr);
  ASSERT_EQ(f.warnings.size(), 2U);
  // The chain is told from the symbol looked up to the first name that comes again. SELF1 is the
  // shortest such chain, a symbol that is its own parent.
  EXPECT_EQ(f.warnings[0].text, "symbol LOOP1 extends LOOP2 extends LOOP1: a cycle of extends");
  EXPECT_EQ(f.warnings[1].text, "symbol SELF1 extends SELF1: a cycle of extends");
  EXPECT_GT(f.warnings[0].line, 1);
}

// A book over TEXTS, one library each, whose Kth read of a library gives TEXTS[min(K, last)].
struct changing_book {
  // As in fixture_book, the callbacks hold this object's address, so it must not be copied or
  // moved.
  part_book book;
  std::vector<std::string> texts;
  std::size_t reads = 0;
  std::vector<warning> warnings;

  explicit changing_book(std::vector<std::string> versions) : texts(std::move(versions)) {
    book.names = {"changing.kicad_sym"};
    book.load = [this](std::uint32_t, std::string &text) {
      // With two texts the first read gives texts[0] and all later ones texts[1]; with one text
      // each read gives that one. The list must not be empty, or size() - 1 would wrap round and
      // the index run past the end.
      text = texts[std::min(reads++, texts.size() - 1)];
      return true;
    };
    book.warn = [this](const std::string &name, long line, const std::string &text) {
      warnings.push_back(warning{name, line, text});
    };
  }
};

TEST(PartWarnings, ANulByteIsToldAsALibraryHasIt) {
  std::string text = read_file(LIBRARIES + "lib/logic.kicad_sym");
  // The form with a count is needed: a literal "\0" would be taken as an empty C string and insert
  // nothing. If the fixture had no such pin, find would give npos and insert would throw.
  text.insert(text.find("(number \"3\""), 1, '\0');
  changing_book c({text});
  EXPECT_EQ(find_part(c.book, "74LS00", ""), nullptr);
  ASSERT_EQ(c.warnings.size(), 1U);
  EXPECT_EQ(c.warnings[0].text, "a NUL byte: a binary file, not a symbol library");
}

TEST(PartIndex, ALibraryThatChangesBetweenItsIndexAndItsReadIsReadAsItIsNow) {
  const std::string text = read_file(LIBRARIES + "lib/logic.kicad_sym");
  // Puts another first line in place of the fixture's, so that the symbols after it stand at other
  // offsets; the case below adds 100 blanks before it.
  const std::string shifted = "(kicad_symbol_lib (version 20211014)\n" + text.substr(text.find('\n') + 1);
  struct change_case {
    const char *what;
    std::string now;
    bool found;
  };
  // The cuts leave "(sy" and "(symbol \"74L" at the end of the text. In the last case the first
  // line is 18 bytes long, so the blanks, 18 fewer than the old offset, put the symbol 74LS00
  // exactly where the index says 74LS999 begins.
  const change_case cases[] = {
      {"cut short before the symbol", text.substr(0, text.find("(symbol \"74LS999\"") + 3), false},
      {"cut to nothing", "", false},
      {"cut inside the symbol's head", text.substr(0, text.find("(symbol \"74LS999\"") + 12), false},
      {"everything moved", std::string(100, ' ') + shifted, true},
      {"another symbol where it stood",
       "(kicad_symbol_lib\n" + std::string(text.find("(symbol \"74LS999\"") - 18, ' ') +
           "(symbol \"74LS00\"))",
       false},
  };
  for (const change_case &c : cases) {
    // A new book for each case, so that its first read, for the index, sees the old text and the
    // next one, for the symbol, sees the changed one.
    changing_book b({text, c.now});
    EXPECT_EQ(find_part(b.book, "74LS999", "") != nullptr, c.found) << c.what;
  }
}

TEST(PartIndex, AKeptIndexIsUsedAndNotTrusted) {
  const std::string text = read_file(LIBRARIES + "lib/logic.kicad_sym");
  changing_book b({text});
  int kept = 0;
  library_index given;
  // Both offsets are wrong in different ways: one lies past the end of the text, the other inside
  // the file's first line.
  given.tops = {{"74LS00", text.size() + 1000}, {"74LS999", 7}};
  b.book.recall = [&given](std::uint32_t, library_index &index) {
    index = given;
    return true;
  };
  b.book.keep_index = [&kept](const std::vector<library_index> &) { ++kept; };
  ASSERT_NE(find_part(b.book, "74LS00", ""), nullptr);
  EXPECT_EQ(kept, 1); // indexed again from the text read, and kept
  EXPECT_NE(find_part(b.book, "74LS999", ""), nullptr);
  // The recalled index saves the read for the names. The single text loaded for 74LS00 then serves
  // to build the index again and to find 74LS999 as well.
  EXPECT_EQ(b.reads, 1U);
  EXPECT_TRUE(b.warnings.empty());
}

} // namespace
