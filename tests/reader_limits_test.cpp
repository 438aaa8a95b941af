// The whole program on long structure files at the limits of the machine: too little memory for the
// records, and a stack of 256 KiB.
#include "fixtures.h"
#include "runbinary.h"
#include "structure/chipfile.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

struct longfile {
  std::string structure;
  std::string table;
};

// CHIPS chips of PINS pins each, with DOS line breaks, and the table that must come of it.
longfile makelongfile(long chips, long pins) {
  longfile f;
  for (long c = 0; c < chips; ++c) {
    std::string num = "U" + std::to_string(c % 1000);
    f.structure += num + "\r\n74HC161\r\nCounter\r\nSynchronous 4-bit counter\r\n";
    f.table +=
        "System chip number:  " + num + "\nChip name:           Counter\n\nPin number          Signature\n";
    for (long p = 0; p < pins; ++p) {
      std::string pnum = std::to_string(10 + p % 90);
      std::string sig = std::to_string(1000 + (c + p) % 9000);
      f.structure.append(pnum).append("\r\nQA\r\nOutput\r\nU12.3 U45.7\r\nO").append(sig).append("\r\n");
      f.table.append(pnum).append("                  ").append(sig).append("\n");
    }
    f.structure += "$";
    f.table += "\n";
  }
  return f;
}

const long MILLION = 1000000;

} // namespace

// Half the address space that the records alone take: the reader must run out of memory and say so. The
// arena's failure hook shows every refusal in turn; only a real limit shows that the kernel's own refusal
// is taken, through the limit the arena reads for itself, and that the message and status still come
// out of the whole program when no memory is left.
TEST(Limits, TooLittleMemoryForTheRecordsIsReported) {
#ifdef SIGTABLE_UNDER_SANITIZER
  GTEST_SKIP() << "the sanitizers reserve far more address space than ulimit -v leaves";
#else
  tempdir tmp;
  const std::string &dir = tmp.path;
  writefile(dir + "/long.txt", makelongfile(1, MILLION).structure);
  long recordskib = static_cast<long>((sizeof(pin) * MILLION + sizeof(chip)) / 1024);
  runresult r =
      runbinary(dir, "long.txt\nytable.txt\n", 60.0, {}, "ulimit -v " + std::to_string(recordskib / 2));
  EXPECT_FALSE(r.timedout);
  EXPECT_EQ(r.out, "Enter filename.\nError: not enough memory to read the structure file.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fileexists(dir + "/table.txt"));
#endif
}

// A small board needs little beyond the program and its libraries: the records take no more than they
// fill, and nothing reserves memory ahead of them.
TEST(Limits, ExampleBoardRunsInSixteenMiBOfAddressSpace) {
#ifdef SIGTABLE_UNDER_SANITIZER
  GTEST_SKIP() << "the sanitizers reserve far more address space than ulimit -v leaves";
#else
  runcase run{{{"board.txt", readfile(SIGTABLE_EXAMPLES "/board.txt")}},
              {},
              "board.txt\nytable.txt\n",
              WHOLERUN,
              "",
              0,
              {{"table.txt", readfile(SIGTABLE_EXAMPLES "/board-table.txt")}}};
  run.shellprefix = "ulimit -v 16384";
  tempdir dir;
  checkrun(dir, run);
#endif
}

struct stackcase {
  const char *name;
  long chips;
  long pins;
};

void PrintTo(const stackcase &c, std::ostream *os) {
  *os << c.name;
}

class SmallStack : public testing::TestWithParam<stackcase> {};

// Reading and writing walk the lists without recursing, so a 256 KiB stack holds any length.
TEST_P(SmallStack, LongFileIsReadAndItsTableWritten) {
  const stackcase &c = GetParam();
  tempdir tmp;
  const std::string &dir = tmp.path;
  longfile f = makelongfile(c.chips, c.pins);
  writefile(dir + "/long.txt", f.structure);
  runresult r = runbinary(dir, "long.txt\nytable.txt\n", 120.0, {}, "ulimit -s 256");
  EXPECT_FALSE(r.timedout);
  EXPECT_EQ(r.out, WHOLERUN);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // Compared here rather than by EXPECT_EQ, which would print tens of MB on a failure.
  std::string table = readfile(dir + "/table.txt");
  EXPECT_EQ(table.size(), f.table.size());
  EXPECT_TRUE(table == f.table) << "the table differs from the one expected";
}

INSTANTIATE_TEST_SUITE_P(Limits, SmallStack,
                         testing::Values(stackcase{"MillionPinsInOneChip", 1, MILLION},
                                         stackcase{"TwoHundredThousandChipsOfFivePins", 200000, 5}),
                         [](const testing::TestParamInfo<stackcase> &p) { return p.param.name; });
