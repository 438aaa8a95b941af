// The search on public retro designs modelled by hand, with the faults a technician meets on them: each
// verdict names the fault planted, and the search takes about the readings a technician takes by hand,
// from the pin a technician would start at and from none. The totals are printed for the benchmark.
#include "board/nets.h"
#include "chiplists.h"
#include "expertboards.h"
#include "find/probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct searchrun {
  std::vector<std::string> verdict;
  int readings = 0;
};

searchrun runmodel(const modelfault &f, bool fromstart) {
  std::vector<modelchip> chips = modelchips(f.board);
  chiplist root = readtext(modeltext(chips));
  board b = creatboard(root);
  std::uint32_t start =
      fromstart ? findpin(b, f.start, std::char_traits<char>::length(f.start)) : NOWHERE_ON_BOARD;
  EXPECT_TRUE(!fromstart || start != NOWHERE_ON_BOARD) << f.start;
  probesearch s = startsearch(b, start);
  searchrun run;
  for (std::uint32_t p = nextpin(s); p != NOWHERE_ON_BOARD && run.readings < 1000; p = nextpin(s)) {
    std::string reading = modelreading(chips, f, pinlabel(b, p));
    takereading(s, reading.data(), reading.size());
    ++run.readings;
  }
  run.verdict = verdictlines(s);
  return run;
}

// What the budget allows from the start pin: half as many again as by hand, or six more.
int allowed(int byhand) {
  return std::max(byhand * 3 / 2, byhand + 6);
}

class Expert : public testing::TestWithParam<modelfault> {};

TEST_P(Expert, NamesTheFaultWithinTheReadingsTakenByHand) {
  const modelfault &f = GetParam();
  searchrun run = runmodel(f, true);
  ASSERT_FALSE(run.verdict.empty());
  EXPECT_EQ(run.verdict[0], f.verdict);
  EXPECT_LE(run.readings, allowed(f.byhand)) << "by hand " << f.byhand;
  searchrun fromnothing = runmodel(f, false);
  ASSERT_FALSE(fromnothing.verdict.empty());
  EXPECT_EQ(fromnothing.verdict[0], f.verdict) << "with no start pin";
}

INSTANTIATE_TEST_SUITE_P(Boards, Expert, testing::ValuesIn(modelfaults()),
                         [](const testing::TestParamInfo<modelfault> &param) {
                           return std::string(param.param.name);
                         });

// From no start pin the search may take twice the readings taken by hand in all; the totals are the
// line the benchmark prints.
TEST(Expert, FromNoStartPinWithinTwiceByHandInAll) {
  int fromstart = 0;
  int byhand = 0;
  int fromnothing = 0;
  int byhandfromnothing = 0;
  for (const modelfault &f : modelfaults()) {
    fromstart += runmodel(f, true).readings;
    byhand += f.byhand;
    fromnothing += runmodel(f, false).readings;
    byhandfromnothing += f.byhandfromnothing;
  }
  EXPECT_LE(fromnothing, 2 * byhandfromnothing);
  std::printf("readings: %d from the start pins (by hand %d), %d from no start pin (by hand %d)\n", fromstart,
              byhand, fromnothing, byhandfromnothing);
}

} // namespace
