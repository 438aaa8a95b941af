// The bytes of the signature table for chip lists built by hand, and a failed write being noticed.
#include "chiplists.h"
#include "dialogue/sigtable.h"
#include "fixtures.h"
#include "reader/fileowner.h"
#include "runbinary.h"
#include "structure/chipfile.h"
#include "structure/structureowner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace sigtable::reader;
using namespace sigtable::structure;
using namespace sigtable::dialogue;

namespace {

struct pin_row {
  std::string number;
  std::string signature;
};

struct chip_block {
  std::string system_number;
  std::string name;
  std::vector<pin_row> pins;
};

// Fields that never reach the table are filled too, so a writer that prints them would show.
hand_list make_list(const std::vector<chip_block> &chips) {
  std::vector<chip_fields> fields;
  for (const chip_block &cs : chips) {
    chip_fields cf;
    cf.system_number = cs.system_number;
    cf.name = cs.name;
    cf.function = "not in the table";
    for (const pin_row &ps : cs.pins) {
      cf.pins.push_back({ps.number, "NAME", "FUNC", "CONN", 'I', ps.signature});
    }
    fields.push_back(cf);
  }
  return build_list(fields);
}

// What write_signature_table puts into a fresh file.
std::string table_bytes(const structure_file &p) {
  return written_bytes([&](FILE *fp) { EXPECT_TRUE(write_signature_table(p, fp)); });
}

struct table_case {
  const char *name;
  std::vector<chip_block> chips;
  const char *fixture; // in tests/data/table/
};

const table_case TABLE_CASES[] = {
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

void PrintTo(const table_case &tc, std::ostream *os) {
  *os << tc.name;
}

class TableBytes : public testing::TestWithParam<table_case> {};

TEST_P(TableBytes, MatchFixture) {
  const table_case &tc = GetParam();
  hand_list list = make_list(tc.chips);
  std::string fixture = std::string(SIGTABLE_DATA) + "/table/" + tc.fixture;
  ASSERT_TRUE(file_exists(fixture)) << fixture;
  EXPECT_EQ(table_bytes(list), read_file(fixture));
}

INSTANTIATE_TEST_SUITE_P(Writer, TableBytes, testing::ValuesIn(TABLE_CASES), case_name<table_case>);

// The list read from a structure file gives the same table as the one built by hand.
TEST(StructureToTable, SameAsTheListBuiltByHand) {
  const char structure[] = "U1\nSN74LS00N\nNAND gate\nQuad 2-input NAND\n"
                           "1\n1A\nInput\nJ1.1\nI7F3A\n3\n1Y\nOutput\nU2.14\nOA6F1\n"
                           "$U2\n\nSpare socket\n\n"
                           "$U3\nSN74LS93N\nCounter\nDivide by 16\n14\nCKA\nClock\nU1.3\nIU759\n$";
  structure_owner held;
  held.in = file_owner(std::tmpfile());
  ASSERT_NE(held.in.fp, nullptr);
  std::fputs(structure, held.in.fp);
  std::rewind(held.in.fp);
  read_fault fault = READ_ERROR;
  read_notes notes;
  read_structure(held.root, held.in.fp, &fault, &notes);
  ASSERT_EQ(fault, READ_OK);
  EXPECT_EQ(notes.lines_cut, 0);
  EXPECT_FALSE(notes.ends_inside);
  EXPECT_EQ(table_bytes(held.root), read_file(std::string(SIGTABLE_DATA) + "/table/several-chips.txt"));
}

// A full device: the failure shows in the result of the writes or, once only the buffer took the table,
// in the close. Either way the caller hears of it.
struct full_case {
  const char *name;
  bool is_unbuffered;
  std::size_t chips;
  bool write_fails; // the writes themselves already report it
};

const full_case FULL_CASES[] = {
    {"Unbuffered", true, 1, true},
    {"TableWithinTheBuffer", false, 1, false},
    {"TableLongerThanTheBuffer", false, 2000, true},
};

void PrintTo(const full_case &full_run, std::ostream *os) {
  *os << full_run.name;
}

class WriteFailure : public testing::TestWithParam<full_case> {};

TEST_P(WriteFailure, OnDevFullIsReported) {
  const full_case &full_run = GetParam();
  std::vector<chip_block> chips(full_run.chips,
                                chip_block{"U1", "NAND gate", {{"1", "7F3A"}, {"14", "U759"}}});
  hand_list list = make_list(chips);
  // Opens for writing and fails every write with ENOSPC, as a full disk does.
  file_owner out(std::fopen("/dev/full", "w"));
  if (out.fp == nullptr) {
    GTEST_SKIP() << "no /dev/full here";
  }
  if (full_run.is_unbuffered) {
    std::setvbuf(out.fp, nullptr, _IONBF, 0);
  }
  bool written = write_signature_table(list, out.fp);
  bool closed = close_output(out) == 0;
  EXPECT_FALSE(written && closed) << "a table lost on a full device went unnoticed";
  if (full_run.write_fails) {
    EXPECT_FALSE(written);
  }
}

INSTANTIATE_TEST_SUITE_P(Writer, WriteFailure, testing::ValuesIn(FULL_CASES), case_name<full_case>);

} // namespace
