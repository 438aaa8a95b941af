// What a pin's name tells the search: the inputs that enable, select or clock a chip, read first; the
// selects of a bus's drivers; the address lines a free-run's sweep reads first.
#include "find/probenames.h"

#include <gtest/gtest.h>

#include <string>

using namespace sigtable::find;

namespace {

struct name_case {
  const char *name;
  bool enables; // read first when its chip is examined
  bool selects; // read as a bus driver's select
};

const name_case NAME_CASES[] = {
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
  for (const name_case &c : NAME_CASES) {
    EXPECT_EQ(is_enable_name(c.name), c.enables) << '"' << c.name << '"';
    EXPECT_EQ(is_select_name(c.name), c.selects) << '"' << c.name << '"';
  }
}

TEST(Names, AddressLines) {
  for (const char *name : {"A0", "A15", "a7", " A12 "}) {
    EXPECT_TRUE(is_address_name(name)) << name;
  }
  for (const char *name : {"A", "AB", "A1B", "ADDR0", "D0", "1A"}) {
    EXPECT_FALSE(is_address_name(name)) << name;
  }
}

} // namespace
