// Structure files for the tests: read by the reader from a text, or built by hand field by field.
#ifndef SIGTABLE_TESTS_CHIPLISTS_H
#define SIGTABLE_TESTS_CHIPLISTS_H

#include "structure/chipfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using chiplist = structure;
using handlist = structure;

// TEXT as the reader takes it from a file, which must read without a fault.
inline structure readtext(const std::string &text) {
  FILE *fp = std::tmpfile();
  EXPECT_NE(fp, nullptr);
  std::fwrite(text.data(), 1, text.size(), fp);
  std::rewind(fp);
  readfault fault = READ_OK;
  readnotes notes;
  structure s;
  creatstructure(s, fp, &fault, &notes);
  std::fclose(fp);
  EXPECT_EQ(fault, READ_OK);
  return s;
}

// A field of a structure built by hand: TEXT put after the bytes that S holds, up to its first NUL as
// the reader keeps it.
template <std::size_t N> void setfield(structure &s, field<N> &f, const std::string &text) {
  ASSERT_LE(text.size(), N) << "test data longer than its field: " << text;
  const std::size_t at = s.bytes.size();
  s.bytes.insert(s.bytes.end(), text.begin(), text.end());
  f = {static_cast<std::uint32_t>(at), static_cast<std::uint8_t>(std::strlen(text.c_str()))};
}

// Closes a structure built by hand: its bytes are all file, and a field may be read a block past them.
inline void closehandlist(structure &s) {
  s.size = s.end = s.bytes.size();
  s.bytes.resize(s.bytes.size() + 16, '\0');
}

// The chip of S at index C, and the text of a field of S, as a string.
template <std::size_t N> std::string textof(const structure &s, field<N> f) {
  return std::string(fieldtext(s, f));
}

#endif
