// Chip lists that free themselves at the end of a test: the reader's, which go with their arena, and
// those built by hand with new, which releasestructure does not take.
#ifndef SIGTABLE_TESTS_CHIPLISTS_H
#define SIGTABLE_TESTS_CHIPLISTS_H

#include "reader/chipfile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

struct readdeleter {
  void operator()(chip *p) const { releasestructure(p); }
};
using chiplist = std::unique_ptr<chip, readdeleter>;

// TEXT as the reader takes it from a file, which must read without a fault.
inline chiplist readtext(const std::string &text) {
  FILE *fp = std::tmpfile();
  EXPECT_NE(fp, nullptr);
  std::fwrite(text.data(), 1, text.size(), fp);
  std::rewind(fp);
  readfault fault = READ_OK;
  readnotes notes;
  chip *p = creatstructure(nullptr, fp, &fault, &notes);
  std::fclose(fp);
  EXPECT_EQ(fault, READ_OK);
  return chiplist(p);
}

struct handdeleter {
  void operator()(chip *p) const {
    while (p != nullptr) {
      for (pin *q = p->firstpin; q != nullptr;) {
        delete std::exchange(q, q->nextpin);
      }
      delete std::exchange(p, p->nextchip);
    }
  }
};
using handlist = std::unique_ptr<chip, handdeleter>;

// A field of a list built by hand.
template <std::size_t N> void setfield(std::array<char, N> &field, const std::string &text) {
  ASSERT_LT(text.size(), N) << "test data longer than its field: " << text;
  std::memcpy(field.data(), text.c_str(), text.size() + 1);
}

#endif
