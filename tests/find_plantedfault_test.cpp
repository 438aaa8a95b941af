// One faulty chip, or one open input, planted in generated boards: whatever the wiring, loops and all,
// the search must end at that chip or at a loop that holds it, or at that open, and a long chain must
// not take the stack with it.
#include "board/nets.h"
#include "chiplists.h"
#include "find/probe.h"
#include "find/probeverdict.h"
#include "structure/chipfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace sigtable::structure;
using namespace sigtable::board;
using namespace sigtable::find;

namespace {

// Where an input of a generated chip is wired: an output of a chip, or outside the board.
struct source {
  int chip; // -1: outside
  int output;
};

struct generated_chip {
  std::vector<source> inputs;
  int outputs = 1;
  std::vector<bool> connector; // of each output: it goes to the connector and feeds no input
};

// The pins of chip C: its inputs 1 to K, then its outputs.
std::string pin_entry(int number, const std::string &conn, char mode) {
  return std::to_string(number) + "\nName\nFunction\n" + conn + "\n" + mode + "5A5A\n";
}

// A system number of four characters at most for chip C, starting with a letter.
std::string system_number_of(std::size_t c) {
  const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::size_t base = 36;
  std::string n(1, static_cast<char>('A' + c / (base * base * base)));
  n += digits[c / (base * base) % base];
  n += digits[c / base % base];
  n += digits[c % base];
  return n;
}

// Output O of chip C is on the net S<C>_<O>; a connector output on J1 too.
std::string board_text(const std::vector<generated_chip> &chips) {
  std::string text;
  int outside = 0;
  for (std::size_t c = 0; c < chips.size(); ++c) {
    text += system_number_of(c) + "\nMfg\nName\nFunction\n";
    int number = 1;
    for (const source &in : chips[c].inputs) {
      std::string conn = in.chip < 0 ? "J9." + std::to_string(outside++)
                                     : "S" + std::to_string(in.chip) + "_" + std::to_string(in.output);
      text += pin_entry(number++, conn, 'I');
    }
    for (int o = 0; o < chips[c].outputs; ++o) {
      std::string conn = "S" + std::to_string(c) + "_" + std::to_string(o);
      if (chips[c].connector[o]) {
        conn += " J1." + std::to_string(c) + "x" + std::to_string(o);
      }
      text += pin_entry(number++, conn, 'O');
    }
    text += "$";
  }
  return text;
}

std::vector<generated_chip> random_board(std::mt19937 &random_engine) {
  int n = std::uniform_int_distribution<int>(1, 40)(random_engine);
  std::vector<generated_chip> chips(static_cast<std::size_t>(n));
  std::uniform_int_distribution<int> coin(0, 9);
  for (generated_chip &g : chips) {
    g.outputs = std::uniform_int_distribution<int>(1, 3)(random_engine);
    for (int o = 0; o < g.outputs; ++o) {
      g.connector.push_back(coin(random_engine) < 3);
    }
  }
  for (generated_chip &g : chips) {
    int k = std::uniform_int_distribution<int>(0, 4)(random_engine);
    for (int i = 0; i < k; ++i) {
      if (coin(random_engine) < 2) {
        g.inputs.push_back(source{-1, 0});
        continue;
      }
      // Any chip, itself and later ones too, so that loops come about; connector outputs feed nothing.
      int from = std::uniform_int_distribution<int>(0, n - 1)(random_engine);
      int o = std::uniform_int_distribution<int>(0, chips[static_cast<std::size_t>(from)].outputs -
                                                        1)(random_engine);
      if (chips[static_cast<std::size_t>(from)].connector[static_cast<std::size_t>(o)]) {
        g.inputs.push_back(source{-1, 0});
      } else {
        g.inputs.push_back(source{from, o});
      }
    }
  }
  return chips;
}

// The chips whose outputs read wrong: the faulty one, and every chip with a wrong input.
std::vector<bool> spread_fault(const std::vector<generated_chip> &chips, int faulty) {
  std::vector<bool> wrong(chips.size(), false);
  wrong[static_cast<std::size_t>(faulty)] = true;
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t c = 0; c < chips.size(); ++c) {
      for (const source &in : chips[c].inputs) {
        if (!wrong[c] && in.chip >= 0 && wrong[static_cast<std::size_t>(in.chip)]) {
          wrong[c] = true;
          changed = true;
        }
      }
    }
  }
  return wrong;
}

// Runs the search with the readings of the planted fault, and of the open pin OPEN (or none), which
// reads wrong whatever drives it; every pin asked at most once.
search_state run_planted(const board_record &b, const std::vector<generated_chip> &chips,
                         const std::vector<bool> &wrong, std::uint32_t open = NOWHERE_ON_BOARD) {
  search_state s = start_search(b, NOWHERE_ON_BOARD);
  std::vector<bool> asked(b.pins.size(), false);
  for (std::uint32_t p = next_pin(s); p != NOWHERE_ON_BOARD; p = next_pin(s)) {
    EXPECT_FALSE(asked[p]) << pin_label(b, p) << " asked twice";
    if (asked[p]) {
      break;
    }
    asked[p] = true;
    std::uint32_t c = b.chip_of[p];
    auto index = static_cast<int>(p - b.first_pin[c]);
    const generated_chip &g = chips[c];
    bool bad = index < static_cast<int>(g.inputs.size())
                   ? g.inputs[static_cast<std::size_t>(index)].chip >= 0 &&
                         wrong[static_cast<std::size_t>(g.inputs[static_cast<std::size_t>(index)].chip)]
                   : static_cast<bool>(wrong[c]);
    const char *reading = bad || p == open ? "0000" : "5a5a";
    take_reading(s, reading, 4);
  }
  return s;
}

// True when a wrong chip has one of the board's outputs: an output that feeds no input, which its net's
// label or the connector takes off the board.
bool reaches_output(const std::vector<generated_chip> &chips, const std::vector<bool> &wrong) {
  std::vector<std::vector<bool>> feeds(chips.size());
  for (std::size_t c = 0; c < chips.size(); ++c) {
    feeds[c].assign(static_cast<std::size_t>(chips[c].outputs), false);
  }
  for (const generated_chip &g : chips) {
    for (const source &in : g.inputs) {
      if (in.chip >= 0) {
        feeds[static_cast<std::size_t>(in.chip)][static_cast<std::size_t>(in.output)] = true;
      }
    }
  }
  for (std::size_t c = 0; c < chips.size(); ++c) {
    if (wrong[c] && std::find(feeds[c].begin(), feeds[c].end(), false) != feeds[c].end()) {
      return true;
    }
  }
  return false;
}

TEST(PlantedFault, NamedOrInTheLoopNamedOnEveryBoard) {
  std::mt19937 random_engine(20261224);
  int named = 0;
  int loops = 0;
  int hidden = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<generated_chip> chips = random_board(random_engine);
    int faulty = std::uniform_int_distribution<int>(0, static_cast<int>(chips.size()) - 1)(random_engine);
    std::vector<bool> wrong = spread_fault(chips, faulty);
    chip_list root = read_text(board_text(chips));
    board_record b = make_board(root);
    search_state s = run_planted(b, chips, wrong);
    SCOPED_TRACE("round " + std::to_string(round) + ", " +
                 system_number_of(static_cast<std::size_t>(faulty)) + " at fault");
    // One that shows at no output of the board is found by the sweep inside it.
    hidden += reaches_output(chips, wrong) ? 0 : 1;
    ++named;
    if (s.verdict.kind == VERDICT_CHIP) {
      EXPECT_EQ(s.verdict.suspect, static_cast<std::uint32_t>(faulty));
    } else {
      ASSERT_EQ(s.verdict.kind, VERDICT_LOOP);
      ++loops;
      EXPECT_NE(std::find(s.verdict.loop.begin(), s.verdict.loop.end(), static_cast<std::uint32_t>(faulty)),
                s.verdict.loop.end());
    }
  }
  // The boards must be such that the fault mostly shows at the connector, and often only inside.
  EXPECT_GT(named - hidden, 200);
  EXPECT_GT(hidden, 3);
  // Both ends of the search come about.
  EXPECT_GT(loops, 20);
  EXPECT_GT(named - loops, 20);
}

// An open between an output and one input it drives: the input's chip then works on a wrong signal, as
// a faulty chip would, but the driver reads right.
TEST(PlantedFault, OpenNamedOnEveryBoard) {
  std::mt19937 random_engine(20261225);
  int named = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<generated_chip> chips = random_board(random_engine);
    std::vector<std::pair<int, int>> fed; // a chip and its input that an output of the board drives
    for (std::size_t c = 0; c < chips.size(); ++c) {
      for (std::size_t i = 0; i < chips[c].inputs.size(); ++i) {
        if (chips[c].inputs[i].chip >= 0) {
          fed.emplace_back(static_cast<int>(c), static_cast<int>(i));
        }
      }
    }
    if (fed.empty()) {
      continue;
    }
    auto [victim, input] = fed[std::uniform_int_distribution<std::size_t>(0, fed.size() - 1)(random_engine)];
    std::vector<bool> wrong = spread_fault(chips, victim);
    const source &from = chips[static_cast<std::size_t>(victim)].inputs[static_cast<std::size_t>(input)];
    // A loop back to the driver would make it wrong too: the open is then one fault among others. One
    // that shows at no output of the board is found by the sweep.
    if (wrong[static_cast<std::size_t>(from.chip)]) {
      continue;
    }
    chip_list root = read_text(board_text(chips));
    board_record b = make_board(root);
    auto open = static_cast<std::uint32_t>(b.first_pin[static_cast<std::size_t>(victim)] + input);
    search_state s = run_planted(b, chips, wrong, open);
    SCOPED_TRACE("round " + std::to_string(round) + ", open at " + pin_label(b, open));
    // A net is read once but at its driver: an open pin whose net was read at another of its pins
    // reads right with it, and its chip is the suspect, or a loop that holds it.
    if (s.progress.pin_state[open] == NET_UNREAD) {
      auto v = static_cast<std::uint32_t>(victim);
      EXPECT_TRUE(s.verdict.kind == VERDICT_CHIP
                      ? s.verdict.suspect == v
                      : std::find(s.verdict.loop.begin(), s.verdict.loop.end(), v) != s.verdict.loop.end());
      continue;
    }
    ++named;
    ASSERT_EQ(s.verdict.kind, VERDICT_OPEN);
    EXPECT_EQ(s.verdict.wrong_pin, open);
    EXPECT_EQ(s.verdict.right_pin, s.analysis.driver[b.net_of[open]]);
  }
  EXPECT_GT(named, 50);
}

// A chain of 50,000 chips, each fed by the one before, the first at fault: the search goes back
// through every one of them.
TEST(PlantedFault, LongChainBackToItsStart) {
  constexpr int LENGTH = 50000;
  std::vector<generated_chip> chips(LENGTH);
  for (int c = 0; c < LENGTH; ++c) {
    generated_chip &g = chips[static_cast<std::size_t>(c)];
    g.outputs = 1;
    g.connector = {c == LENGTH - 1};
    g.inputs = {source{c - 1, 0}};
  }
  std::vector<bool> wrong(LENGTH, true);
  chip_list root = read_text(board_text(chips));
  board_record b = make_board(root);
  search_state s = run_planted(b, chips, wrong);
  ASSERT_EQ(s.verdict.kind, VERDICT_CHIP);
  EXPECT_EQ(s.verdict.suspect, 0U);
  EXPECT_EQ(s.progress.order.size(), static_cast<std::size_t>(LENGTH));
}

} // namespace
