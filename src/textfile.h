// Files as the program opens them: never so that a file that the program is using is emptied.
#ifndef SIGTABLE_TEXTFILE_H
#define SIGTABLE_TEXTFILE_H

#include <csignal>
#include <cstdio>

enum openfault { OPEN_OK, OPEN_FAILED, OPEN_IS_GUARDED, OPEN_IS_INPUT };

// Opens NAME in MODE ("r" or "w"). A directory is not a file to read. For writing, the file that GUARD
// (when not null) has open is refused before it is emptied (OPEN_IS_GUARDED), and so is a file or pipe
// that standard input reads (OPEN_IS_INPUT); a file that standard output writes is written on after what it
// holds, through standard output's own offset. On OPEN_FAILED errno tells why.
FILE *textopen(const char *name, const char *mode, FILE *guard, openfault *fault);

// Opens NAME for writing as textopen does, but empties a file that standard output writes as any other:
// where nothing else goes to standard output, nothing there is to be kept.
FILE *textcreate(const char *name, FILE *guard, openfault *fault);

// While one lives, a write into a pipe that nobody reads fails with EPIPE, which the writer reports,
// instead of ending the program halfway through the table. (A write past the file-size limit fails with
// EFBIG all the time: the program ignores SIGXFSZ from its start.)
struct writesignals {
  struct sigaction pipe {};

  writesignals();
  ~writesignals();
  writesignals(const writesignals &) = delete;
  writesignals &operator=(const writesignals &) = delete;
};

#endif
