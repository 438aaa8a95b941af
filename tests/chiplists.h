// Structure files for the tests: read by the reader from a text, or built by hand field by field.
#ifndef SIGTABLE_TESTS_CHIPLISTS_H
#define SIGTABLE_TESTS_CHIPLISTS_H

#include "reader/fileowner.h"
#include "structure/chipfile.h"
#include "structure/structureowner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

using namespace sigtable::reader;
using namespace sigtable::structure;

using chip_list = structure_file;
using hand_list = structure_file;

// TEXT as the reader takes it from a file, which must read without a fault.
inline structure_file read_text(const std::string &text) {
  structure_owner held;
  held.in = file_owner(std::tmpfile());
  EXPECT_NE(held.in.fp, nullptr);
  std::fwrite(text.data(), 1, text.size(), held.in.fp);
  std::rewind(held.in.fp);
  read_fault fault = READ_OK;
  read_notes notes;
  read_structure(held.root, held.in.fp, &fault, &notes);
  EXPECT_EQ(fault, READ_OK);
  return std::move(held.root);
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
