// Put before the C library with LD_PRELOAD, the first fclose of the run fails as SIGTABLE_CLOSEFAULT
// says: "signal N" raises signal N before the stream is closed, as a signal that comes mid-write;
// "errno N" closes it and fails with errno N, as a disk that fills at the last write.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

extern "C" int fclose(FILE *fp) {
  static bool done = false;
  using closer = int (*)(FILE *);
  auto real = reinterpret_cast<closer>(dlsym(RTLD_NEXT, "fclose"));
  const char *fault = std::getenv("SIGTABLE_CLOSEFAULT");
  int n = 0;
  if (done || fault == nullptr) {
    return real(fp);
  }
  done = true;
  if (std::sscanf(fault, "signal %d", &n) == 1) {
    std::raise(n);
    return real(fp);
  }
  if (std::sscanf(fault, "errno %d", &n) == 1) {
    real(fp);
    errno = n;
    return EOF;
  }
  return real(fp);
}
