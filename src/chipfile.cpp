#include "chipfile.h"

#include "arena.h"
#include "textfile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace {

constexpr std::size_t CHUNK = std::size_t{1} << 16;
constexpr std::size_t NOWHERE = ~std::size_t{0};

// How the reading of an entry ended.
enum entryend { ENTRY_DONE, ENTRY_CUT, ENTRY_NOMEMORY };

// The structure file through a buffer of our own: a call into stdio per character cost more than all
// the rest of the reading. Each chunk is made DOS text as it comes in, so that the loops below see no
// CR byte and nothing after a Ctrl-Z.
struct source {
  FILE *fp = nullptr;
  // Bytes [pos, len) are read and not yet taken.
  std::vector<char> buf;
  std::size_t pos = 0;
  std::size_t len = 0;
  // The end of the contents, or a read error, was met: no more bytes come.
  bool ended = false;
  // Where a look ahead last found something other than a blank, so that blanks are looked at once.
  std::size_t nonblank = NOWHERE;
  long line = 1;
  readnotes *notes = nullptr;
  // Where the records of the list live; made with its first chip.
  arena *records = nullptr;
};

// Reads more bytes after those not yet taken, which stay; false when none came.
bool refill(source &src) {
  if (src.pos > 0) {
    src.nonblank = src.nonblank >= src.pos && src.nonblank < src.len ? src.nonblank - src.pos : NOWHERE;
    std::memmove(src.buf.data(), src.buf.data() + src.pos, src.len - src.pos);
    src.len -= src.pos;
    src.pos = 0;
  }
  // Grows only while blanks are looked ahead at.
  if (src.buf.size() - src.len < CHUNK) {
    src.buf.resize(src.len + CHUNK);
  }
  while (!src.ended) {
    char *from = src.buf.data() + src.len;
    std::size_t got = std::fread(from, 1, src.buf.size() - src.len, src.fp);
    if (auto *z = static_cast<char *>(std::memchr(from, CTRL_Z, got))) {
      got = static_cast<std::size_t>(z - from);
      src.ended = true;
    } else if (got == 0) {
      src.ended = true;
    }
    // A chunk of LF text has no CR to drop.
    std::size_t kept = got;
    if (auto *cr = static_cast<char *>(std::memchr(from, '\r', got))) {
      kept = static_cast<std::size_t>(cr - from);
      for (std::size_t i = kept; i < got; ++i) {
        from[kept] = from[i];
        kept += from[i] != '\r' ? 1 : 0;
      }
    }
    src.len += kept;
    if (kept > 0) {
      return true;
    }
  }
  return false;
}

inline int nextchar(source &src) {
  if (src.pos == src.len && !refill(src)) {
    return EOF;
  }
  return static_cast<unsigned char>(src.buf[src.pos++]);
}

inline int peekchar(source &src) {
  if (src.pos == src.len && !refill(src)) {
    return EOF;
  }
  return static_cast<unsigned char>(src.buf[src.pos]);
}

bool isblankchar(int c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// True when something other than blanks follows, which then stays to be read with the blanks before it.
// Otherwise the blanks are taken.
bool morethanblanks(source &src) {
  if (src.pos <= src.nonblank && src.nonblank < src.len) {
    return true;
  }
  for (std::size_t k = 0;; ++k) {
    if (src.pos + k == src.len && !refill(src)) {
      src.pos = src.len;
      return false;
    }
    if (!isblankchar(static_cast<unsigned char>(src.buf[src.pos + k]))) {
      src.nonblank = src.pos + k;
      return true;
    }
  }
}

// The blocks of the list go without a walk over its records, and with no destructor run.
static_assert(std::is_trivially_destructible<chip>::value, "chips are released with their arena");
static_assert(std::is_trivially_destructible<pin>::value, "pins are released with their arena");

// Room for one record in the arena of the list, which the list's first chip begins; null when there is
// no more memory.
void *newrecord(source &src, std::size_t size) {
  if (src.records == nullptr) {
    src.records = creatarena();
  }
  return src.records != nullptr ? takerecord(src.records, size) : nullptr;
}

void notecut(source &src, int kept) {
  readnotes &notes = *src.notes;
  if (notes.cut.size() < notes.cutlimit) {
    notes.cut.push_back({src.line, kept});
  }
  ++notes.toolong;
}

// Reads one line into S (capacity N), keeping what fits and dropping the rest of the line. KEPT is what
// the line may hold, for the notice. Gives back '\n', or EOF when the file ended first.
int fget(char *s, int n, source &src, int kept) {
  std::size_t i = 0;
  const std::size_t room = static_cast<std::size_t>(n - 1);
  bool cut = false;
  int c = EOF;
  while (src.pos < src.len || refill(src)) {
    const char *p = src.buf.data() + src.pos;
    std::size_t avail = src.len - src.pos;
    const auto *nl = static_cast<const char *>(std::memchr(p, '\n', avail));
    std::size_t span = nl != nullptr ? static_cast<std::size_t>(nl - p) : avail;
    std::size_t take = span < room - i ? span : room - i;
    std::memcpy(s + i, p, take);
    i += take;
    cut = cut || take < span;
    src.pos += span;
    if (nl != nullptr) {
      ++src.pos;
      c = '\n';
      break;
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
    // Blanks up to the end are no pin: the file lost its END_OF_PINS, not gained a pin.
    int first = peekchar(src);
    if (first == EOF || (isblankchar(first) && !morethanblanks(src))) {
      return ENTRY_CUT;
    }
    if (first == END_OF_PINS) {
      nextchar(src);
      return ENTRY_DONE;
    }
    // Not zero-filled: that doubled the memory traffic. Each field is terminated when it is read, and
    // those that a cut entry never reaches stay empty.
    void *room = newrecord(src, sizeof(pin));
    if (room == nullptr) {
      return ENTRY_NOMEMORY;
    }
    pin *q = new (room) pin;
    q->pnum[0] = q->pname[0] = q->pfunc[0] = q->pconn[0] = q->psig[0] = '\0';
    q->pmode = 0;
    q->nextpin = nullptr;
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
  void *room = newrecord(src, sizeof(chip));
  if (room == nullptr) {
    return ENTRY_NOMEMORY;
  }
  chip *c = new (room) chip;
  c->cnumsys[0] = c->cnummfg[0] = c->cname[0] = c->cfunc[0] = '\0';
  c->nextchip = nullptr;
  c->firstpin = nullptr;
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

chip *creatstructure(chip *p, FILE *fp, readfault *fault, readnotes *notes) {
  *fault = READ_OK;
  chip **tail = &p;
  while (*tail != nullptr) {
    tail = &(*tail)->nextchip;
  }
  source src{};
  src.fp = fp;
  src.notes = notes;
  src.records = p != nullptr ? findarena(p) : nullptr;
  entryend end = ENTRY_DONE;
  try {
    end = readentries(tail, src);
  } catch (const std::bad_alloc &) {
    end = ENTRY_NOMEMORY;
  }
  if (std::ferror(fp) != 0 || end == ENTRY_NOMEMORY) {
    int error = errno;
    *fault = end == ENTRY_NOMEMORY ? READ_NOMEMORY : READ_ERROR;
    releasearena(src.records);
    errno = error;
    return nullptr;
  }
  notes->endsinside = end == ENTRY_CUT;
  return p;
}

void releasestructure(chip *p) {
  if (p != nullptr) {
    releasearena(findarena(p));
  }
}
