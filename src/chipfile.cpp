#include "chipfile.h"

#include "textfile.h"

#include <new>
#include <string>

namespace {

// Cut lines reported one by one; the rest are only counted.
constexpr long NOTICES_SHOWN = 10;

// How the reading of an entry ended.
enum entryend { ENTRY_DONE, ENTRY_CUT, ENTRY_NOMEMORY };

struct source {
  FILE *fp;
  // Blanks read ahead at the start of an entry, to tell a blank tail from an entry; handed out first.
  std::string ahead;
  std::size_t aheadpos = 0;
  long line = 1;
  long toolong = 0;
};

inline int nextchar(source &src) {
  if (src.aheadpos < src.ahead.size()) {
    return static_cast<unsigned char>(src.ahead[src.aheadpos++]);
  }
  return textgetc(src.fp);
}

inline int peekchar(source &src) {
  if (src.aheadpos < src.ahead.size()) {
    return static_cast<unsigned char>(src.ahead[src.aheadpos]);
  }
  return textpeekc(src.fp);
}

bool isblankchar(int c) { return c == ' ' || c == '\t' || c == '\n'; }

// True when something other than blanks follows, which then stays to be read.
bool morethanblanks(source &src) {
  src.ahead.clear();
  src.aheadpos = 0;
  int c = 0;
  while ((c = textgetc(src.fp)) != EOF && isblankchar(c)) {
    src.ahead.push_back(static_cast<char>(c));
  }
  if (c == EOF) {
    src.ahead.clear();
    return false;
  }
  ungetc(c, src.fp);
  return true;
}

void notecut(source &src, int kept) {
  if (++src.toolong <= NOTICES_SHOWN) {
    std::printf("Line %ld of the structure file is too long; only its first %d characters were kept.\n",
                src.line, kept);
  }
}

// Reads one line into S (capacity N), keeping what fits and dropping the rest of the line. KEPT is what
// the line may hold, for the notice. Gives back '\n', or EOF when the file ended first.
int fget(char *s, int n, source &src, int kept) {
  int i = 0;
  int c = 0;
  bool cut = false;
  while ((c = nextchar(src)) != EOF && c != '\n') {
    if (i < n - 1) {
      s[i++] = static_cast<char>(c);
    } else {
      cut = true;
    }
  }
  s[i] = '\0';
  if (cut) {
    notecut(src, kept);
  }
  if (c == '\n') {
    ++src.line;
  }
  return c;
}

template <std::size_t N> int fget(std::array<char, N> &field, source &src) {
  return fget(field.data(), static_cast<int>(N), src, static_cast<int>(N) - 1);
}

// The mode character and the signature, which share one line.
int getmodesig(pin *q, source &src) {
  int m = nextchar(src);
  if (m == EOF) {
    return EOF;
  }
  q->pmode = static_cast<std::int16_t>(m);
  if (m == '\n') {
    ++src.line;
    return m;
  }
  return fget(q->psig.data(), static_cast<int>(q->psig.size()), src, static_cast<int>(q->psig.size()));
}

// Reads the pin list of C up to its END_OF_PINS.
entryend creatpin(chip *c, source &src) {
  pin **link = &c->firstpin;
  for (;;) {
    int first = peekchar(src);
    if (first == EOF) {
      return ENTRY_CUT;
    }
    if (first == END_OF_PINS) {
      nextchar(src);
      return ENTRY_DONE;
    }
    pin *q = new (std::nothrow) pin{};
    if (q == nullptr) {
      return ENTRY_NOMEMORY;
    }
    *link = q;
    link = &q->nextpin;
    if (fget(q->pnum, src) == EOF || fget(q->pname, src) == EOF || fget(q->pfunc, src) == EOF ||
        fget(q->pconn, src) == EOF || getmodesig(q, src) == EOF) {
      return ENTRY_CUT;
    }
  }
}

// Reads one chip entry and links it after *LAST, also when the file ends inside it.
entryend creatchip(chip **last, source &src) {
  chip *c = new (std::nothrow) chip{};
  if (c == nullptr) {
    return ENTRY_NOMEMORY;
  }
  *last = c;
  if (fget(c->cnumsys, src) == EOF || fget(c->cnummfg, src) == EOF || fget(c->cname, src) == EOF ||
      fget(c->cfunc, src) == EOF) {
    return ENTRY_CUT;
  }
  return creatpin(c, src);
}

entryend readentries(chip **tail, source &src) {
  for (;;) {
    int c = peekchar(src);
    if (c == EOF || (isblankchar(c) && !morethanblanks(src))) {
      return ENTRY_DONE;
    }
    entryend end = creatchip(tail, src);
    if (end != ENTRY_DONE) {
      return end;
    }
    tail = &(*tail)->nextchip;
  }
}

} // namespace

chip *creatstructure(chip *p, FILE *fp, readfault *fault) {
  *fault = READ_OK;
  chip **tail = &p;
  while (*tail != nullptr) {
    tail = &(*tail)->nextchip;
  }
  source src{fp, {}, 0, 1, 0};
  entryend end = ENTRY_DONE;
  try {
    end = readentries(tail, src);
  } catch (const std::bad_alloc &) {
    end = ENTRY_NOMEMORY;
  }
  if (std::ferror(fp) != 0 || end == ENTRY_NOMEMORY) {
    *fault = end == ENTRY_NOMEMORY ? READ_NOMEMORY : READ_ERROR;
    releasestructure(p);
    return nullptr;
  }
  if (end == ENTRY_CUT) {
    std::puts("The structure file ends inside an entry; the last chip was kept as far as it was read.");
  }
  if (src.toolong > NOTICES_SHOWN) {
    std::printf("%ld more lines of the structure file were too long.\n", src.toolong - NOTICES_SHOWN);
  }
  return p;
}

void releasestructure(chip *p) {
  while (p != nullptr) {
    pin *q = p->firstpin;
    while (q != nullptr) {
      pin *nextq = q->nextpin;
      delete q;
      q = nextq;
    }
    chip *nextp = p->nextchip;
    delete p;
    p = nextp;
  }
}
