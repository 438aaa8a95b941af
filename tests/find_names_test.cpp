// What a pin's name tells the search: the inputs that enable, select or clock a chip, read first; the
// selects of a bus's drivers; the address lines a free-run's sweep reads first.
#include "find/probenames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct namecase {
  const char *name;
  bool enables; // read first when its chip is examined
  bool selects; // read as a bus driver's select
};

const namecase namecases[] = {
    {"/CE", true, true},      {"~{E1}", true, true},   {"~CS", true, true},   {"E1", true, true},
    {"G2A", true, true},      {"1/G", true, true},     {"2OE", true, true},   {"CLK", true, true},
    {"CKB", true, true},      {"cs1", true, true},     {" EN ", true, true},  {"S0", true, true},
    {"LE", true, true},       {"/WR", true, true},     {"RD", true, true},    {"CP", true, true},
    {"/DCD", true, false},    {"/RESET", true, false}, {"~", false, false},   {"", false, false},
    {"CP1..3", false, false}, {"CLR", false, false},   {"D", false, false},   {"A0", false, false},
    {"R/W", false, false},    {"I/O0", false, false},  {"DQ0", false, false}, {"Q", false, false},
    {"ENABLE", false, false},
};

TEST(Names, EnablesAndSelects) {
  for (const namecase &c : namecases) {
    EXPECT_EQ(isenablename(c.name), c.enables) << '"' << c.name << '"';
    EXPECT_EQ(isselectname(c.name), c.selects) << '"' << c.name << '"';
  }
}

TEST(Names, AddressLines) {
  for (const char *name : {"A0", "A15", "a7", " A12 "}) {
    EXPECT_TRUE(isaddressname(name)) << name;
  }
  for (const char *name : {"A", "AB", "A1B", "ADDR0", "D0", "1A"}) {
    EXPECT_FALSE(isaddressname(name)) << name;
  }
}

} // namespace
