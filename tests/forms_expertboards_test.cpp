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

class ExpertForms : public testing::TestWithParam<planted_fault> {};

TEST_P(ExpertForms, CompareWalkedFromItsReadNextAndProbeSayTheSame) {
  const planted_fault &f = GetParam();
  std::vector<modelled_chip> chips = modelled_chips(f.board);
  temporary_folder dir;
  write_file(dir.at("board.txt"), modelled_text(chips));
  std::string readings;
  std::string typed;
  run_result r;
  for (int asked = 0; asked < 200; ++asked) {
    write_file(dir.at("r.txt"), readings);
    r = run_binary(dir.path, "", 10.0, {SIGTABLE_BIN, "--compare", "board.txt", "r.txt"});
    std::string pin = next_pin_to_read(r.out);
    if (pin.empty()) {
      break;
    }
    std::string reading = modelled_reading(chips, f, pin);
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
  run_result probe = run_binary(dir.path, typed, 10.0, {SIGTABLE_BIN, "--probe", "board.txt"});
  EXPECT_EQ(from(probe.out, "Suspect: "), verdict);
  EXPECT_EQ(probe.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Boards, ExpertForms, testing::ValuesIn(planted_faults()),
                         [](const testing::TestParamInfo<planted_fault> &param) {
                           return std::string(param.param.name);
                         });

} // namespace
