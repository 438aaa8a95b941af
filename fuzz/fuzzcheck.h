// What the fuzzers share: what each does with a broken invariant (says which, under the fuzzer's own
// name, and aborts, so that libFuzzer keeps the input that broke it), and the count of a text's lines.
#ifndef SIGTABLE_FUZZCHECK_H
#define SIGTABLE_FUZZCHECK_H

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

inline void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::abort();
  }
}

// How many lines TEXT has, a last one without its line end counted: the highest line a message may name.
inline long lines_of(const std::string &text) {
  return 1 + static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

#endif
