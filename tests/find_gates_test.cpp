// Which inputs the search counts for a chip's wrong output: the one predicate that the examination, its
// verdict and the loop rule share, on the example with the fixtures' parts and without them.
#include "board/netkeys.h"
#include "board/nets.h"
#include "chiplists.h"
#include "find/probe.h"
#include "find/probegates.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace sigtable::board;
using namespace sigtable::find;
using namespace sigtable::parts;

namespace {

const std::string LIB = std::string(SIGTABLE_DATA) + "/parts/lib/logic.kicad_sym";

struct gate_case {
  const char *input;
  const char *output;
  bool counted;
};

const gate_case GATE_CASES[] = {
    {"U1.9", "U1.8", true},                             // the inputs of gate 3
    {"U1.10", "U1.8", true},  {"U1.1", "U1.8", false},  // gate 1's
    {"U1.13", "U1.11", true},                           // gate 4's
    {"U1.4", "U1.3", false},  {"U1.7", "U1.8", false},  // power: no input at all
    {"U3.1", "U3.7", true},                             // a part of one gate: every input
    {"U3.6", "U3.15", true},  {"U2.14", "U2.12", true}, // the counter, one unit
};

std::uint32_t pin_at(const board_record &b, const char *name) {
  std::uint32_t p = find_pin(b, name, std::strlen(name));
  EXPECT_NE(p, NOWHERE_ON_BOARD) << name;
  return p;
}

class Gates : public testing::Test {
protected:
  chip_list root = read_text(read_file(SIGTABLE_EXAMPLES "/board.txt"));
  board_record b = make_board(root);
  part_book book;

  void SetUp() override {
    book.names = {LIB};
    book.load = [](std::uint32_t, std::string &text) {
      text = read_file(LIB);
      return true;
    };
    book.warn = [](const std::string &, long, const std::string &text) { ADD_FAILURE() << text; };
  }

  // A search whose chips have had their parts looked up, as an examination does.
  search_state with_parts() {
    search_state s = start_search(b, NOWHERE_ON_BOARD);
    s.parts.book = &book;
    for (std::uint32_t c = 0; c < b.chips.size(); ++c) {
      look_up_part(s, c);
    }
    return s;
  }
};

TEST_F(Gates, TheInputsOfTheGatesThatHoldTheOutput) {
  search_state s = with_parts();
  for (const gate_case &c : GATE_CASES) {
    EXPECT_EQ(is_input_for(s, pin_at(b, c.input), pin_at(b, c.output)), c.counted)
        << c.input << " for " << c.output;
  }
}

TEST_F(Gates, WithoutPartsEveryInput) {
  search_state s = start_search(b, NOWHERE_ON_BOARD);
  for (const gate_case &c : GATE_CASES) {
    bool input = std::string(c.input) != "U1.7";
    EXPECT_EQ(is_input_for(s, pin_at(b, c.input), pin_at(b, c.output)), input)
        << c.input << " for " << c.output;
  }
  EXPECT_EQ(gate_source(s, pin_at(b, "U1.8")), "");
}

TEST_F(Gates, WhereTheGateCameFrom) {
  search_state s = with_parts();
  EXPECT_EQ(gate_source(s, pin_at(b, "U1.8")), " (gate 3 of the 74LS00 in KiCad's library)");
  EXPECT_EQ(gate_source(s, pin_at(b, "U3.7")), "");
  EXPECT_NE(gate_key(s, pin_at(b, "U1.8")), gate_key(s, pin_at(b, "U1.3")));
  EXPECT_EQ(gate_key(s, pin_at(b, "U1.8")), gate_key(s, pin_at(b, "U1.9")));
  EXPECT_EQ(gate_key(s, pin_at(b, "U3.7")), gate_key(s, pin_at(b, "U3.9")));
}

} // namespace
