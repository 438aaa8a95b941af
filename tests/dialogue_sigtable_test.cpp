// The bytes of the signature table for chip lists built by hand, and a failed write being noticed.
#include "chiplists.h"
#include "dialogue/sigtable.h"
#include "fixtures.h"
#include "runbinary.h"
#include "structure/chipfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct pinrow {
  std::string pnum;
  std::string psig;
};

struct chipblock {
  std::string cnumsys;
  std::string cname;
  std::vector<pinrow> pins;
};

// Fields that never reach the table are filled too, so a writer that prints them would show.
handlist makelist(const std::vector<chipblock> &chips) {
  std::vector<chipfields> fields;
  for (const chipblock &cs : chips) {
    chipfields cf;
    cf.cnumsys = cs.cnumsys;
    cf.cname = cs.cname;
    cf.cfunc = "not in the table";
    for (const pinrow &ps : cs.pins) {
      cf.pins.push_back({ps.pnum, "NAME", "FUNC", "CONN", 'I', ps.psig});
    }
    fields.push_back(cf);
  }
  return buildlist(fields);
}

// What writesigtable puts into a fresh file.
std::string tablebytes(const structure &p) {
  return writtenbytes([&](FILE *fp) { EXPECT_TRUE(writesigtable(p, fp)); });
}

struct tablecase {
  const char *name;
  std::vector<chipblock> chips;
  const char *fixture; // in tests/data/table/
};

const tablecase tablecases[] = {
    {"SeveralChipsInListOrder",
     {{"U1", "NAND gate", {{"1", "7F3A"}, {"3", "A6F1"}}},
      {"U2", "Spare socket", {}},
      {"U3", "Counter", {{"14", "U759"}}}},
     "several-chips.txt"},
    {"ChipWithoutPins", {{"U7", "Spare socket", {}}}, "no-pins.txt"},
    {"PinNumbersOfEveryWidth",
     {{"U9", "Wide pins", {{"1", "A"}, {"12", "B"}, {"123", "C"}, {"1234", "D"}, {"", "E"}}}},
     "pin-widths.txt"},
    {"EmptySignature", {{"U4", "Decoder", {{"1", ""}, {"2", "7F3A"}}}}, "empty-signature.txt"},
    {"EmptyNumberAndName", {{"", "", {{"1", "7F3A"}}}}, "empty-labels.txt"},
    {"FieldsFullToCapacity",
     {{"U100", "Dual retriggerable monostable vibr", {{"1234", "ABCDEFG"}}}},
     "full-fields.txt"},
    {"EmptyListWritesNothing", {}, "empty-list.txt"},
};

void PrintTo(const tablecase &tc, std::ostream *os) {
  *os << tc.name;
}

class TableBytes : public testing::TestWithParam<tablecase> {};

TEST_P(TableBytes, MatchFixture) {
  const tablecase &tc = GetParam();
  handlist list = makelist(tc.chips);
  std::string fixture = std::string(SIGTABLE_DATA) + "/table/" + tc.fixture;
  ASSERT_TRUE(fileexists(fixture)) << fixture;
  EXPECT_EQ(tablebytes(list), readfile(fixture));
}

INSTANTIATE_TEST_SUITE_P(Writer, TableBytes, testing::ValuesIn(tablecases), casename<tablecase>);

// The list read from a structure file gives the same table as the one built by hand.
TEST(StructureToTable, SameAsTheListBuiltByHand) {
  const char structure[] = "U1\nSN74LS00N\nNAND gate\nQuad 2-input NAND\n"
                           "1\n1A\nInput\nJ1.1\nI7F3A\n3\n1Y\nOutput\nU2.14\nOA6F1\n"
                           "$U2\n\nSpare socket\n\n"
                           "$U3\nSN74LS93N\nCounter\nDivide by 16\n14\nCKA\nClock\nU1.3\nIU759\n$";
  FILE *fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  std::fputs(structure, fp);
  std::rewind(fp);
  readfault fault = READ_ERROR;
  readnotes notes;
  chiplist list;
  creatstructure(list, fp, &fault, &notes);
  std::fclose(fp);
  ASSERT_EQ(fault, READ_OK);
  EXPECT_EQ(notes.toolong, 0);
  EXPECT_FALSE(notes.endsinside);
  EXPECT_EQ(tablebytes(list), readfile(std::string(SIGTABLE_DATA) + "/table/several-chips.txt"));
}

// A full device: the failure shows in the result of the writes or, once only the buffer took the table,
// in the close. Either way the caller hears of it.
struct fullcase {
  const char *name;
  bool unbuffered;
  std::size_t chips;
  bool writefails; // the writes themselves already report it
};

const fullcase fullcases[] = {
    {"Unbuffered", true, 1, true},
    {"TableWithinTheBuffer", false, 1, false},
    {"TableLongerThanTheBuffer", false, 2000, true},
};

void PrintTo(const fullcase &fc, std::ostream *os) {
  *os << fc.name;
}

class WriteFailure : public testing::TestWithParam<fullcase> {};

TEST_P(WriteFailure, OnDevFullIsReported) {
  const fullcase &fc = GetParam();
  std::vector<chipblock> chips(fc.chips, chipblock{"U1", "NAND gate", {{"1", "7F3A"}, {"14", "U759"}}});
  handlist list = makelist(chips);
  // Opens for writing and fails every write with ENOSPC, as a full disk does.
  FILE *fp = std::fopen("/dev/full", "w");
  if (fp == nullptr) {
    GTEST_SKIP() << "no /dev/full here";
  }
  if (fc.unbuffered) {
    std::setvbuf(fp, nullptr, _IONBF, 0);
  }
  bool written = writesigtable(list, fp);
  bool closed = std::fclose(fp) == 0;
  EXPECT_FALSE(written && closed) << "a table lost on a full device went unnoticed";
  if (fc.writefails) {
    EXPECT_FALSE(written);
  }
}

INSTANTIATE_TEST_SUITE_P(Writer, WriteFailure, testing::ValuesIn(fullcases), casename<fullcase>);

} // namespace
