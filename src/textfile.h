// Text files as DOS wrote them: CR bytes dropped on reading, Ctrl-Z ending the contents.
#ifndef SIGTABLE_TEXTFILE_H
#define SIGTABLE_TEXTFILE_H

#include <cstdio>

constexpr int CTRL_Z = 0x1A;

// The next character of a text stream, or EOF at the end, at a Ctrl-Z or on an error.
inline int textgetc(FILE *fp) {
  int c;
  do {
    c = getc_unlocked(fp);
  } while (c == '\r');
  if (c == CTRL_Z) {
    // Left in the stream, so every later read ends there too.
    ungetc(c, fp);
    return EOF;
  }
  return c;
}

// The next character without taking it.
inline int textpeekc(FILE *fp) {
  int c = textgetc(fp);
  if (c != EOF) {
    ungetc(c, fp);
  }
  return c;
}

enum openfault { OPEN_OK, OPEN_FAILED, OPEN_IS_GUARDED };

// Opens NAME in MODE ("r" or "w"). A directory is not a file to read. For writing, the file that GUARD
// (when not null) has open is refused before it is emptied, and *FAULT is then OPEN_IS_GUARDED.
FILE *textopen(const char *name, const char *mode, FILE *guard, openfault *fault);

#endif
