// The hand-modelled retro boards end to end: --compare walked from its own "Read next:", each reading
// the planted fault's, ends at the verdict that names the fault, and --probe given the same readings
// at the console says the same.
#include "expertboards.h"
#include "fixtures.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The lines of OUT from its first line that starts with PREFIX on.
std::string from(const std::string &out, const std::string &prefix) {
  std::size_t at = out.rfind("\n" + prefix);
  return at == std::string::npos ? out : out.substr(at + 1);
}

class ExpertForms : public testing::TestWithParam<modelfault> {};

TEST_P(ExpertForms, CompareWalkedFromItsReadNextAndProbeSayTheSame) {
  const modelfault &f = GetParam();
  std::vector<modelchip> chips = modelchips(f.board);
  tempdir dir;
  writefile(dir.at("board.txt"), modeltext(chips));
  std::string readings;
  std::string typed;
  runresult r;
  for (int asked = 0; asked < 200; ++asked) {
    writefile(dir.at("r.txt"), readings);
    r = runbinary(dir.path, "", 10.0, {SIGTABLE_BIN, "--compare", "board.txt", "r.txt"});
    std::string pin = readnext(r.out);
    if (pin.empty()) {
      break;
    }
    std::string reading = modelreading(chips, f, pin);
    ASSERT_FALSE(reading.empty()) << pin;
    readings.append(pin).append(" ").append(reading).append("\n");
    typed += reading + "\n";
  }
  std::string verdict = from(r.out, "Suspect: ");
  EXPECT_EQ(verdict.substr(0, verdict.find('\n')), f.verdict);
  EXPECT_EQ(r.status, 1);
  // An open reads one way at its pin and another at its driver: that is told, and nothing else.
  if (f.pins.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_NE(r.err.find("but its net read"), std::string::npos) << r.err;
  }
  runresult probe = runbinary(dir.path, typed, 10.0, {SIGTABLE_BIN, "--probe", "board.txt"});
  EXPECT_EQ(from(probe.out, "Suspect: "), verdict);
  EXPECT_EQ(probe.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Boards, ExpertForms, testing::ValuesIn(modelfaults()),
                         [](const testing::TestParamInfo<modelfault> &param) {
                           return std::string(param.param.name);
                         });

} // namespace
