// Every part model installed with the program against its truth table or its sequence: each run on
// its own, its pins set by hand, found by a real maker's number so that the name rules are tested too.
#include "runbinary.h"
#include "simulate/lonepart.h"
#include "simulate/models.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace sigtable::simulate;

namespace {

// Every .models file of the source tree.
const model_library &library() {
  // Built on the first call and kept for the rest of the run; the library is never deleted, so the
  // pointers find_model gives into it stay valid in every test and can be compared with each
  // other.
  static const model_library *held = [] {
    auto *lib = new model_library;
    // The unique_ptr calls closedir only when opendir succeeded. If the directory can't be opened,
    // the loop below reads nothing and the library stays empty, which shows up later as models not
    // found.
    std::unique_ptr<DIR, int (*)(DIR *)> d(opendir(SIGTABLE_MODELS), closedir);
    std::vector<std::string> names;
    while (const dirent *e = d ? readdir(d.get()) : nullptr) {
      std::string name = e->d_name;
      // The length test comes first so that size() - 7 can't wrap below zero. It also asks for at
      // least one character before the suffix: "a.models" is taken, ".models" alone is not.
      if (name.size() > 7 && name.compare(name.size() - 7, 7, ".models") == 0) {
        names.push_back(name);
      }
    }
    // readdir promises no order, so the names are sorted to load the files in the same order on
    // every machine.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
      model_fault fault;
      // EXPECT and not ASSERT: a fatal assertion returns nothing and this lambda must return the
      // library. A faulty file is thus reported with its line and the rest are still read.
      EXPECT_TRUE(read_model_text(*lib, read_file(std::string(SIGTABLE_MODELS) + "/" + name), name, &fault))
          << name << ":" << fault.line << ": " << fault.message;
    }
    return lib;
  }();
  return *held;
}

// Whatever is not 0, 1 or Z becomes unknown, so X needs no case of its own, and a mistyped level
// in a step is taken as X without complaint.
signal_level level_named(char c) {
  return c == '0' ? LEVEL_LOW : c == '1' ? LEVEL_HIGH : c == 'Z' ? LEVEL_FLOAT : LEVEL_UNKNOWN;
}

char level_char(signal_level l) {
  // The level is used as an index, so the letters must stand in the order of the enum's values:
  // low 0, high 1, floating 2, unknown 3. The table test unpacks its two-bit fields into the same
  // values.
  return "01ZX"[l];
}

// Runs STEPS over the part numbered NUMBER: steps split by ';', each "PIN=L ... > PIN=L ...", the
// levels set, then those driven checked (0 1 Z X).
void run_steps(const std::string &number, const std::string &steps,
               const std::vector<unsigned char> &image = {}) {
  // A fatal assertion leaves only this function, so a caller looping over many parts goes on to
  // the next one after a model is not found.
  const model *m = find_model(library(), number, "");
  ASSERT_NE(m, nullptr) << number;
  // The number also settles how the part reads a floating input, as high or as unknown, which is
  // why the same "1=Z" can have different results for two families.
  lone_part part = make_lone_part(*m, floats_high(number, ""));
  if (!image.empty()) {
    set_rom_image(part, image);
  }
  std::stringstream all(steps);
  std::string step;
  int count = 0;
  // One part lives through all the steps, so pin levels and stored state carry over and a step
  // names only what changes. In "1=0 2=X > 3=1; 1=1 > 3=X" pin 2 is still X in the second step.
  while (std::getline(all, step, ';')) {
    ++count;
    // Without a '>' the mark is npos, and substr(0, npos) gives the whole step: its levels are set
    // and settled, and nothing is checked.
    std::size_t mark = step.find('>');
    std::stringstream set(step.substr(0, mark));
    std::string item;
    while (set >> item) {
      // The text before '=' names the pin and the last character alone is the level, so a level is
      // one letter.
      set_pin(part, item.substr(0, item.find('=')), level_named(item.back()));
    }
    // Settling comes after all the levels of a step are in place, so they change together. To
    // clock a part, the data is therefore set up in one step and the edge given in a later one, as
    // in "2=1 3=0; 3=1".
    settle_lone_part(part);
    if (mark == std::string::npos) {
      continue;
    }
    std::stringstream want(step.substr(mark + 1));
    while (want >> item) {
      std::string pin = item.substr(0, item.find('='));
      // Steps are counted from 1, those without a check included, so the number in a failure is
      // the position in the ';' list. A mismatch doesn't stop the sequence, and later failures may
      // follow from the first.
      EXPECT_EQ(level_char(driven_level(part, pin)), item.back())
          << number << " step " << count << " (" << step << ") pin " << pin;
    }
  }
}

// A gate's kind, and its pins: the inputs, then the output.
enum gate_kind { NAND, NOR, AND, OR, XOR, INVERT, BUFFER };

// One row of the gate table. In each inner list the last pin is the output and all before it are
// inputs, so the list's length also gives the number of inputs.
struct gate_part {
  const char *number;
  gate_kind kind;
  // Such an output can only pull low: where the logic gives high, the pin is expected to float.
  bool open_collector;
  std::vector<std::vector<int>> gates;
};

// Works out the expected level apart from the models, from inputs that are each 0 or 1. For NAND
// with 1 and 0, all is false, so out is true: '1' from an ordinary output, 'Z' from an open
// collector one.
char gate_output(gate_kind kind, const std::vector<int> &in, bool open_collector) {
  bool all = true;
  bool any = false;
  int ones = 0;
  for (int v : in) {
    all = all && v == 1;
    any = any || v == 1;
    ones += v;
  }
  // XOR is true for an odd number of ones. INVERT and BUFFER have a single input, for which all is
  // simply that input.
  bool out = kind == NAND     ? !all
             : kind == NOR    ? !any
             : kind == AND    ? all
             : kind == OR     ? any
             : kind == XOR    ? ones % 2 == 1
             : kind == INVERT ? !all
                              : all;
  return open_collector && out ? 'Z' : out ? '1' : '0';
}

const std::vector<int> QUAD_A = {1, 2, 3};
// The order within a gate is always inputs then output, whatever the pin numbers: the first gate
// of the SN74LS02N has its output on pin 1 and is written {2, 3, 1}. The CD4011BE and SN74LS00N
// are both quad NANDs but differ in their pins, so rows can't be copied between families.
const std::vector<gate_part> GATES = {
    {"SN74LS00N", NAND, false, {{1, 2, 3}, {4, 5, 6}, {9, 10, 8}, {12, 13, 11}}},
    {"SN74LS02N", NOR, false, {{2, 3, 1}, {5, 6, 4}, {8, 9, 10}, {11, 12, 13}}},
    {"SN7403N", NAND, true, {{1, 2, 3}, {4, 5, 6}, {9, 10, 8}, {12, 13, 11}}},
    {"74HC04", INVERT, false, {{1, 2}, {3, 4}, {5, 6}, {9, 8}, {11, 10}, {13, 12}}},
    {"SN74LS05N", INVERT, true, {{1, 2}, {3, 4}, {5, 6}, {9, 8}, {11, 10}, {13, 12}}},
    {"SN7406N", INVERT, true, {{1, 2}, {3, 4}, {5, 6}, {9, 8}, {11, 10}, {13, 12}}},
    {"SN7407N", BUFFER, true, {{1, 2}, {3, 4}, {5, 6}, {9, 8}, {11, 10}, {13, 12}}},
    {"SN74LS08N", AND, false, {{1, 2, 3}, {4, 5, 6}, {9, 10, 8}, {12, 13, 11}}},
    {"SN74LS09N", AND, true, {{1, 2, 3}, {4, 5, 6}, {9, 10, 8}, {12, 13, 11}}},
    {"SN74LS10N", NAND, false, {{1, 2, 13, 12}, {3, 4, 5, 6}, {9, 10, 11, 8}}},
    {"74F11", AND, false, {{1, 2, 13, 12}, {3, 4, 5, 6}, {9, 10, 11, 8}}},
    {"SN74LS12N", NAND, true, {{1, 2, 13, 12}, {3, 4, 5, 6}, {9, 10, 11, 8}}},
    {"SN74LS14N", INVERT, false, {{1, 2}, {3, 4}, {5, 6}, {9, 8}, {11, 10}, {13, 12}}},
    {"SN74LS20N", NAND, false, {{1, 2, 4, 5, 6}, {9, 10, 12, 13, 8}}},
    {"SN74LS21N", AND, false, {{1, 2, 4, 5, 6}, {9, 10, 12, 13, 8}}},
    {"SN74LS27N", NOR, false, {{1, 2, 13, 12}, {3, 4, 5, 6}, {9, 10, 11, 8}}},
    {"SN74LS30N", NAND, false, {{1, 2, 3, 4, 5, 6, 11, 12, 8}}},
    {"SN74LS32N", OR, false, {{1, 2, 3}, {4, 5, 6}, {9, 10, 8}, {12, 13, 11}}},
    {"SN74LS86N", XOR, false, {{1, 2, 3}, {4, 5, 6}, {9, 10, 8}, {12, 13, 11}}},
    {"SN74LS132N", NAND, false, {{1, 2, 3}, {4, 5, 6}, {9, 10, 8}, {12, 13, 11}}},
    {"CD4001BE", NOR, false, {{1, 2, 3}, {5, 6, 4}, {8, 9, 10}, {12, 13, 11}}},
    {"CD4011BE", NAND, false, {{1, 2, 3}, {5, 6, 4}, {8, 9, 10}, {12, 13, 11}}},
    {"MC14011BCP", NAND, false, {{1, 2, 3}, {5, 6, 4}, {8, 9, 10}, {12, 13, 11}}},
    {"CD4071BE", OR, false, {{1, 2, 3}, {5, 6, 4}, {8, 9, 10}, {12, 13, 11}}},
    {"CD4081BE", AND, false, {{1, 2, 3}, {5, 6, 4}, {8, 9, 10}, {12, 13, 11}}},
    {"CD4069UBE", INVERT, false, {{1, 2}, {3, 4}, {5, 6}, {9, 8}, {11, 10}, {13, 12}}},
    {"CD4049UBE", INVERT, false, {{3, 2}, {5, 4}, {7, 6}, {9, 10}, {11, 12}, {14, 15}}},
    {"CD4050BE", BUFFER, false, {{3, 2}, {5, 4}, {7, 6}, {9, 10}, {11, 12}, {14, 15}}},
};

TEST(SimulateModels, EveryGateFollowsItsTruthTable) {
  for (const gate_part &g : GATES) {
    const model *m = find_model(library(), g.number, "");
    ASSERT_NE(m, nullptr) << g.number;
    for (const std::vector<int> &gate : g.gates) {
      std::size_t inputs = gate.size() - 1;
      // Goes through every mix of lows and highs at the gate's inputs, 4 for two inputs and 256
      // for the eight of the SN74LS30N.
      for (unsigned combo = 0; combo < (1U << inputs); ++combo) {
        // A new part for each mix, so no result can lean on the one before. The floating setting
        // has no bearing on the gate under test, since all its inputs are driven.
        lone_part part = make_lone_part(*m, true);
        std::vector<int> in;
        for (std::size_t k = 0; k < inputs; ++k) {
          // Bit k of the mix goes to the k-th input, the shift binding before the mask: mix 5 on
          // three inputs sets them to 1, 0 and 1.
          in.push_back(static_cast<int>(combo >> k & 1U));
          set_pin(part, std::to_string(gate[k]), in.back() == 1 ? LEVEL_HIGH : LEVEL_LOW);
        }
        settle_lone_part(part);
        EXPECT_EQ(level_char(driven_level(part, std::to_string(gate.back()))),
                  gate_output(g.kind, in, g.open_collector))
            << g.number << " output " << gate.back() << " inputs " << combo;
      }
    }
  }
}

TEST(SimulateModels, AKnownInputDecidesAGateWhereItCan) {
  // A low input makes a NAND high whatever the other is; once it goes high, the output hangs on
  // the unknown one and must be X. The NOR below is the mirror case, decided by a high input.
  run_steps("SN74LS00N", "1=0 2=X > 3=1; 1=1 > 3=X");
  run_steps("SN74LS02N", "2=1 3=X > 1=0; 2=0 > 1=X");
  // A floating input reads high on the bipolar families, unknown on CMOS.
  run_steps("SN74LS04N", "1=Z > 2=0");
  run_steps("74HC04", "1=Z > 2=X");
  // The floating input is unknown here, yet the low one still decides the output; only when pin 2
  // goes high does the unknown come through.
  run_steps("CD4011BE", "1=Z 2=0 > 3=1; 2=1 > 3=X");
}

// A part and its steps in the notation of run_steps, which starts each sequence on a new part.
struct sequence {
  const char *number;
  // Storage starts out unknown, as the first checks of the RAM rows show with X, so a sequence
  // must reset, load or clock in a known value before it can expect a 0 or 1 from a stored bit.
  const char *steps;
};

// The CD4020BE row shows how to read a count. Pin 11 resets it, then each "10=1; 10=0" is one
// count on the falling edge. After the first, pin 9 is 1; seven more make eight, binary 1000, so
// pin 9 is back at 0 and pin 7, of weight 8, is 1. Unknown inputs should spoil only what depends
// on them: in the SN74LS138N row, address pin 1 at X with pins 2 and 3 high leaves pin 7 at X, but
// pin 11 stays 1 since its address is ruled out.
const std::vector<sequence> SEQUENCES = {
    // Buffers: enabled, disabled, an unknown enable.
    {"SN74LS125AN", "1=0 2=1 > 3=1; 1=1 > 3=Z; 1=X > 3=X; 13=0 12=0 > 11=0"},
    {"SN74LS126AN", "1=1 2=0 > 3=0; 1=0 > 3=Z; 10=1 9=1 > 8=1"},
    {"SN74LS240N", "1=0 2=1 4=0 > 18=0 16=1; 1=1 > 18=Z; 19=0 11=1 17=0 > 9=0 3=1"},
    {"SN74LS241N", "1=0 2=1 > 18=1; 19=0 11=1 > 9=Z; 19=1 > 9=1"},
    {"SN74LS244N", "1=0 2=1 8=0 > 18=1 12=0; 1=1 > 18=Z 12=Z; 19=0 15=1 > 5=1"},
    {"SN74LS245N", "19=0 1=1 2=1 9=0 > 18=1 11=0 2=Z; 1=0 18=0 11=1 > 2=0 9=1 18=Z; 19=1 > 2=Z 18=Z"},
    {"SN74LS367AN", "1=0 2=1 10=0 > 3=1 9=0; 1=1 > 3=Z; 15=0 14=1 > 13=1"},
    {"SN74LS368AN", "1=0 2=1 > 3=0; 15=0 12=0 > 11=1; 15=1 > 11=Z"},
    {"SN74LS541N", "1=0 19=0 2=1 9=0 > 18=1 11=0; 19=1 > 18=Z"},
    // Decoders and multiplexers.
    {"SN74LS42N", "15=1 14=0 13=0 12=0 > 1=1 2=0 3=1; 15=1 12=1 > 11=0 10=1; 14=1 13=1 > 1=1 11=1 9=1"},
    {"SN74LS138N",
     "6=1 4=0 5=0 1=0 2=0 3=0 > 15=0 14=1 7=1; 1=1 2=1 3=1 > 15=1 7=0; 4=1 > 7=1; 4=0 1=X > 7=X 11=1"},
    {"SN74LS139N", "1=0 2=1 3=0 > 4=1 5=0 6=1 7=1; 1=1 > 5=1; 15=0 14=1 13=1 > 9=0 12=1"},
    {"SN74LS151N",
     "7=0 4=1 3=0 11=0 10=0 9=0 > 5=1 6=0; 11=1 > 5=0 6=1; 12=1 11=1 10=1 9=1 > 5=1; 7=1 > 5=0 6=1"},
    {"SN74LS251N", "7=0 4=0 15=1 11=0 10=0 9=1 > 5=1 6=0; 9=0 > 5=0; 7=1 > 5=Z 6=Z"},
    {"SN74LS153N", "1=0 14=0 2=0 6=1 > 7=1; 14=1 2=1 3=0 > 7=0; 1=1 3=1 > 7=0; 15=0 13=1 > 9=1"},
    {"SN74LS253N", "1=0 14=1 2=0 5=1 > 7=1; 1=1 > 7=Z; 15=0 11=0 > 9=0"},
    {"SN74LS154N", "18=0 19=0 23=0 22=0 21=0 20=0 > 1=0 2=1; 23=1 22=1 21=1 20=1 > 17=0 1=1; 18=1 > 17=1"},
    {"SN74LS157N", "15=0 1=0 2=1 3=0 > 4=1; 1=1 > 4=0; 15=1 > 4=0 7=0; 15=0 1=X 2=1 3=1 > 4=1"},
    {"SN74LS158N", "15=0 1=0 2=1 3=0 > 4=0; 1=1 > 4=1; 15=1 > 4=1"},
    {"SN74LS257BN", "15=0 1=0 14=1 13=0 > 12=1; 1=1 > 12=0; 15=1 > 12=Z"},
    {"SN74LS258BN", "15=0 1=0 14=1 13=0 > 12=0; 1=1 > 12=1; 15=1 > 12=Z"},
    // Flip-flops and latches: an edge takes the data, the asynchronous inputs win.
    {"SN74LS73N", "2=1 14=1 3=0 1=1; 1=0 > 12=1 13=0; 14=0 3=1 1=1; 1=0 > 12=0; 14=1 1=1; 1=0 > 12=1; 1=1; "
                  "1=0 > 12=0; 2=0 > 12=0 13=1"},
    {"SN74LS74AN",
     "1=1 4=1 2=1 3=0; 3=1 > 5=1 6=0; 2=0 3=0 > 5=1; 3=1 > 5=0; 4=0 > 5=1 6=0; 1=0 > 5=1 6=1; 4=1 > 5=0 6=1"},
    {"SN74LS75N", "13=1 2=1 3=0 > 16=1 1=0 15=0 14=1; 13=0 2=0 > 16=1; 4=1 6=1 7=1 > 10=1 9=1 8=0"},
    {"SN74LS107N", "13=1 1=1 4=1 12=1; 12=0 > 3=1 2=0; 12=1; 12=0 > 3=0; 13=0 > 3=0"},
    {"SN74LS109N", "1=1 5=1 2=1 3=1 4=0; 4=1 > 6=1 7=0; 2=0 3=0 4=0; 4=1 > 6=0; 5=0 > 6=1"},
    {"SN74LS112N", "15=1 4=1 3=1 2=0 1=1; 1=0 > 5=1 6=0; 3=0 2=1 1=1; 1=0 > 5=0; 4=0 > 5=1; 14=1 10=1 11=1 "
                   "12=1 13=1; 13=0 > 9=1"},
    {"SN74LS173N", "15=0 1=0 2=0 9=0 10=0 14=1 13=0 7=0; 7=1 > 3=1 4=0; 9=1 14=0 7=0; 7=1 > 3=1; 1=1 > 3=Z; "
                   "1=0 15=1 > 3=0"},
    {"SN74LS174N", "1=1 3=1 4=0 14=1 9=0; 9=1 > 2=1 15=1 5=0; 1=0 > 2=0"},
    {"SN74LS175N", "1=1 4=1 13=0 9=0; 9=1 > 2=1 3=0 15=0 14=1; 1=0 > 2=0 3=1"},
    {"SN74LS259N", "15=1 14=0 1=1 2=0 3=0 13=1 > 5=1 4=0; 14=1 13=0 > 5=1; 1=1 2=1 3=1 14=0 13=1 > 12=1 5=1; "
                   "15=0 14=1 > 5=0 12=0; 14=0 1=1 2=1 3=0 13=1 > 7=1 5=0"},
    {"SN74LS273N", "1=1 3=1 4=0 18=1 11=0; 11=1 > 2=1 19=1 5=0; 1=0 > 2=0"},
    {"SN74LS373N", "1=0 11=1 3=1 > 2=1; 11=0 3=0 > 2=1; 11=1 > 2=0; 1=1 > 2=Z"},
    {"SN74LS374N", "1=0 11=0 3=1 18=1; 11=1 > 2=1 19=1; 3=0 > 2=1; 11=0; 11=1 > 2=0; 1=1 > 2=Z"},
    {"SN74LS377N", "1=0 11=0 3=1; 11=1 > 2=1; 1=1 3=0 11=0; 11=1 > 2=1"},
    {"SN74LS573N", "1=0 11=1 2=1 9=0 > 19=1 12=0; 11=0 2=0 > 19=1; 1=1 > 19=Z"},
    {"SN74LS574N", "1=0 11=0 2=1; 11=1 > 19=1; 2=0 11=0 > 19=1; 11=1 > 19=0; 1=1 > 19=Z"},
    // Counters.
    {"SN74LS90N",
     "2=1 3=1 6=0 7=0 > 12=0 9=0 8=0 11=0; 2=0 14=1; 14=0 > 12=1; 14=1; 14=0 > 12=0; "
     "1=1; 1=0 > 9=1; 1=1; 1=0; 1=1; 1=0; 1=1; 1=0 > 9=0 8=0 11=1; 1=1; 1=0 > 11=0; 6=1 7=1 > 12=1 11=1 9=0"},
    {"SN74LS92N",
     "6=1 7=1; 6=0 1=1; 1=0 > 11=1; 1=1; 1=0 > 11=0 9=1; 1=1; 1=0 > 11=0 9=0 8=1; 1=1; 1=0 > 11=1 8=1; "
     "1=1; 1=0; 1=1; 1=0 > 11=0 9=0 8=0"},
    {"SN74LS93N", "2=1 3=1 > 12=0 11=0; 2=0 14=1; 14=0 > 12=1; 1=1; 1=0 > 9=1; 1=1; 1=0 > 9=0 8=1; 1=1; 1=0; "
                  "1=1; 1=0 > 11=1"},
    {"SN74LS160AN", "1=1 9=1 7=1 10=1 2=0; 2=1 > 14=1 15=0; 9=0 3=1 4=0 5=0 6=1 2=0; 2=1 > 14=1 11=1 15=1; "
                    "9=1 2=0; 2=1 > 14=0 11=0; "
                    "1=0 > 14=0"},
    {"SN74LS161AN", "1=1 9=0 3=1 4=1 5=1 6=1 7=0 10=0 2=0; 2=1 > 15=0; 7=1 10=1 > 15=1; 9=1 2=0; 2=1 > 14=0 "
                    "11=0 15=0; 7=0 2=0; 2=1 > 14=0; "
                    "3=1 9=0 2=0; 1=0 > 14=0 13=0"},
    {"SN74LS162AN", "1=1 9=0 3=1 4=0 5=0 6=1 2=0; 2=1 > 14=1 11=1; 9=1 7=1 10=1 2=0; 2=1 > 14=0 11=0; 1=0 "
                    "9=0 > 14=0; 2=0; 2=1 > 14=0"},
    {"SN74LS163AN",
     "1=1 9=0 3=1 4=1 5=1 6=1 2=0; 2=1 > 14=1 11=1; 7=1 10=1 1=0 > 14=1; 2=0; 2=1 > 14=0 11=0"},
    {"SN74LS191N", "11=0 15=1 1=0 10=0 9=0 > 3=1 2=0; 11=1 4=0 5=0 14=0; 14=1 > 3=0 2=1; 5=1 14=0; 14=1 > "
                   "3=1 2=0; 14=0; 14=1 > 3=0 12=1; 14=0 > 13=0"},
    {"SN74LS193N", "14=1 > 3=0; 14=0 11=1 4=1 5=0; 5=1 > 3=1; 5=0; 5=1 > 3=0 2=1; 4=0; 4=1 > 3=1 2=0; 4=0; "
                   "4=1; 4=0 > 13=0; "
                   "11=0 15=1 1=1 10=1 9=1 > 7=1; 5=0 > 12=0"},
    {"SN74LS390N", "2=1 > 3=0; 2=0 1=1; 1=0 > 3=1; 4=1; 4=0 > 5=1; 2=1 > 3=0 5=0; 14=0 12=1; 12=0; 12=1; "
                   "12=0; 12=1; 12=0; 12=1; 12=0 > 9=1; 12=1; 12=0 > 9=0 11=0"},
    {"SN74LS393N", "2=1 > 3=0; 2=0 1=1; 1=0 > 3=1; 1=1; 1=0 > 3=0 4=1; 2=1 > 4=0; 12=0 13=1; 13=0 > 11=1"},
    // Shift registers.
    {"SN74LS164N", "9=1 1=1 2=1 8=0; 8=1 > 3=1 4=0; 2=0 8=0; 8=1 > 3=0 4=1 5=0; 9=0 > 4=0"},
    {"SN74LS165N", "1=0 11=1 12=0 13=0 14=0 3=0 4=0 5=0 6=1 > 9=1 7=0; 1=1 15=0 10=0 2=0; 2=1 > 9=0; 1=0 6=0 "
                   "5=1 > 9=0; 1=1 2=0; 2=1 > 9=1"},
    {"SN74LS166N", "9=1 6=0 15=0 2=0 3=0 4=0 5=0 10=0 11=0 12=0 14=1 7=0; 7=1 > 13=1; 15=1 1=0 14=0 7=0; 7=1 "
                   "> 13=0; 9=0 > 13=0"},
    {"SN74HC595N", "10=1 13=0 14=1 11=0 12=0; 11=1; 12=1 > 15=1 1=0 9=0; 14=0 11=0; 11=1 12=0; 12=1 > 15=0 "
                   "1=1; 13=1 > 15=Z"},
    // Comparators.
    {"SN74LS85N", "10=1 12=0 13=0 15=0 9=0 11=0 14=0 1=0 2=0 3=1 4=0 > 5=1 6=0 7=0; 9=1 > 5=0 6=1 7=0; 3=0 "
                  "4=1 > 5=1 6=0 7=0; "
                  "4=0 2=1 > 7=1 5=0; 2=0 > 5=1 7=1 6=0; 1=1 > 7=1 5=0"},
    {"SN74LS688N", "1=0 2=1 3=0 > 19=1; 3=1 4=0 5=0 6=0 7=0 8=0 9=0 11=0 12=0 13=0 14=0 15=0 16=0 17=0 18=0 "
                   "> 19=0; 5=1 > 19=1; 1=1 5=0 > 19=1"},
    // The 4000 series.
    {"CD4013BE",
     "4=0 6=0 5=1 3=0; 3=1 > 1=1 2=0; 5=0 3=0; 3=1 > 1=0; 6=1 > 1=1 2=0; 4=1 > 1=1 2=1; 6=0 > 1=0 2=1"},
    {"CD4017BE", "15=1 > 3=1 12=1; 15=0 13=0 14=0; 14=1 > 2=1 3=0; 14=0; 14=1; 14=0; 14=1; 14=0; 14=1 > 10=1 "
                 "12=1; 14=0; 14=1 > 1=1 12=0; "
                 "13=1 14=0; 14=1 > 1=1; 15=1 > 3=1"},
    {"CD4020BE", "11=1 > 9=0; 11=0 10=1; 10=0 > 9=1; 10=1; 10=0; 10=1; 10=0; 10=1; 10=0; 10=1; 10=0; 10=1; "
                 "10=0; 10=1; 10=0; 10=1; 10=0 > 9=0 7=1 5=0"},
    {"CD4024BE", "2=1 > 12=0; 2=0 1=1; 1=0 > 12=1 11=0; 1=1; 1=0 > 12=0 11=1; 2=1 > 11=0"},
    {"CD4040BE", "11=1 > 9=0; 11=0 10=1; 10=0 > 9=1 7=0; 10=1; 10=0 > 9=0 7=1; 10=1; 10=0 > 9=1 7=1 6=0; "
                 "10=1; 10=0 > 6=1"},
    {"CD4060BE", "12=1 11=1 > 10=0 9=1 7=0; 12=0; 11=0 > 10=1; 11=1; 11=0; 11=1; 11=0; 11=1; 11=0; 11=1; "
                 "11=0; 11=1; 11=0; 11=1; 11=0; "
                 "11=1; 11=0; 11=1; 11=0 > 7=1 5=0"},
    // Memories: the image wraps, an EPROM floats when deselected; a RAM keeps what is written.
    {"HM6116LP-3", "18=0 21=1 20=0 8=0 7=0 6=0 5=0 4=0 3=0 2=0 1=0 23=0 22=0 19=0 > 9=X; 20=1 21=0 9=1 10=0 "
                   "11=1 13=0 14=0 15=0 16=0 17=1; "
                   "21=1 9=Z 10=Z 11=Z 13=Z 14=Z 15=Z 16=Z 17=Z; 20=0 > 9=1 10=0 11=1 17=1; 18=1 > 9=Z"},
    {"HM6264LP-15", "20=0 26=1 27=1 22=0 10=0 9=0 8=0 7=0 6=0 5=0 4=0 3=0 25=0 24=0 21=0 23=0 2=0 > 11=X; "
                    "22=1 27=0 11=1 12=1; 27=1 11=Z 12=Z; "
                    "22=0 > 11=1 12=1; 26=0 > 11=Z"},
    {"62256", "20=0 27=1 22=0 10=0 9=0 8=0 7=0 6=0 5=0 4=0 3=0 25=0 24=0 21=0 23=0 2=0 26=0 1=0 > 11=X; 22=1 "
              "27=0 11=0 19=1; 27=1 11=Z 19=Z; "
              "22=0 > 11=0 19=1; 1=1 > 11=X"},
};

TEST(SimulateModels, EveryPartFollowsItsSequence) {
  for (const sequence &s : SEQUENCES) {
    run_steps(s.number, s.steps);
  }
}

// A model without storage is looked up in its table on a board: each entry must be what a part of it
// drives, run on from whatever mix it read before (its statements rerun only where a read changed),
// with floating inputs read as the table's digits say.
TEST(SimulateModels, EveryTableHoldsWhatItsPartDrives) {
  // The index of a table entry is a number in base 3 with one digit for each read pin: 0 low, 1
  // high, 2 unknown. Floating has no digit of its own.
  const signal_level as_digit[] = {LEVEL_LOW, LEVEL_HIGH, LEVEL_UNKNOWN};
  // Counts the models that had a table, so that the check at the end fails if the loop skipped
  // nearly all of them.
  int tabled = 0;
  for (const model &m : library().models) {
    drive_table table = table_of(m);
    if (table.drives.empty()) {
      continue;
    }
    ++tabled;
    // The same table must serve both kinds of part, as a floating input is turned into high or
    // unknown before the lookup.
    for (bool high : {false, true}) {
      // The part and the scratch are made outside the walk on purpose: both carry what the last
      // mix left, and a result wrongly kept from it would show as a mismatch.
      lone_part part = make_lone_part(m, high);
      run_scratch scratch;
      // A walk over the mixes, some far apart, some a digit apart.
      std::uint32_t index = 0;
      for (int step = 0; step < 300; ++step) {
        // The remainder keeps the index inside the table. With two read pins there are 9 entries
        // and the walk begins 1, 3, 3, 7. It takes 300 steps whatever the size, so a large table
        // is sampled and not covered in full.
        index = static_cast<std::uint32_t>((index * 7 + static_cast<std::uint32_t>(step) * 13 + 1) %
                                           table.drives.size());
        std::uint32_t digits = index;
        // The first read pin takes the lowest digit: with two read pins, index 5 gives 5 % 3 = 2,
        // unknown, for the first and 5 / 3 = 1, high, for the second. This order must match the
        // one the table was built with.
        for (std::uint16_t k : m.read_pins) {
          // On odd steps a level that equals the part's reading of a floating pin is replaced by
          // floating itself. The index is left alone, so the part must still drive what the entry
          // says.
          signal_level l = as_digit[digits % 3];
          // A floating input reads as the part reads it: high or unknown.
          part.levels[k] = step % 2 == 1 && l == (high ? LEVEL_HIGH : LEVEL_UNKNOWN) ? LEVEL_FLOAT : l;
          digits /= 3;
        }
        settle_lone_part(part);
        std::uint64_t drives = table_drives(m, table, index, scratch);
        for (std::size_t k = 0; k < m.pins.size(); ++k) {
          // The drives are packed two bits to a pin in the order of m.pins, pin k at bits 2k and
          // 2k + 1, so 64 bits have room for 32 pins. The first mismatch ends the test, since the
          // part is carried on from mix to mix.
          ASSERT_EQ(level_char(static_cast<signal_level>(drives >> (2 * k) & 3U)), level_char(part.driven[k]))
              << m.names[0] << " pin " << m.pins[k] << " mix " << index << (high ? " floating high" : "");
        }
      }
    }
  }
  // Without this the test would pass on an empty library or if no model were given a table.
  EXPECT_GT(tabled, 20);
}

// The EPROMs and EEPROMs read their image: two bytes at addresses 0 and 1, 0x81 and 0x7E; address bits
// beyond the image wrap; without an image the data is unknown.
TEST(SimulateModels, EveryRomReadsItsImage) {
  struct rom {
    const char *number;
    std::vector<int> address; // A0 upwards
    std::vector<int> data;    // D0 upwards
    // Both enables are active low: the test holds them low to read, then raises the output enable
    // to see the data float.
    int chip_enable;
    int output_enable;
  };
  // Eleven address lines, enough for 2048 bytes; the list for 28 pins has thirteen, for 8192.
  // Larger parts append their further lines, lowest first.
  const std::vector<int> dip_24 = {8, 7, 6, 5, 4, 3, 2, 1, 23, 22, 19};
  const std::vector<int> dip_28 = {10, 9, 8, 7, 6, 5, 4, 3, 25, 24, 21, 23, 2};
  const std::vector<int> data_pins_24 = {9, 10, 11, 13, 14, 15, 16, 17};
  const std::vector<int> data_pins_28 = {11, 12, 13, 15, 16, 17, 18, 19};
  // Takes the pins by value, so the shared base list isn't changed by the rows built from it.
  auto with = [](std::vector<int> pins, std::vector<int> more) {
    pins.insert(pins.end(), more.begin(), more.end());
    return pins;
  };
  const std::vector<rom> roms = {
      {"TMS2716JL", dip_24, data_pins_24, 18, 20},
      {"TMS2732AJL", with(dip_24, {21}), data_pins_24, 18, 20},
      {"M2764A", dip_28, data_pins_28, 20, 22},
      {"M27128A", with(dip_28, {26}), data_pins_28, 20, 22},
      {"M27C256B", with(dip_28, {26, 27}), data_pins_28, 20, 22},
      {"AM27C512", with(dip_28, {26, 27, 1}), data_pins_28, 20, 22},
      {"AT28C16", dip_24, data_pins_24, 18, 20},
      {"AT28C64B", dip_28, data_pins_28, 20, 22},
      {"AT28C256", with(dip_28, {26, 1}), data_pins_28, 20, 22},
  };
  for (const rom &r : roms) {
    const model *m = find_model(library(), r.number, "");
    ASSERT_NE(m, nullptr) << r.number;
    // The first pass leaves the part without an image and expects every data pin unknown; the
    // second loads the two bytes.
    for (int with_image = 0; with_image < 2; ++with_image) {
      lone_part part = make_lone_part(*m, false);
      if (with_image == 1) {
        set_rom_image(part, {0x81, 0x7E});
      }
      set_pin(part, std::to_string(r.chip_enable), LEVEL_LOW);
      set_pin(part, std::to_string(r.output_enable), LEVEL_LOW);
      // Only the lowest and highest address lines are high. With eleven lines that is address 1 +
      // 1024 = 1025, which wraps to 1 in an image of two bytes, so the byte read must be 0x7E.
      for (std::size_t k = 0; k < r.address.size(); ++k) {
        // The highest address line set: the image of two bytes wraps.
        set_pin(part, std::to_string(r.address[k]),
                k + 1 == r.address.size() || k == 0 ? LEVEL_HIGH : LEVEL_LOW);
      }
      settle_lone_part(part);
      for (std::size_t k = 0; k < 8; ++k) {
        // 0x7E has D0 and D7 low and the six between high. The other byte, 0x81, is its exact
        // complement, so reading address 0 by mistake would fail on all eight pins.
        char want = with_image == 0 ? 'X' : (0x7E >> k & 1) != 0 ? '1' : '0';
        EXPECT_EQ(level_char(driven_level(part, std::to_string(r.data[k]))), want) << r.number << " D" << k;
      }
      // Deselecting the output must win over the data, so D0 floats in both passes, even where it
      // was unknown a moment before.
      set_pin(part, std::to_string(r.output_enable), LEVEL_HIGH);
      settle_lone_part(part);
      EXPECT_EQ(level_char(driven_level(part, std::to_string(r.data[0]))), 'Z') << r.number;
    }
  }
}

TEST(SimulateModels, EveryListedPartHasAModel) {
  // Bare numbers, checked only for being found; what the models do is left to the other tests. A
  // part added to the library needs its number here to be held to it.
  const char *const parts[] = {
      "7400",  "7402",  "7403",  "7404",  "7405",  "7406",  "7407",  "7408",   "7409",  "7410",  "7411",
      "7412",  "7414",  "7420",  "7421",  "7427",  "7430",  "7432",  "7486",   "74132", "74125", "74126",
      "74240", "74241", "74244", "74245", "74367", "74368", "74541", "7442",   "74138", "74139", "74151",
      "74153", "74154", "74157", "74158", "74251", "74253", "74257", "74258",  "7473",  "7474",  "7475",
      "74107", "74109", "74112", "74173", "74174", "74175", "74259", "74273",  "74373", "74374", "74377",
      "74573", "74574", "7490",  "7492",  "7493",  "74160", "74161", "74162",  "74163", "74191", "74193",
      "74390", "74393", "74164", "74165", "74166", "74595", "7485",  "74688",  "4001",  "4011",  "4013",
      "4017",  "4020",  "4024",  "4040",  "4049",  "4050",  "4060",  "4069",   "4071",  "4081",  "2716",
      "2732",  "2764",  "27128", "27256", "27512", "28C16", "28C64", "28C256", "6116",  "6264",  "62256"};
  for (const char *p : parts) {
    EXPECT_NE(find_model(library(), p, ""), nullptr) << p;
  }
}

TEST(SimulateModels, PartsAreFoundByTheNameRules) {
  struct row {
    const char *text;
    const char *key;
  };
  // Makers' prefixes, family letters and suffixes fall away and 54 counts as 74, leaving digits:
  // "54F00" gives 7400. "74HC4040" keeps its 74 and gives 744040, and a text that names no part
  // number, such as "XO-4MHZ", gives an empty key.
  const row rows[] = {{"SN74LS00N", "7400"}, {"74HC00", "7400"},      {"54F00", "7400"},
                      {"CD4011BE", "4011"},  {"MC14011BCP", "14011"}, {"M27C256B", "27256"},
                      {"AT28C64", "2864"},   {"HM6116LP-3", "6116"},  {"74HC4040", "744040"},
                      {"XO-4MHZ", ""},       {"Z84C00", "8400"}};
  for (const row &r : rows) {
    EXPECT_EQ(model_key(r.text), r.key) << r.text;
  }
  // The maker's number first, then the name.
  EXPECT_EQ(find_model(library(), "SN74LS00N", "74LS04"), find_model(library(), "7400", ""));
  // With no maker's number the name decides. Comparing pointers works because both lookups search
  // the one shared library; that 7404 is there at all is checked by the test above, as two null
  // results would also be equal.
  EXPECT_EQ(find_model(library(), "", "74LS04"), find_model(library(), "7404", ""));
  // The key 8400 has no model and neither has the name, so the answer is null and not the nearest
  // match such as 7400.
  EXPECT_EQ(find_model(library(), "Z84C00", "CPU"), nullptr);
  EXPECT_TRUE(floats_high("SN74LS00N", ""));
  EXPECT_TRUE(floats_high("SN7400N", ""));
  // A 74 in front is not enough to float high: the HCT letters mark a CMOS family, whose floating
  // inputs read as unknown.
  EXPECT_FALSE(floats_high("74HCT00", ""));
  EXPECT_FALSE(floats_high("CD4011BE", ""));
  EXPECT_FALSE(floats_high("62256", ""));
}

// What a models file may get wrong: one line, its number and why.
TEST(SimulateModels, AFaultyModelsFileIsToldByItsLine) {
  struct row {
    const char *text;
    // Lines count from 1. The fault is placed at the statement that is wrong, except for a model
    // without its end, which is placed at the line where the model began.
    long line;
    // Compared as a whole, so a message reworded in the reader must be changed here too.
    const char *message;
  };
  const row rows[] = {
      {"model X\n out #1 = #2 &\nend\n", 2, "an expression ends too soon"},
      {"model X\n out #1 = (#2\nend\n", 2, "a ( without its )"},
      {"model X\n out #1 = q\nend\n", 2, "no state, let, memory or rom named 'q'"},
      {"model X\n state q 65\nend\n", 2, "a width of 1 to 64 is needed, not '65'"},
      {"model X\n wobble\nend\n", 2, "unknown statement 'wobble'"},
      {"model X\n set q = 1\nend\n", 2, "no state named 'q'"},
      {"model X\n state q 1\n set q = 1\nend\n", 3, "'when CONDITION' is needed here"},
      {"model X\n out {#1 #2} = {1 #3}\nend\n", 2, "a bare number in a { } list has no width"},
      {"model X\n out #1 = #2\n", 1, "the model has no end"},
      {"end\n", 1, "an end without its model"},
      {" out #1 = #2\n", 1, "'out' outside a model"},
      {"model X\nmodel Y\nend\n", 2, "a model begins before the one at line 1 ends"},
      {"model X\n out #1 = #2 #3\nend\n", 2, "'#3' after the end of the statement"},
  };
  for (const row &r : rows) {
    // A new library for each row: every text calls its model X or has none, and nothing left by
    // one faulty text may touch the reading of the next.
    model_library lib;
    model_fault fault;
    EXPECT_FALSE(read_model_text(lib, r.text, "x.models", &fault)) << r.text;
    EXPECT_EQ(fault.line, r.line) << r.text;
    EXPECT_EQ(fault.message, r.message) << r.text;
  }
}

} // namespace
