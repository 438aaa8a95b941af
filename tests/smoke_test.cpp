/*
 * Checks one run's output and status; failed EXPECTs still reach the cleanup.
 */
#include "runbinary.h"
#include <gtest/gtest.h>
TEST(Smoke, Runs) {
  std::string dir = maketempdir();
  runresult r = runbinary(dir, "");
  EXPECT_EQ(r.out, "Enter filename.\n");
  EXPECT_EQ(r.status, 0);
  removetree(dir);
}
