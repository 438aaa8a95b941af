// Put before the C library with LD_PRELOAD, the program finds no converter at all, as on a system
// without glibc's code page modules: every open fails the way that glibc's fails for a conversion that
// it does not know.
#include <cerrno>
#include <cstdint>
#include <iconv.h>

iconv_t iconv_open(const char * /*tocode*/, const char * /*fromcode*/) {
  errno = EINVAL;
  return reinterpret_cast<iconv_t>(std::intptr_t{-1}); // NOLINT(performance-no-int-to-ptr): its failure
}
