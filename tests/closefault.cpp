// Put before the C library with LD_PRELOAD, the first fclose of the run fails as SIGTABLE_CLOSEFAULT
// says: "signal N" raises signal N before the stream is closed, as a signal that comes mid-write;
// "errno N" closes it and fails with errno N, as a disk that fills at the last write.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {
// Whether TEXT is WORD and a number, which goes to N.
bool number_after(const char *text, const char *word, int &n) {
  std::size_t length = std::strlen(word);
  if (std::strncmp(text, word, length) != 0) {
    return false;
  }
  char *end = nullptr;
  long value = std::strtol(text + length, &end, 10);
  if (end == text + length || *end != '\0' || value < 1 || value > INT_MAX) {
    return false;
  }
  n = static_cast<int>(value);
  return true;
}
} // namespace

extern "C" int fclose(FILE *fp) {
  static bool done = false;
  using closer = int (*)(FILE *);
  auto real = reinterpret_cast<closer>(dlsym(RTLD_NEXT, "fclose"));
  const char *fault = std::getenv("SIGTABLE_CLOSEFAULT");
  if (done || fault == nullptr) {
    return real(fp);
  }
  done = true;
  int n = 0;
  if (number_after(fault, "signal ", n)) {
    std::raise(n);
    return real(fp);
  }
  if (number_after(fault, "errno ", n)) {
    real(fp);
    errno = n;
    return EOF;
  }
  return real(fp);
}
