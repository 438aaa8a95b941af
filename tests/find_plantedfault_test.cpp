// One faulty chip, or one open input, planted in generated boards: whatever the wiring, loops and all,
// the search must end at that chip or at a loop that holds it, or at that open, and a long chain must
// not take the stack with it.
#include "board/nets.h"
#include "chiplists.h"
#include "find/probe.h"
#include "structure/chipfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Where an input of a generated chip is wired: an output of a chip, or outside the board.
struct source {
  int chip; // -1: outside
  int output;
};

struct genchip {
  std::vector<source> inputs;
  int outputs = 1;
  std::vector<bool> connector; // of each output: it goes to the connector and feeds no input
};

// The pins of chip C: its inputs 1 to K, then its outputs.
std::string pinentry(int number, const std::string &conn, char mode) {
  return std::to_string(number) + "\nName\nFunction\n" + conn + "\n" + mode + "5A5A\n";
}

// A system number of four characters at most for chip C, starting with a letter.
std::string chipnumber(std::size_t c) {
  const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::size_t base = 36;
  std::string n(1, static_cast<char>('A' + c / (base * base * base)));
  n += digits[c / (base * base) % base];
  n += digits[c / base % base];
  n += digits[c % base];
  return n;
}

// Output O of chip C is on the net S<C>_<O>; a connector output on J1 too.
std::string boardtext(const std::vector<genchip> &chips) {
  std::string text;
  int outside = 0;
  for (std::size_t c = 0; c < chips.size(); ++c) {
    text += chipnumber(c) + "\nMfg\nName\nFunction\n";
    int number = 1;
    for (const source &in : chips[c].inputs) {
      std::string conn = in.chip < 0 ? "J9." + std::to_string(outside++)
                                     : "S" + std::to_string(in.chip) + "_" + std::to_string(in.output);
      text += pinentry(number++, conn, 'I');
    }
    for (int o = 0; o < chips[c].outputs; ++o) {
      std::string conn = "S" + std::to_string(c) + "_" + std::to_string(o);
      if (chips[c].connector[o]) {
        conn += " J1." + std::to_string(c) + "x" + std::to_string(o);
      }
      text += pinentry(number++, conn, 'O');
    }
    text += "$";
  }
  return text;
}

std::vector<genchip> randomboard(std::mt19937 &rng) {
  int n = std::uniform_int_distribution<int>(1, 40)(rng);
  std::vector<genchip> chips(static_cast<std::size_t>(n));
  std::uniform_int_distribution<int> coin(0, 9);
  for (genchip &g : chips) {
    g.outputs = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int o = 0; o < g.outputs; ++o) {
      g.connector.push_back(coin(rng) < 3);
    }
  }
  for (genchip &g : chips) {
    int k = std::uniform_int_distribution<int>(0, 4)(rng);
    for (int i = 0; i < k; ++i) {
      if (coin(rng) < 2) {
        g.inputs.push_back(source{-1, 0});
        continue;
      }
      // Any chip, itself and later ones too, so that loops come about; connector outputs feed nothing.
      int from = std::uniform_int_distribution<int>(0, n - 1)(rng);
      int o = std::uniform_int_distribution<int>(0, chips[static_cast<std::size_t>(from)].outputs - 1)(rng);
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
std::vector<bool> spreadfault(const std::vector<genchip> &chips, int faulty) {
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
probesearch runplanted(const board &b, const std::vector<genchip> &chips, const std::vector<bool> &wrong,
                       std::uint32_t open = NOWHERE_ON_BOARD) {
  probesearch s = startsearch(b, NOWHERE_ON_BOARD);
  std::vector<bool> asked(b.pins.size(), false);
  for (std::uint32_t p = nextpin(s); p != NOWHERE_ON_BOARD; p = nextpin(s)) {
    EXPECT_FALSE(asked[p]) << pinlabel(b, p) << " asked twice";
    if (asked[p]) {
      break;
    }
    asked[p] = true;
    std::uint32_t c = b.chipof[p];
    auto index = static_cast<int>(p - b.firstpin[c]);
    const genchip &g = chips[c];
    bool bad = index < static_cast<int>(g.inputs.size())
                   ? g.inputs[static_cast<std::size_t>(index)].chip >= 0 &&
                         wrong[static_cast<std::size_t>(g.inputs[static_cast<std::size_t>(index)].chip)]
                   : static_cast<bool>(wrong[c]);
    const char *reading = bad || p == open ? "0000" : "5a5a";
    takereading(s, reading, 4);
  }
  return s;
}

// True when a wrong chip has one of the board's outputs: an output that feeds no input, which its net's
// label or the connector takes off the board.
bool reachesoutput(const std::vector<genchip> &chips, const std::vector<bool> &wrong) {
  std::vector<std::vector<bool>> feeds(chips.size());
  for (std::size_t c = 0; c < chips.size(); ++c) {
    feeds[c].assign(static_cast<std::size_t>(chips[c].outputs), false);
  }
  for (const genchip &g : chips) {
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
  std::mt19937 rng(20261224);
  int named = 0;
  int loops = 0;
  int hidden = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<genchip> chips = randomboard(rng);
    int faulty = std::uniform_int_distribution<int>(0, static_cast<int>(chips.size()) - 1)(rng);
    std::vector<bool> wrong = spreadfault(chips, faulty);
    chiplist root = readtext(boardtext(chips));
    board b = creatboard(root);
    probesearch s = runplanted(b, chips, wrong);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + chipnumber(static_cast<std::size_t>(faulty)) +
                 " at fault");
    // One that shows at no output of the board is found by the sweep inside it.
    hidden += reachesoutput(chips, wrong) ? 0 : 1;
    ++named;
    if (s.verdict == VERDICT_CHIP) {
      EXPECT_EQ(s.suspect, static_cast<std::uint32_t>(faulty));
    } else {
      ASSERT_EQ(s.verdict, VERDICT_LOOP);
      ++loops;
      EXPECT_NE(std::find(s.loop.begin(), s.loop.end(), static_cast<std::uint32_t>(faulty)), s.loop.end());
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
  std::mt19937 rng(20261225);
  int named = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<genchip> chips = randomboard(rng);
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
    auto [victim, input] = fed[std::uniform_int_distribution<std::size_t>(0, fed.size() - 1)(rng)];
    std::vector<bool> wrong = spreadfault(chips, victim);
    const source &from = chips[static_cast<std::size_t>(victim)].inputs[static_cast<std::size_t>(input)];
    // A loop back to the driver would make it wrong too: the open is then one fault among others. One
    // that shows at no output of the board is found by the sweep.
    if (wrong[static_cast<std::size_t>(from.chip)]) {
      continue;
    }
    chiplist root = readtext(boardtext(chips));
    board b = creatboard(root);
    auto open = static_cast<std::uint32_t>(b.firstpin[static_cast<std::size_t>(victim)] + input);
    probesearch s = runplanted(b, chips, wrong, open);
    SCOPED_TRACE("round " + std::to_string(round) + ", open at " + pinlabel(b, open));
    // A net is read once but at its driver: an open pin whose net was read at another of its pins
    // reads right with it, and its chip is the suspect, or a loop that holds it.
    if (s.pinstate[open] == NET_UNREAD) {
      auto v = static_cast<std::uint32_t>(victim);
      EXPECT_TRUE(s.verdict == VERDICT_CHIP ? s.suspect == v
                                            : std::find(s.loop.begin(), s.loop.end(), v) != s.loop.end());
      continue;
    }
    ++named;
    ASSERT_EQ(s.verdict, VERDICT_OPEN);
    EXPECT_EQ(s.wrongpin, open);
    EXPECT_EQ(s.rightpin, s.driver[b.netof[open]]);
  }
  EXPECT_GT(named, 50);
}

// A chain of 50,000 chips, each fed by the one before, the first at fault: the search goes back
// through every one of them.
TEST(PlantedFault, LongChainBackToItsStart) {
  constexpr int length = 50000;
  std::vector<genchip> chips(length);
  for (int c = 0; c < length; ++c) {
    genchip &g = chips[static_cast<std::size_t>(c)];
    g.outputs = 1;
    g.connector = {c == length - 1};
    g.inputs = {source{c - 1, 0}};
  }
  std::vector<bool> wrong(length, true);
  chiplist root = readtext(boardtext(chips));
  board b = creatboard(root);
  probesearch s = runplanted(b, chips, wrong);
  ASSERT_EQ(s.verdict, VERDICT_CHIP);
  EXPECT_EQ(s.suspect, 0U);
  EXPECT_EQ(s.order.size(), static_cast<std::size_t>(length));
}

} // namespace
