// Structure files for the tests: read by the reader from a text, or built by hand field by field.
#ifndef SIGTABLE_TESTS_CHIPLISTS_H
#define SIGTABLE_TESTS_CHIPLISTS_H

#include "structure/chipfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace sigtable::structure;

using chip_list = structure_file;
using hand_list = structure_file;

// TEXT as the reader takes it from a file, which must read without a fault.
inline structure_file read_text(const std::string &text) {
  FILE *fp = std::tmpfile();
  EXPECT_NE(fp, nullptr);
  std::fwrite(text.data(), 1, text.size(), fp);
  std::rewind(fp);
  read_fault fault = READ_OK;
  read_notes notes;
  structure_file s;
  read_structure(s, fp, &fault, &notes);
  std::fclose(fp);
  EXPECT_EQ(fault, READ_OK);
  return s;
}

// A field of a structure built by hand: TEXT put after the bytes that S holds, up to its first NUL as
// the reader keeps it.
template <std::size_t N> void set_field(structure_file &s, field<N> &f, const std::string &text) {
  ASSERT_LE(text.size(), N) << "test data longer than its field: " << text;
  const std::size_t at = s.bytes.size();
  s.bytes.insert(s.bytes.end(), text.begin(), text.end());
  f = {static_cast<std::uint32_t>(at), static_cast<std::uint8_t>(std::strlen(text.c_str()))};
}

// Closes a structure built by hand: its bytes are all file, and a field may be read a block past them.
inline void close_hand_built_list(structure_file &s) {
  s.size = s.end = s.bytes.size();
  s.bytes.resize(s.bytes.size() + 16, '\0');
}

// The chip of S at index C, and the text of a field of S, as a string.
template <std::size_t N> std::string text_of(const structure_file &s, field<N> f) {
  return std::string(field_text(s, f));
}

#endif
