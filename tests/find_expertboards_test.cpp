// The search on public retro designs modelled by hand, with the faults a technician meets on them: each
// verdict names the fault planted, and the search takes about the readings a technician takes by hand,
// from the pin a technician would start at and from none. The totals are printed for the benchmark.
#include "board/netkeys.h"
#include "board/nets.h"
#include "chiplists.h"
#include "expertboards.h"
#include "find/probe.h"
#include "find/probeverdict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace sigtable::board;
using namespace sigtable::find;

namespace {

struct search_run {
  std::vector<std::string> verdict;
  int readings = 0;
};

search_run search_modelled_board(const planted_fault &f, bool from_start) {
  std::vector<modelled_chip> chips = modelled_chips(f.board);
  chip_list root = read_text(modelled_text(chips));
  board_record b = make_board(root);
  std::uint32_t start =
      from_start ? find_pin(b, f.start, std::char_traits<char>::length(f.start)) : NOWHERE_ON_BOARD;
  EXPECT_TRUE(!from_start || start != NOWHERE_ON_BOARD) << f.start;
  search_state s = start_search(b, start);
  search_run run;
  for (std::uint32_t p = next_pin(s); p != NOWHERE_ON_BOARD && run.readings < 1000; p = next_pin(s)) {
    std::string reading = modelled_reading(chips, f, pin_label(b, p));
    take_reading(s, reading.data(), reading.size());
    ++run.readings;
  }
  run.verdict = verdict_lines(s);
  return run;
}

// What the budget allows from the start pin: half as many again as by hand, or six more.
int allowed(int by_hand) {
  return std::max(by_hand * 3 / 2, by_hand + 6);
}

class Expert : public testing::TestWithParam<planted_fault> {};

TEST_P(Expert, NamesTheFaultWithinTheReadingsTakenByHand) {
  const planted_fault &f = GetParam();
  search_run run = search_modelled_board(f, true);
  ASSERT_FALSE(run.verdict.empty());
  EXPECT_EQ(run.verdict[0], f.verdict);
  EXPECT_LE(run.readings, allowed(f.by_hand)) << "by hand " << f.by_hand;
  search_run from_nothing = search_modelled_board(f, false);
  ASSERT_FALSE(from_nothing.verdict.empty());
  EXPECT_EQ(from_nothing.verdict[0], f.verdict) << "with no start pin";
}

INSTANTIATE_TEST_SUITE_P(Boards, Expert, testing::ValuesIn(planted_faults()),
                         [](const testing::TestParamInfo<planted_fault> &param) {
                           return std::string(param.param.name);
                         });

// From no start pin the search may take twice the readings taken by hand in all; the totals are the
// line the benchmark prints.
TEST(Expert, FromNoStartPinWithinTwiceByHandInAll) {
  int from_start = 0;
  int by_hand = 0;
  int from_nothing = 0;
  int by_hand_from_nothing = 0;
  for (const planted_fault &f : planted_faults()) {
    from_start += search_modelled_board(f, true).readings;
    by_hand += f.by_hand;
    from_nothing += search_modelled_board(f, false).readings;
    by_hand_from_nothing += f.by_hand_from_nothing;
  }
  EXPECT_LE(from_nothing, 2 * by_hand_from_nothing);
  std::printf("readings: %d from the start pins (by hand %d), %d from no start pin (by hand %d)\n",
              from_start, by_hand, from_nothing, by_hand_from_nothing);
}

} // namespace
