// --simulate end to end: the example board's readings, learned and compared; the set-up file's faults,
// each one line; the comments on nets without a signature; planted faults that the search finds.
#include "fixtures.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string example(const std::string &name) {
  return read_file(std::string(SIGTABLE_EXAMPLES) + "/" + name);
}

// A folder with the example board and its set-up.
struct bench {
  temporary_folder dir;
  bench() {
    write_file(dir.at("board.txt"), example("board.txt"));
    write_file(dir.at("board.setup"), example("board.setup"));
  }
  run_result run(const std::vector<std::string> &args) const {
    std::vector<std::string> all{SIGTABLE_BIN};
    all.insert(all.end(), args.begin(), args.end());
    return run_binary(dir.path, "", 120, all);
  }
};

TEST(Simulate, TheExampleBoardHasASignatureOnEveryNet) {
  bench b;
  run_result r = b.run({"--simulate", "board.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Signatures for 22 of 22 nets.\n");
  // The supply for the 16 clocks of the window, the counter's last stage, the decoder's strobes.
  for (const char *line : {"U1.14 UP73\n", "U1.7 0000\n", "U2.11 00UP\n", "U1.9 00UP\n", "U3.15 7U39\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  // No line for a pin not connected.
  EXPECT_EQ(r.out.find("U2.4 "), std::string::npos);
}

TEST(Simulate, LearnedAndComparedTheGoodBoardReadsRight) {
  bench b;
  ASSERT_EQ(b.run({"--simulate", "board.txt", "board.setup", "good.txt"}).status, 0);
  run_result learned = b.run({"--learn", "board.txt", "good.txt"});
  ASSERT_EQ(learned.status, 0) << learned.err;
  run_result compared = b.run({"--compare", "board.txt", "good.txt"});
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
  EXPECT_NE(compared.out.find("Every output reads right."), std::string::npos) << compared.out;
}

// Every output of the example board stuck low and high: where the gate still runs, the search over the
// faulty board's readings names the chip that drives it.
TEST(Simulate, EveryStuckOutputThatLeavesTheGateRunningLeadsToItsChip) {
  bench b;
  ASSERT_EQ(b.run({"--simulate", "board.txt", "board.setup", "good.txt"}).status, 0);
  ASSERT_EQ(b.run({"--learn", "board.txt", "good.txt"}).status, 0);
  const char *outputs[] = {"U1.3", "U1.6",  "U1.8",  "U2.8",  "U2.9",  "U2.11", "U2.12", "U3.7",
                           "U3.9", "U3.10", "U3.11", "U3.12", "U3.13", "U3.14", "U3.15"};
  int ran = 0;
  for (const char *pin : outputs) {
    for (const char *level : {"low", "high"}) {
      std::string fault = std::string(pin) + "=" + level;
      run_result r = b.run({"--fault", fault, "--simulate", "board.txt", "board.setup", "bad.txt"});
      if (r.status == 1) {
        EXPECT_NE(r.err.find("sigtable: no gate: "), std::string::npos) << fault << r.err;
        EXPECT_FALSE(file_exists(b.dir.at("bad.txt")) && read_file(b.dir.at("bad.txt")).empty());
        continue;
      }
      ASSERT_EQ(r.status, 0) << fault << r.err;
      // An output stuck at the level it has all the time changes nothing that an analyser sees.
      if (read_file(b.dir.at("bad.txt")) == read_file(b.dir.at("good.txt"))) {
        continue;
      }
      ++ran;
      run_result c = b.run({"--compare", "board.txt", "bad.txt"});
      std::string chip = std::string(pin).substr(0, 2);
      EXPECT_EQ(c.status, 1) << fault << c.out;
      EXPECT_NE(c.out.find("Suspect: " + chip + "\n"), std::string::npos) << fault << "\n" << c.out;
    }
  }
  // Of the 30 faults, 7 stop the gate and one is the level that the output has all the time.
  EXPECT_EQ(ran, 22);
}

TEST(Simulate, AFaultThatStopsTheGateEndsAsASetUpWithoutOne) {
  bench b;
  run_result r = b.run({"--simulate", "board.txt", "board.setup", "out.txt", "--fault", "U2.12=high"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "sigtable: no gate: the start (U2.11 falling) never came in 16,777,216 clocks\n");
  EXPECT_FALSE(file_exists(b.dir.at("out.txt")));
}

TEST(Simulate, AnOpenPinReadsAsItselfAndABridgeJoinsTwoNets) {
  bench b;
  // U1.10 cut from QD: an LS input floats high, so gate 3 follows QD at U1.9 alone.
  run_result open = b.run({"--simulate", "board.txt", "--fault", "U1.10=open"});
  ASSERT_EQ(open.status, 0) << open.err;
  EXPECT_NE(open.out.find("# U1.10: no signature: it floats\n"), std::string::npos) << open.out;
  EXPECT_NE(open.out.find("U1.9 00UP\n"), std::string::npos) << open.out;
  // QB bridged to QC: low when either is low.
  run_result bridge = b.run({"--simulate", "board.txt", "--fault", "U2.9+U2.8"});
  ASSERT_EQ(bridge.status, 0) << bridge.err;
  run_result good = b.run({"--simulate", "board.txt"});
  EXPECT_NE(bridge.out, good.out);
  auto reading = [](const std::string &out, const std::string &pin) {
    std::size_t at = out.find(pin + " ");
    return at == std::string::npos ? std::string() : out.substr(at + pin.size() + 1, 4);
  };
  EXPECT_EQ(reading(bridge.out, "U2.9"), reading(bridge.out, "U2.8"));
  EXPECT_EQ(reading(bridge.out, "U2.9"), reading(bridge.out, "U3.3"));
}

TEST(Simulate, UsageErrors) {
  bench b;
  struct row {
    std::vector<std::string> args;
    const char *message;
  };
  const std::vector<row> rows = {
      {{"--simulate"}, "Usage: sigtable --simulate STRUCTURE [SETUP] [READINGS]\n"},
      {{"--simulate", "a", "b", "c", "d"}, "Usage: sigtable --simulate STRUCTURE [SETUP] [READINGS]\n"},
      {{"--simulate", "none.txt"},
       "sigtable: no set-up file none.setup (give it as --simulate STRUCTURE SETUP)\n"},
      {{"--simulate", "board.txt", "--fault", "U9.1=low"},
       "sigtable: --fault U9.1=low: no pin U9.1 on the board\n"},
      {{"--simulate", "board.txt", "--fault", "U1.1=up"},
       "sigtable: --fault U1.1=up: a pin's fault is low, high or open, not 'up'\n"},
      {{"--simulate", "board.txt", "--fault", "U1.1"},
       "sigtable: --fault U1.1: a fault is PIN=low, PIN=high, PIN=open or PIN+PIN\n"},
      {{"--simulate", "board.txt", "--fault", "U1.1=low"},
       "sigtable: --fault U1.1=low: the fault is on the clock's net (CLK), which the set-up drives\n"},
      {{"--simulate", "board.txt", "--fault", "U1.4+U1.1"},
       "sigtable: --fault U1.4+U1.1: the fault is on the clock's net (CLK), which the set-up drives\n"},
      {{"--table", "board.txt", "--fault", "U1.4=low"}, "sigtable: --fault goes with --simulate\n"},
      {{"--simulate", "board.txt", "--models", "nowhere"},
       "sigtable: --models takes a folder of .models files: nowhere is none\n"},
  };
  for (const row &r : rows) {
    run_result got = b.run(r.args);
    EXPECT_EQ(got.status, 2) << r.args.back();
    EXPECT_EQ(got.err.substr(0, got.err.find("Usage:") == 0 ? std::string::npos : got.err.find("Usage:")),
              std::string(r.message).substr(0, std::string(r.message).find("Usage:") == 0
                                                   ? std::string::npos
                                                   : std::string(r.message).find("Usage:")))
        << r.args.back();
    EXPECT_EQ(got.out, "");
  }
}

// Each fault of a set-up file: one line that names the file, its line and the word, status 1, nothing
// written.
TEST(Simulate, EverySetUpFaultIsOneLine) {
  struct row {
    const char *setup;
    const char *message;
  };
  const row rows[] = {
      {"clock CLK falling\nstart U2.11 falling\nstop U2.11 falling\nhigh U9.1\n",
       "sigtable: board.setup:4: no pin U9.1 and no net named U9.1 on the board\n"},
      {"clock CLK falling\nstart U2.11 falling\nstop U2.11 falling\nwobble RUN\n",
       "sigtable: board.setup:4: unknown directive 'wobble'\n"},
      {"clock CLK down\n", "sigtable: board.setup:1: 'down': clock is rising or falling\n"},
      {"clock CLK\n", "sigtable: board.setup:1: clock needs more words\n"},
      {"clock CLK falling now\n", "sigtable: board.setup:1: 'now': one word too many for clock\n"},
      {"qualify RUN rising\n", "sigtable: board.setup:1: 'rising': qualify is high or low\n"},
      {"clock CLK falling\nhigh RUN\nlow J1.2\n",
       "sigtable: board.setup:3: the net of J1.2 is driven twice (line 2 drives it too)\n"},
      {"clock CLK falling\nclock CLK falling\n", "sigtable: board.setup:2: clock is given twice (line 1)\n"},
      {"start U2.11 falling\nstop U2.11 falling\n",
       "sigtable: board.setup: no clock (clock NET rising|falling)\n"},
      {"clock CLK falling\nstop U2.11 falling\n",
       "sigtable: board.setup: no start (start NET rising|falling)\n"},
      {"clock CLK falling\nstart U2.11 falling\n",
       "sigtable: board.setup: no stop (stop NET rising|falling)\n"},
      {"pattern RUN 01x\n", "sigtable: board.setup:1: '01x': a pattern is written with 0 and 1\n"},
      {"count U2.12 U2.9 every 0\n", "sigtable: board.setup:1: '0': every takes a number of clocks from 1\n"},
      {"rom U1 image.bin\n", "sigtable: board.setup:1: U1 is no memory that holds an image\n"},
      {"rom U7 image.bin\n", "sigtable: board.setup:1: no chip U7 on the board\n"},
  };
  for (const row &r : rows) {
    bench b;
    write_file(b.dir.at("board.setup"), r.setup);
    run_result got = b.run({"--simulate", "board.txt", "board.setup", "out.txt"});
    EXPECT_EQ(got.status, 1) << r.setup;
    EXPECT_EQ(got.err, r.message) << r.setup;
    EXPECT_FALSE(file_exists(b.dir.at("out.txt"))) << r.setup;
  }
}

TEST(Simulate, NetsWithoutASignatureAreToldInAComment) {
  bench b;
  // Without the pull-up held high, gate 4's inputs float; with RUN low the clock never reaches the
  // counter, so no gate.
  write_file(b.dir.at("board.setup"),
             "clock CLK falling\nstart U2.11 falling\nstop U2.11 falling\nhigh RUN /RESET\n");
  run_result r = b.run({"--simulate", "board.txt", "board.setup", "out.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Signatures for 21 of 22 nets; 1 has none (see the comments in out.txt).\n");
  std::string out = read_file(b.dir.at("out.txt"));
  EXPECT_NE(out.find("# U1.12: no signature: it floats\nU1.14 UP73\n"), std::string::npos) << out;
  // The net's other pin has no line of its own.
  EXPECT_EQ(out.find("U1.13"), std::string::npos) << out;
}

// A part without a model drives unknown on its outputs, and its nets say so.
// The chip is named by its maker's number as the file has it, a control byte in it shown as ?: the
// readings go to the terminal when no file is named.
TEST(Simulate, APartWithoutAModelIsNamed) {
  struct row {
    std::string maker;
    const char *shown;
  };
  const row rows[] = {{"SC26C92", "SC26C92"}, {"SC26\x1b[2JC92", "SC26?[2JC92"}};
  for (const row &w : rows) {
    temporary_folder dir;
    write_file(dir.at("b.txt"), "U1\n" + w.maker +
                                    "\nDUART\nSerial\n2\nD5\nData\nU2.1\nO\n"
                                    "5\nCLK\nClock\nCLK\nI\n$U2\n74LS04\nInverter\nHex\n1\n1A\nIn\nU1.2\nI\n"
                                    "2\n1Y\nOut\nnowhere\nO\n3\n2A\nIn\nGATE\nI\n$");
    write_file(dir.at("b.setup"),
               "clock CLK falling\nstart GATE falling\nstop GATE falling\npattern GATE 1000\n");
    run_result r = run_binary(dir.path, "", 60, {SIGTABLE_BIN, "--simulate", "b.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.out.find(std::string("# U1.2: no signature: driven by U1 (") + w.shown + "), which has no model\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("# U2.2: no signature: its level is not known\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  }
}

TEST(Simulate, ReadingsNeverOverTheStructureFileNorTheSetUp) {
  bench b;
  run_result r = b.run({"--simulate", "board.txt", "board.setup", "board.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "sigtable: board.txt is the structure file; the readings are not written over it\n");
  EXPECT_EQ(read_file(b.dir.at("board.txt")), example("board.txt"));
  run_result setup = b.run({"--simulate", "board.txt", "board.setup", "./board.setup"});
  EXPECT_EQ(setup.status, 1);
  EXPECT_EQ(setup.err, "sigtable: ./board.setup is the set-up file; the readings are not written over it\n");
  EXPECT_EQ(read_file(b.dir.at("board.setup")), example("board.setup"));
}

TEST(Simulate, OwnModelsShadowTheBuiltInOnes) {
  bench b;
  // A 74LS00 whose fourth gate is an AND gate.
  run_result made = run_binary(b.dir.path, "", 10, {"/bin/sh", "-c", "mkdir -p mine"});
  ASSERT_EQ(made.status, 0);
  write_file(b.dir.at("mine/wrong.models"), "model 7400\n out #3 = !(#1 & #2)\n out #6 = !(#4 & #5)\n"
                                            " out #8 = !(#9 & #10)\n out #11 = #12 & #13\nend\n");
  run_result theirs = b.run({"--simulate", "board.txt"});
  run_result mine = b.run({"--simulate", "board.txt", "--models", "mine"});
  ASSERT_EQ(mine.status, 0) << mine.err;
  EXPECT_NE(theirs.out, mine.out);
  write_file(b.dir.at("mine/wrong.models"), "model 7400\n out #3 = #1 &\nend\n");
  run_result bad = b.run({"--simulate", "board.txt", "--models", "mine"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "sigtable: mine/wrong.models:2: an expression ends too soon\n");
}

} // namespace

namespace {

// The bus board free-running on its jig: the ROM's image reaches the data bus and the latch's inputs.
TEST(Simulate, TheBusBoardFreeRunsOverItsRomImage) {
  temporary_folder dir;
  for (const char *name : {"busboard.txt", "busboard.setup", "busboard.rom"}) {
    write_file(dir.at(name), example(name));
  }
  run_result r = run_binary(dir.path, "", 60, {SIGTABLE_BIN, "--simulate", "busboard.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A0 and A1 as the service manuals print them; D0 is bit 0 of the image's bytes 1, 2, 3, 0 in turn.
  for (const char *line : {"U1.30 UUUU\n", "U1.31 FFFF\n", "U3.11 UUUF\n", "U6.3 UUUF\n", "U3.12 3333\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  // The latch's output enable is not in the file: it floats, and a CMOS input reads it unknown.
  EXPECT_NE(r.out.find("# U6.2: no signature: its level is not known\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "Signatures for 13 of 15 nets; 2 have none (see the comments in the readings).\n");
  write_file(dir.at("busboard.rom"), "");
  run_result empty = run_binary(dir.path, "", 60, {SIGTABLE_BIN, "--simulate", "busboard.txt"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "sigtable: busboard.setup:13: the image busboard.rom is empty\n");
  std::remove(dir.at("busboard.rom").c_str());
  run_result none = run_binary(dir.path, "", 60, {SIGTABLE_BIN, "--simulate", "busboard.txt"});
  EXPECT_EQ(none.err,
            "sigtable: busboard.setup:13: cannot read the image busboard.rom: No such file or directory\n");
}

} // namespace

namespace {

// The set-up beside the structure file, or given with --setup, is told first by the searches and
// printed on the sheet in the place kept for it.
TEST(SimulateSetUp, TheSearchesTellItAndTheSheetPrintsIt) {
  bench b;
  ASSERT_EQ(b.run({"--simulate", "board.txt", "board.setup", "good.txt"}).status, 0);
  ASSERT_EQ(b.run({"--learn", "board.txt", "good.txt"}).status, 0);
  const std::string line = "Set-up: clock CLK falling, start U2.11 falling, stop U2.11 falling.\n";
  run_result compared = b.run({"--compare", "board.txt", "good.txt"});
  EXPECT_EQ(compared.out.substr(0, line.size()), line) << compared.out;
  run_result probed = run_binary(b.dir.path, "q\n", 30, {SIGTABLE_BIN, "--probe", "board.txt"});
  EXPECT_EQ(probed.out.substr(0, line.size()), line) << probed.out;
  run_result sheet = b.run({"--sheet", "board.txt"});
  EXPECT_NE(sheet.out.find("<p class=\"setup\">Set-up: clock CLK falling, start U2.11 falling, stop U2.11 "
                           "falling; held: RUN high, /RESET high, R1.2 high.</p>"),
            std::string::npos)
      << sheet.out;
  // Another set-up, named; without one, the blanks to fill in.
  write_file(b.dir.at("other.setup"),
             "clock CLK rising\nstart U2.11 rising\nstop U2.12 falling\nqualify RUN high\n");
  run_result other = b.run({"--compare", "--setup", "other.setup", "board.txt", "good.txt"});
  EXPECT_EQ(other.out.substr(0, other.out.find('\n') + 1),
            "Set-up: clock CLK rising, start U2.11 rising, stop U2.12 falling, qualifier RUN high.\n");
  std::remove(b.dir.at("board.setup").c_str());
  run_result blank = b.run({"--sheet", "board.txt"});
  EXPECT_NE(blank.out.find("(circle each edge)"), std::string::npos);
  run_result none = b.run({"--compare", "board.txt", "good.txt"});
  EXPECT_EQ(none.out.find("Set-up:"), std::string::npos) << none.out;
  EXPECT_EQ(b.run({"--table", "--setup", "other.setup", "board.txt"}).status, 2);
}

} // namespace
