// Reads a structure file whole into its model, line by line as a DOS text stream has them, and notes
// what it mended. What the records are used for is left to the rest of the program.
#include "structure/chipfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <sys/stat.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Readable bytes after the contents and the line break that closes them: a line is scanned in whole
// blocks of this size, never byte by byte.
constexpr std::size_t SLACK = 16;
// What a stream of unknown size is first read into.
constexpr std::size_t FIRST_READ = std::size_t{1} << 16;
// The highest place that a field's 32 bits can name.
constexpr std::size_t MOST_BYTES = UINT32_MAX;

// How the reading of an entry ended.
enum entryend { ENTRY_DONE, ENTRY_CUT, ENTRY_NOMEMORY };

// The reading of the held bytes: [pos, end) not yet taken, buf[end] a line break that is not the file's,
// so that a scan for a line's end needs no bound.
struct chipsource {
  structure *s = nullptr;
  const char *buf = nullptr;
  std::size_t pos = 0;
  std::size_t end = 0;
  long line = 1;
  readnotes *notes = nullptr;
  // The text of lines that do not stand together in the file, to follow the file's bytes; where it
  // will begin there.
  std::vector<char> mended;
  std::size_t mendedat = 0;
  bool full = false; // a mended line would pass what a field can name
  // Where a look ahead last found something other than a blank, so that blanks are looked at once.
  std::size_t nonblank = ~std::size_t{0};
};

// The bytes of a line, as the file holds them up to its line break.
struct linespan {
  std::size_t size; // up to the line break
  bool plain;       // no NUL byte, and no CR but one just before the line break
};

// Counts the bits of X as 0, 1, or 2 for two or more.
inline int fewbits(unsigned x) {
  return (x != 0 ? 1 : 0) + ((x & (x - 1)) != 0 ? 1 : 0);
}

// Finds the end of the line at P in one pass, counting its CR and NUL bytes on the way.
inline linespan scanline(const char *p) {
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i nul = _mm_setzero_si128();
  int odd = 0;
  for (std::size_t k = 0;; k += SLACK) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    auto others =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, nul))));
    if (lfs != 0) {
      odd += fewbits(others & (lfs - 1) & ~lfs);
      const std::size_t size = k + static_cast<std::size_t>(__builtin_ctz(lfs));
      // A CR just before the line break is a DOS line end, no stray byte.
      return {size, odd == 0 || (odd == 1 && p[size - 1] == '\r')};
    }
    odd += fewbits(others);
  }
#else
  const auto *nl = static_cast<const char *>(std::memchr(p, '\n', ~std::size_t{0} >> 1));
  auto size = static_cast<std::size_t>(nl - p);
  std::size_t body = size > 0 && p[size - 1] == '\r' ? size - 1 : size;
  return {size, std::memchr(p, '\r', body) == nullptr && std::memchr(p, '\0', body) == nullptr};
#endif
}

void notecut(chipsource &src, int kept) {
  readnotes &notes = *src.notes;
  if (notes.cut.size() < notes.cutlimit) {
    notes.cut.push_back({src.line, kept});
  }
  ++notes.toolong;
}

// The text kept of a line whose bytes do not stand together: copied after the file's, as a field of
// its own. False when it would pass what a field can name.
template <std::size_t N> bool keepmended(chipsource &src, const char *text, std::size_t len, field<N> *f) {
  const std::size_t at = src.mendedat + src.mended.size();
  if (at + len > MOST_BYTES) {
    src.full = true;
    return false;
  }
  src.mended.insert(src.mended.end(), text, text + len);
  *f = {static_cast<std::uint32_t>(at), static_cast<std::uint8_t>(len)};
  return true;
}

// The DOS text of a line, byte by byte: CR bytes are left out wherever they stand and count toward
// nothing; the characters past ROOM are dropped, and the field ends at its first NUL byte. Gives back
// '\n', or EOF when the file ended first, and whether the line was cut.
template <std::size_t N> int takedosline(field<N> *f, std::size_t room, chipsource &src, bool *cut) {
  char text[256];
  std::size_t kept = 0; // the characters kept, NUL bytes among them
  std::size_t len = 0;  // those before the first NUL
  const std::size_t start = src.pos;
  std::size_t first = start;
  bool together = true;
  bool nul = false;
  int c = EOF;
  while (src.pos < src.end) {
    const std::size_t at = src.pos++;
    const char b = src.buf[at];
    if (b == '\n') {
      c = '\n';
      break;
    }
    if (b == '\r') {
      continue;
    }
    if (kept == room) {
      *cut = true;
      continue;
    }
    ++kept;
    nul = nul || b == '\0';
    if (nul) {
      continue;
    }
    if (len == 0) {
      first = at;
      // A field seen in the file starts where its line does, as the learning writes a signature there.
      together = at == start;
    } else if (at != first + len) {
      together = false;
    }
    text[len++] = b;
  }
  if (together || len == 0) {
    *f = {static_cast<std::uint32_t>(first), static_cast<std::uint8_t>(len)};
  } else if (!keepmended(src, text, len, f)) {
    *f = {static_cast<std::uint32_t>(first), 0};
  }
  return c;
}

// Reads one line into the field F, which keeps ROOM characters of it, dropping the rest of the line.
// KEPT is what the line may hold, for the notice. Gives back '\n', or EOF when the file ended first.
template <std::size_t N> int fget(field<N> *f, std::size_t room, chipsource &src, int kept) {
  const char *p = src.buf + src.pos;
  const linespan line = scanline(p);
  bool cut = false;
  int c = '\n';
  // A plain line that the contents hold to its line break: a view of its bytes.
  if (line.plain && src.pos + line.size < src.end) {
    const std::size_t size = line.size > 0 && p[line.size - 1] == '\r' ? line.size - 1 : line.size;
    cut = size > room;
    *f = {static_cast<std::uint32_t>(src.pos), static_cast<std::uint8_t>(cut ? room : size)};
    src.pos += line.size + 1;
  } else {
    c = takedosline(f, room, src, &cut);
  }
  if (cut) {
    notecut(src, kept);
  }
  if (c == '\n') {
    ++src.line;
  }
  return c;
}

template <std::size_t N> int fget(field<N> *f, chipsource &src) {
  return fget(f, N, src, static_cast<int>(N));
}

// The next byte that is not a CR, still to be taken; EOF when the contents hold none.
inline int peekchar(chipsource &src) {
  for (;;) {
    if (src.pos == src.end) {
      return EOF;
    }
    if (src.buf[src.pos] != '\r') {
      return static_cast<unsigned char>(src.buf[src.pos]);
    }
    ++src.pos;
  }
}

inline int nextchar(chipsource &src) {
  int c = peekchar(src);
  if (c != EOF) {
    ++src.pos;
  }
  return c;
}

bool isblankchar(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True when something other than blanks follows, which then stays to be read with the blanks before it.
// Otherwise the blanks are taken, and their line breaks counted.
bool morethanblanks(chipsource &src) {
  if (src.pos <= src.nonblank && src.nonblank < src.end) {
    return true;
  }
  for (std::size_t at = src.pos; at < src.end; ++at) {
    if (!isblankchar(static_cast<unsigned char>(src.buf[at]))) {
      src.nonblank = at;
      return true;
    }
  }
  for (std::size_t at = src.pos; at < src.end; ++at) {
    src.line += src.buf[at] == '\n' ? 1 : 0;
  }
  src.pos = src.end;
  return false;
}

// The mode character and the signature, which share one line.
int getmodesig(pin *q, chipsource &src) {
  int m = nextchar(src);
  if (m == EOF) {
    return EOF;
  }
  q->pmode = static_cast<std::uint8_t>(m);
  q->psig.at = static_cast<std::uint32_t>(src.pos);
  if (m == '\n') {
    ++src.line;
    return m;
  }
  // The signature's line also holds the mode character, so a cut one kept a character more than the field
  // holds: its notice counts 8 where every other field's counts its capacity less the terminator.
  return fget(&q->psig, PSIG_ROOM, src, static_cast<int>(PSIG_ROOM) + 1);
}

// Empty fields at the place reading has come to.
template <std::size_t N> void emptyfield(const chipsource &src, field<N> *f) {
  *f = {static_cast<std::uint32_t>(src.pos), 0};
}

// Reads the pin list of the last chip up to its END_OF_PINS.
entryend creatpin(chipsource &src) {
  structure &s = *src.s;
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
    s.pins.emplace_back();
    ++s.chips.back().pincount;
    pin *q = &s.pins.back();
    emptyfield(src, &q->pnum);
    emptyfield(src, &q->pname);
    emptyfield(src, &q->pfunc);
    emptyfield(src, &q->pconn);
    emptyfield(src, &q->psig);
    q->pmode = 0;
    if (fget(&q->pnum, src) == EOF || fget(&q->pname, src) == EOF || fget(&q->pfunc, src) == EOF ||
        fget(&q->pconn, src) == EOF || getmodesig(q, src) == EOF) {
      return ENTRY_CUT;
    }
  }
}

// Reads one chip entry, also when the file ends inside it.
entryend creatchip(chipsource &src) {
  structure &s = *src.s;
  s.chips.emplace_back();
  chip *c = &s.chips.back();
  emptyfield(src, &c->cnumsys);
  emptyfield(src, &c->cnummfg);
  emptyfield(src, &c->cname);
  emptyfield(src, &c->cfunc);
  c->firstpin = static_cast<std::uint32_t>(s.pins.size());
  c->pincount = 0;
  if (fget(&c->cnumsys, src) == EOF || fget(&c->cnummfg, src) == EOF || fget(&c->cname, src) == EOF ||
      fget(&c->cfunc, src) == EOF) {
    return ENTRY_CUT;
  }
  return creatpin(src);
}

entryend readentries(chipsource &src) {
  for (;;) {
    int c = peekchar(src);
    if (c == EOF || (isblankchar(c) && !morethanblanks(src))) {
      return ENTRY_DONE;
    }
    entryend end = creatchip(src);
    if (end != ENTRY_DONE) {
      return end;
    }
  }
}

// The byte K places after the next of SRC; EOF past the contents' end.
int byteahead(const chipsource &src, std::size_t k) {
  return src.pos + k < src.end ? static_cast<unsigned char>(src.buf[src.pos + k]) : EOF;
}

// True when SRC begins, past blanks and a byte order mark, as a KiCad file does: '(' and one of KiCad's
// first words, then a blank, a parenthesis or the line's end. A structure file's first system number
// may begin with '(' too, as (U1) does, but is too short to hold such a word. Nothing is taken.
bool startsaskicad(const chipsource &src) {
  static const char *const WORDS[] = {"export",    "kicad_pcb", "kicad_sch",    "kicad_symbol_lib",
                                      "footprint", "module",    "fp_lib_table", "sym_lib_table"};
  std::size_t k = byteahead(src, 0) == 0xEF && byteahead(src, 1) == 0xBB && byteahead(src, 2) == 0xBF ? 3 : 0;
  while (isblankchar(byteahead(src, k))) {
    ++k;
  }
  if (byteahead(src, k++) != '(') {
    return false;
  }
  std::string word;
  for (int c = byteahead(src, k); word.size() < 20 && c != EOF && (std::isalpha(c) != 0 || c == '_');
       c = byteahead(src, ++k)) {
    word += static_cast<char>(c);
  }
  int after = byteahead(src, k);
  return std::any_of(std::begin(WORDS), std::end(WORDS), [&word](const char *w) { return word == w; }) &&
         (after == EOF || isblankchar(after) || after == '(' || after == ')');
}

// True for what may follow the end-of-file mark without being lost text: more marks, NUL bytes, blanks
// and line ends, which DOS programs left as padding.
bool isfiller(unsigned char c) {
  return c == CTRL_Z || c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool anytext(const char *p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!isfiller(static_cast<unsigned char>(p[i]))) {
      return true;
    }
  }
  return false;
}

// Makes room in S for at least N bytes more after its SIZE, and the slack after them.
void roomfor(structure &s, std::size_t n) {
  if (s.bytes.size() - s.size < n + 1 + SLACK) {
    s.bytes.resize(s.size + n + 1 + SLACK);
  }
}

// Reads FP to its end into S's bytes; false after a read error, unless the contents had ended at their
// mark before it.
bool readbytes(structure &s, FILE *fp) {
  struct stat st {};
  const long at = std::ftell(fp);
  std::size_t want = FIRST_READ;
  if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && st.st_size > at) {
    // One byte more than the file holds, so that its end is read without a second round.
    want = static_cast<std::size_t>(st.st_size - at) + 1;
  }
  for (;;) {
    roomfor(s, want);
    const std::size_t got = std::fread(s.bytes.data() + s.size, 1, want, fp);
    s.size += got;
    if (got < want) {
      break;
    }
    want = s.size;
  }
  if (std::ferror(fp) == 0) {
    return true;
  }
  if (std::memchr(s.bytes.data(), CTRL_Z, s.size) != nullptr) {
    std::clearerr(fp);
    return true;
  }
  return false;
}

// The bytes held in S read into its records.
readfault readheld(structure &s, readnotes *notes) {
  if (s.size > MOST_BYTES - 2 * SLACK) {
    return READ_NOMEMORY;
  }
  roomfor(s, 0);
  const auto *mark = static_cast<const char *>(std::memchr(s.bytes.data(), CTRL_Z, s.size));
  s.end = mark != nullptr ? static_cast<std::size_t>(mark - s.bytes.data()) : s.size;
  const bool marktail = mark != nullptr && anytext(mark + 1, s.size - s.end - 1);
  chipsource src;
  src.s = &s;
  src.buf = s.bytes.data();
  src.end = s.end;
  src.notes = notes;
  src.mendedat = s.size + 1 + SLACK;
  // Room for the records, had in full at once: a pin takes some 16 bytes of the file at least in any
  // file worth the name; the pages beyond those filled are never touched.
  s.pins.reserve(s.end / 16 + 1);
  s.chips.reserve(s.end / 256 + 1);
  // The line break after the contents is the reader's, put over the mark while the lines are read.
  s.bytes[s.end] = '\n';
  notes->list = notes->refuselists && startsaskicad(src);
  const entryend end = notes->list ? ENTRY_DONE : readentries(src);
  s.bytes[s.end] = mark != nullptr ? static_cast<char>(CTRL_Z) : '\0';
  if (end == ENTRY_NOMEMORY || src.full) {
    return READ_NOMEMORY;
  }
  if (!src.mended.empty()) {
    s.bytes.resize(src.mendedat + src.mended.size() + SLACK);
    std::memcpy(s.bytes.data() + src.mendedat, src.mended.data(), src.mended.size());
  }
  notes->endsinside = end == ENTRY_CUT;
  notes->markline = marktail ? src.line : 0;
  return READ_OK;
}

bool finishread(structure &s, readfault fault, readfault *out) {
  *out = fault;
  if (fault != READ_OK) {
    const int error = errno;
    s = structure{};
    errno = error;
    return false;
  }
  return true;
}

} // namespace

bool creatstructure(structure &s, FILE *fp, readfault *fault, readnotes *notes) {
  s = structure{};
  readfault got = READ_OK;
  try {
    got = readbytes(s, fp) ? readheld(s, notes) : READ_ERROR;
  } catch (const std::bad_alloc &) {
    got = READ_NOMEMORY;
  }
  return finishread(s, got, fault);
}

bool creatstructurebytes(structure &s, const char *bytes, std::size_t size, readfault *fault,
                         readnotes *notes) {
  s = structure{};
  readfault got = READ_OK;
  try {
    roomfor(s, size);
    std::memcpy(s.bytes.data(), bytes, size);
    s.size = size;
    got = readheld(s, notes);
  } catch (const std::bad_alloc &) {
    got = READ_NOMEMORY;
  }
  return finishread(s, got, fault);
}
