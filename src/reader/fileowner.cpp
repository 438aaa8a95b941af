// The owner of an open stream, and the checked close of an output.
#include "reader/fileowner.h"

#include <cerrno>
#include <cstdio>
#include <utility>

namespace sigtable::reader {

namespace {

// Closes FP unless it is null or a standard stream, errno kept.
void close_quietly(FILE *fp) {
  if (fp == nullptr || is_standard_stream(fp)) {
    return;
  }
  int error = errno;
  std::fclose(fp);
  errno = error;
}

} // namespace

bool is_standard_stream(const FILE *fp) {
  return fp == stdin || fp == stdout || fp == stderr;
}

file_owner::file_owner(file_owner &&other) noexcept : fp(std::exchange(other.fp, nullptr)) {}

file_owner &file_owner::operator=(file_owner &&other) noexcept {
  if (this != &other) {
    close_quietly(fp);
    fp = std::exchange(other.fp, nullptr);
  }
  return *this;
}

file_owner::~file_owner() {
  close_quietly(fp);
}

int close_output(file_owner &out) {
  if (out.fp == nullptr) {
    errno = EBADF;
    return EOF;
  }
  return std::fclose(std::exchange(out.fp, nullptr));
}

} // namespace sigtable::reader
