// The one owner of an open stream: it closes the stream when it ends, unless it is a standard stream,
// which the program keeps open to its end. What is read or written through it is checked by its user.
#ifndef SIGTABLE_FILEOWNER_H
#define SIGTABLE_FILEOWNER_H

#include <cstdio>

namespace sigtable::reader {

// True when FP is standard input, output or error.
bool is_standard_stream(const FILE *fp);

// FP, when not null, is closed as its owner ends, unless it is a standard stream; errno is left as it
// was, for that close has nothing to tell. An output, whose last write may fail only at its close, is
// closed with close_output instead, which tells.
struct file_owner {
  FILE *fp = nullptr;

  file_owner() = default;
  explicit file_owner(FILE *stream) noexcept : fp(stream) {}
  file_owner(file_owner &&other) noexcept;
  file_owner &operator=(file_owner &&other) noexcept;
  file_owner(const file_owner &) = delete;
  file_owner &operator=(const file_owner &) = delete;
  ~file_owner();
};

// Closes the stream that OUT owns now, a standard stream too, and leaves OUT owning none: 0, or EOF
// with errno when the close failed, which for an output means that what it held back was lost.
int close_output(file_owner &out);

} // namespace sigtable::reader

#endif
