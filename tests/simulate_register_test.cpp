// The analyser's register against the values the instrument and the service manuals show: a level
// held for a number of clocks, and a CPU free-running on a NOP jig, run through --simulate.
#include "fixtures.h"
#include "runbinary.h"
#include "simulate/register.h"

#include <gtest/gtest.h>

#include <string>

using namespace sigtable::simulate;

namespace {

std::string held(unsigned level, unsigned clocks) {
  signature_register stages = 0;
  for (unsigned k = 0; k < clocks; ++k) {
    stages = clock_register(stages, level);
  }
  return shown_signature(stages);
}

TEST(SimulateRegister, AHeldLevelShowsTheInstrumentsOwnValues) {
  struct row {
    unsigned level;
    unsigned clocks;
    const char *shown;
  };
  const row rows[] = {
      {1, 16, "UP73"}, {1, 32768, "755U"}, {1, 1, "0001"}, {0, 16, "0000"}, {0, 65536, "0000"}};
  for (const row &r : rows) {
    EXPECT_EQ(held(r.level, r.clocks), r.shown) << r.level << " for " << r.clocks;
  }
}

// A Z80 on a NOP jig: its address lines A0 to A15 on pins 30 to 40 and 1 to 5, and its clock.
std::string nop_jig_board() {
  std::string text = "U1\nZ84C00\nCPU\nFree-runs on the jig\n";
  for (int a = 0; a < 16; ++a) {
    int pin = a <= 10 ? 30 + a : a - 10;
    text += std::to_string(pin) + "\nA" + std::to_string(a) + "\nAddress\nA" + std::to_string(a) + "\nO\n";
  }
  return text + "6\nCLK\nClock\nCLK\nI\n$";
}

TEST(SimulateRegister, ANopJigShowsTheServiceManualsSignaturesOnTheAddressLines) {
  temporary_folder dir;
  write_file(dir.at("cpu.txt"), nop_jig_board());
  write_file(dir.at("cpu.setup"),
             "clock CLK falling\nstart A15 falling\nstop A15 falling   # once round the map\n"
             "count A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 A10 A11 A12 A13 A14 A15 every 2\n");
  run_result r = run_binary(dir.path, "", 60, {SIGTABLE_BIN, "--simulate", "cpu.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  const char *expected[] = {"UUUU", "FFFF", "8484", "P763", "1U5P", "0356", "U759", "6F9A", "7791", "6321"};
  for (int a = 0; a < 10; ++a) {
    std::string line = "U1." + std::to_string(30 + a) + " " + expected[a] + "\n";
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  // The clock is sampled just before its edge, at its inactive level: high for 131,072 clocks.
  EXPECT_NE(r.out.find("U1.6 0003\n"), std::string::npos) << r.out;
  EXPECT_EQ(held(1, 131072), "0003");
  EXPECT_EQ(r.err, "Signatures for 17 of 17 nets.\n");
}

// Two address lines bridged on the jig: both read what the two counter bits give together, low when
// either is low, and the lines beside them as before.
TEST(SimulateRegister, ABridgeBetweenTwoCountedLinesReadsAsBothAtOnce) {
  temporary_folder dir;
  write_file(dir.at("cpu.txt"), nop_jig_board());
  write_file(dir.at("cpu.setup"), "clock CLK falling\nstart A15 falling\nstop A15 falling\n"
                                  "count A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 A10 A11 A12 A13 A14 A15 every 2\n");
  run_result r =
      run_binary(dir.path, "", 60, {SIGTABLE_BIN, "--simulate", "cpu.txt", "--fault", "U1.32+U1.33"});
  ASSERT_EQ(r.status, 0) << r.err;
  signature_register stages = 0;
  for (unsigned step = 0; step < 131072; ++step) {
    unsigned address = step / 2;
    stages = clock_register(stages, (address >> 2) & (address >> 3) & 1U);
  }
  const std::string both = shown_signature(stages);
  EXPECT_NE(r.out.find("U1.32 " + both + "\n"), std::string::npos) << both << "\n" << r.out;
  EXPECT_NE(r.out.find("U1.33 " + both + "\n"), std::string::npos) << both << "\n" << r.out;
  EXPECT_NE(r.out.find("U1.31 FFFF\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("U1.34 1U5P\n"), std::string::npos) << r.out;
}

} // namespace

namespace {

std::string fed(std::initializer_list<unsigned> bits) {
  signature_register stages = 0;
  for (unsigned bit : bits) {
    stages = clock_register(stages, bit);
  }
  return shown_signature(stages);
}

// The qualifier takes away every other clock: the gate opens at the counted step whose start differs
// from the counted step before, the stop's own sample is not clocked in, and the next window opens
// there.
TEST(SimulateRegister, TheQualifierAndTheGateChooseTheSamplesClockedIn) {
  temporary_folder dir;
  write_file(dir.at("b.txt"), "U1\nSN74LS04N\nInverter\nHex\n1\n1A\nIn\nIN\nI\n2\n1Y\nOut\nOUT\nO\n"
                              "3\n2A\nIn\nGATE\nI\n5\n3A\nIn\nQ\nI\n9\n4A\nClock\nCLK\nI\n$");
  write_file(dir.at("b.setup"), "clock CLK falling\nstart GATE falling\nstop GATE falling\nqualify Q high\n"
                                "pattern GATE 10000000\npattern IN 0110\npattern Q 10\n");
  run_result r = run_binary(dir.path, "", 60, {SIGTABLE_BIN, "--simulate", "b.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Counted: the even steps. GATE falls (1 then 0) at steps 2, 10, ...: the window is steps 2, 4, 6, 8,
  // where IN reads 1, 0, 1, 0, OUT the inverse, and GATE 0, 0, 0, 1.
  EXPECT_NE(r.out.find("U1.1 " + fed({1, 0, 1, 0}) + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("U1.2 " + fed({0, 1, 0, 1}) + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("U1.3 " + fed({0, 0, 0, 1}) + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("U1.5 " + fed({1, 1, 1, 1}) + "\n"), std::string::npos) << r.out;
  // A stop on a net that never falls again.
  write_file(dir.at("b.setup"), "clock CLK falling\nstart GATE falling\nstop IN rising\nhigh IN\n"
                                "pattern GATE 10\n");
  run_result never = run_binary(dir.path, "", 60, {SIGTABLE_BIN, "--simulate", "b.txt"});
  EXPECT_EQ(never.status, 1);
  EXPECT_EQ(never.err, "sigtable: no gate: the stop (IN rising) never came in 16,777,216 clocks\n");
}

} // namespace
