// The whole program on long structure files at the limits of the machine: too little memory for the
// records, and a stack of 256 KiB.
#include "fixtures.h"
#include "runbinary.h"
#include "structure/chipfile.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

using namespace sigtable::structure;

namespace {

struct long_file {
  std::string structure;
  std::string table;
};

// CHIPS chips of PINS pins each, with DOS line breaks, and the table that must come of it.
long_file make_long_file(long chips, long pins) {
  long_file f;
  for (long c = 0; c < chips; ++c) {
    std::string system_number = "U" + std::to_string(c % 1000);
    f.structure += system_number + "\r\n74HC161\r\nCounter\r\nSynchronous 4-bit counter\r\n";
    f.table += "System chip number:  " + system_number +
               "\nChip name:           Counter\n\nPin number          Signature\n";
    for (long p = 0; p < pins; ++p) {
      std::string number = std::to_string(10 + p % 90);
      std::string signature = std::to_string(1000 + (c + p) % 9000);
      f.structure.append(number)
          .append("\r\nQA\r\nOutput\r\nU12.3 U45.7\r\nO")
          .append(signature)
          .append("\r\n");
      f.table.append(number).append("                  ").append(signature).append("\n");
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
  temporary_folder temporary;
  const std::string &dir = temporary.path;
  write_file(dir + "/long.txt", make_long_file(1, MILLION).structure);
  long recordskib = static_cast<long>((sizeof(pin) * MILLION + sizeof(chip)) / 1024);
  run_result r =
      run_binary(dir, "long.txt\nytable.txt\n", 60.0, {}, "ulimit -v " + std::to_string(recordskib / 2));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, "Enter filename.\nError: not enough memory to read the structure file.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(file_exists(dir + "/table.txt"));
#endif
}

// A small board needs little beyond the program and its libraries: the records take no more than they
// fill, and nothing reserves memory ahead of them.
TEST(Limits, ExampleBoardRunsInSixteenMiBOfAddressSpace) {
#ifdef SIGTABLE_UNDER_SANITIZER
  GTEST_SKIP() << "the sanitizers reserve far more address space than ulimit -v leaves";
#else
  run_case run{{{"board.txt", read_file(SIGTABLE_EXAMPLES "/board.txt")}},
               {},
               "board.txt\nytable.txt\n",
               WHOLE_RUN,
               "",
               0,
               {{"table.txt", read_file(SIGTABLE_EXAMPLES "/board-table.txt")}}};
  run.shell_prefix = "ulimit -v 16384";
  temporary_folder dir;
  check_run(dir, run);
#endif
}

struct stack_case {
  const char *name;
  long chips;
  long pins;
};

void PrintTo(const stack_case &c, std::ostream *os) {
  *os << c.name;
}

class SmallStack : public testing::TestWithParam<stack_case> {};

// Reading and writing walk the lists without recursing, so a 256 KiB stack holds any length.
TEST_P(SmallStack, LongFileIsReadAndItsTableWritten) {
  const stack_case &c = GetParam();
  temporary_folder temporary;
  const std::string &dir = temporary.path;
  long_file f = make_long_file(c.chips, c.pins);
  write_file(dir + "/long.txt", f.structure);
  run_result r = run_binary(dir, "long.txt\nytable.txt\n", 120.0, {}, "ulimit -s 256");
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, WHOLE_RUN);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // Compared here rather than by EXPECT_EQ, which would print tens of MB on a failure.
  std::string table = read_file(dir + "/table.txt");
  EXPECT_EQ(table.size(), f.table.size());
  EXPECT_TRUE(table == f.table) << "the table differs from the one expected";
}

INSTANTIATE_TEST_SUITE_P(Limits, SmallStack,
                         testing::Values(stack_case{"MillionPinsInOneChip", 1, MILLION},
                                         stack_case{"TwoHundredThousandChipsOfFivePins", 200000, 5}),
                         [](const testing::TestParamInfo<stack_case> &p) { return p.param.name; });
