// The owner of an open stream: it closes what it owns once, never a standard stream, and keeps errno;
// an output's close tells a write that failed only there.
#include "reader/fileowner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <utility>

using namespace sigtable::reader;

namespace {

bool is_open(int fd) {
  return fcntl(fd, F_GETFD) >= 0;
}

TEST(FileOwner, ClosesWhatItOwnsOnceAtItsEnd) {
  int fd = -1;
  {
    file_owner first(std::fopen("/dev/null", "r"));
    ASSERT_NE(first.fp, nullptr);
    fd = fileno(first.fp);
    // Moved on, the stream has one owner still: a second close would be caught by the sanitizer.
    file_owner second = std::move(first);
    EXPECT_TRUE(is_open(fd));
  }
  EXPECT_FALSE(is_open(fd));
}

TEST(FileOwner, LeavesTheStandardStreamsOpen) {
  { file_owner in(stdin); }
  { file_owner out(stdout); }
  { file_owner err(stderr); }
  EXPECT_TRUE(is_open(fileno(stdin)));
  EXPECT_TRUE(is_open(fileno(stdout)));
  EXPECT_TRUE(is_open(fileno(stderr)));
}

TEST(FileOwner, KeepsErrnoForTheFailureToBeTold) {
  errno = 0;
  {
    file_owner in(std::fopen("/dev/null", "r"));
    ASSERT_NE(in.fp, nullptr);
    errno = EIO;
  }
  EXPECT_EQ(errno, EIO);
}

TEST(FileOwner, CloseOfAFullOutputFails) {
  file_owner out(std::fopen("/dev/full", "w"));
  ASSERT_NE(out.fp, nullptr);
  ASSERT_GE(std::fputs("held back until the close\n", out.fp), 0);
  errno = 0;
  EXPECT_EQ(close_output(out), EOF);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(out.fp, nullptr);
}

} // namespace
