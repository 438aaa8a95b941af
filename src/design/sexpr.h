// KiCad's s-expressions read as a stream of tokens, each pointing into the text, with the line it stands
// on; what the lists mean is left to the readers of netlists and boards.
#ifndef SIGTABLE_SEXPR_H
#define SIGTABLE_SEXPR_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum tokenkind { TOKEN_OPEN, TOKEN_CLOSE, TOKEN_ATOM, TOKEN_END };

// One token: for an atom its bytes between the quotes, escapes still in, when ESCAPED.
struct sexprtoken {
  tokenkind kind = TOKEN_END;
  std::string_view text;
  long line = 0;
  bool escaped = false;
};

// Where the text stops being an s-expression: its line (0 for none) and what is wrong, in words.
struct sexprfault {
  long line = 0;
  std::string text;
};

// The reader over the whole text. It checks as it goes that the text is one list, balanced, of UTF-8
// text without NUL bytes; after a fault every token is TOKEN_END, and FAILED tells.
struct sexprreader {
  const char *text = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  long line = 1;
  std::vector<long> opens; // the lines of the lists open now
  bool begun = false;      // the first list has been opened
  bool failed = false;
  sexprfault fault;
  bool pending = false; // a token put back
  sexprtoken back;
};

sexprreader openreader(const char *text, std::size_t size);

// The next token; TOKEN_END at the end of the text and after a fault.
sexprtoken nexttoken(sexprreader &r);

// Puts T back: the next nexttoken gives it again.
void putback(sexprreader &r, const sexprtoken &t);

// Reads up to and including the ')' of the list whose '(' was the last one read.
void skiplist(sexprreader &r);

// The next item of the list being read: its head atom for a list (empty where it has none), or the atom
// itself, in *T; false at the list's ')' (read) or at the end. ISLIST tells which.
bool nextitem(sexprreader &r, sexprtoken *t, bool *islist);

// The atom T with its escapes undone.
std::string atomtext(const sexprtoken &t);

// Reads to the end of the text, to find any fault past what was read.
void finishreader(sexprreader &r);

#endif
