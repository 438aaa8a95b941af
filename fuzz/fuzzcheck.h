// What every fuzzer does with a broken invariant: says which, under the fuzzer's own name, and
// aborts, so that libFuzzer keeps the input that broke it.
#ifndef SIGTABLE_FUZZCHECK_H
#define SIGTABLE_FUZZCHECK_H

#include <cerrno>
#include <cstdio>
#include <cstdlib>

inline void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::abort();
  }
}

#endif
