// KiCad's s-expressions read as a stream of tokens, each pointing into the text, with the line it stands
// on; what the lists mean is left to the readers of netlists and boards.
#ifndef SIGTABLE_SEXPR_H
#define SIGTABLE_SEXPR_H

#include <array>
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
  const char *kind = "a netlist or a board"; // what a text that is none is not, for the faults
};

sexprreader openreader(const char *text, std::size_t size);

// The next token, whatever stands next: the whole of what nexttoken does.
sexprtoken readtoken(sexprreader &r);

// What each byte may do between and within atoms, looked up once per byte.
constexpr unsigned char BYTE_PLAIN = 0;  // part of an atom
constexpr unsigned char BYTE_BLANK = 1;  // between items
constexpr unsigned char BYTE_LINE = 2;   // between items, and ends a line
constexpr unsigned char BYTE_OPEN = 3;   // opens a list
constexpr unsigned char BYTE_CLOSE = 4;  // closes one
constexpr unsigned char BYTE_QUOTE = 5;  // opens a quoted atom
constexpr unsigned char BYTE_NUL = 6;    // never in a text file
constexpr unsigned char BYTE_HIGH = 7;   // begins or continues a UTF-8 sequence
constexpr unsigned char BYTE_ESCAPE = 8; // within quotes, takes the next byte with it

constexpr std::array<unsigned char, 256> makeclasses() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    unsigned char k = BYTE_PLAIN;
    k = c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' ? BYTE_BLANK : k;
    k = c == '\n' ? BYTE_LINE : k;
    k = c == '(' ? BYTE_OPEN : k;
    k = c == ')' ? BYTE_CLOSE : k;
    k = c == '"' ? BYTE_QUOTE : k;
    k = c == '\0' ? BYTE_NUL : k;
    k = c >= 0x80 ? BYTE_HIGH : k;
    k = c == '\\' ? BYTE_ESCAPE : k;
    classes[static_cast<std::size_t>(c)] = k;
  }
  return classes;
}

inline constexpr std::array<unsigned char, 256> BYTE_CLASSES = makeclasses();

// The bytes that end the plain run of a quoted atom, and of an unquoted one: most bytes of either are
// passed over by one look each.
constexpr std::array<bool, 256> makestops(bool quoted) {
  std::array<bool, 256> stops{};
  for (std::size_t c = 0; c < 256; ++c) {
    unsigned char k = BYTE_CLASSES[c];
    stops[c] = quoted
                   ? k == BYTE_QUOTE || k == BYTE_ESCAPE || k == BYTE_LINE || k == BYTE_NUL || k == BYTE_HIGH
                   : k != BYTE_PLAIN && k != BYTE_QUOTE && k != BYTE_ESCAPE;
  }
  return stops;
}

inline constexpr std::array<bool, 256> QUOTED_STOPS = makestops(true);
inline constexpr std::array<bool, 256> PLAIN_STOPS = makestops(false);

inline bool isstop(const std::array<bool, 256> &stops, char c) {
  return stops[static_cast<unsigned char>(c)];
}

// The next token; TOKEN_END at the end of the text and after a fault. Inside the first list, the
// tokens that most of a design is made of are read here, where the readers inline them: a parenthesis,
// or an atom of ASCII without escapes after spaces and line breaks. The rest is left to readtoken.
inline sexprtoken nexttoken(sexprreader &r) {
  if (r.pending || r.failed || r.opens.empty()) {
    return readtoken(r);
  }
  const char *text = r.text;
  const std::size_t size = r.size;
  std::size_t i = r.pos;
  long line = r.line;
  while (i < size && (text[i] == ' ' || text[i] == '\n')) {
    line += text[i] == '\n' ? 1 : 0;
    ++i;
  }
  r.pos = i;
  r.line = line;
  if (i == size) {
    return readtoken(r);
  }
  const char c = text[i];
  if (c == '(') {
    r.pos = i + 1;
    r.opens.push_back(line);
    return sexprtoken{TOKEN_OPEN, std::string_view(), line, false};
  }
  if (c == ')' && r.opens.size() > 1) {
    r.pos = i + 1;
    r.opens.pop_back();
    return sexprtoken{TOKEN_CLOSE, std::string_view(), line, false};
  }
  std::size_t j = i + 1;
  if (c == '"') {
    while (j < size && !isstop(QUOTED_STOPS, text[j])) {
      ++j;
    }
    if (j < size && text[j] == '"') {
      r.pos = j + 1;
      return sexprtoken{TOKEN_ATOM, std::string_view(text + i + 1, j - i - 1), line, false};
    }
  } else if (!isstop(PLAIN_STOPS, c)) {
    while (j < size && !isstop(PLAIN_STOPS, text[j])) {
      ++j;
    }
    if (j == size || BYTE_CLASSES[static_cast<unsigned char>(text[j])] != BYTE_HIGH) {
      if (j == size || text[j] != '\0') {
        r.pos = j;
        return sexprtoken{TOKEN_ATOM, std::string_view(text + i, j - i), line, false};
      }
    }
  }
  return readtoken(r);
}

// Puts T back: the next nexttoken gives it again.
void putback(sexprreader &r, const sexprtoken &t);

// Reads up to and including the ')' of the list whose '(' was the last one read.
void skiplist(sexprreader &r);

// The next item of the list being read: its head atom for a list (empty where it has none), or the atom
// itself, in *T; false at the list's ')' (read) or at the end. ISLIST tells which.
inline bool nextitem(sexprreader &r, sexprtoken *t, bool *islist) {
  *t = nexttoken(r);
  *islist = t->kind == TOKEN_OPEN;
  if (t->kind == TOKEN_ATOM) {
    return true;
  }
  if (t->kind != TOKEN_OPEN) {
    return false;
  }
  sexprtoken head = nexttoken(r);
  if (head.kind == TOKEN_ATOM) {
    *t = head;
  } else {
    // A list that begins with a list, or an empty one: no head, and what was read is read again.
    t->text = std::string_view();
    if (head.kind != TOKEN_END) {
      putback(r, head);
    }
  }
  return true;
}

// The atom T with its escapes undone.
std::string atomtext(const sexprtoken &t);

// Reads to the end of the text, to find any fault past what was read.
void finishreader(sexprreader &r);

#endif
