// Reads a structure file into the chip list, line by line as a DOS text stream has them, and notes what
// it mended. How its bytes come into the buffer is left to chipsource; what the records are used for,
// to the rest of the program.
#include "reader/chipfile.h"

#include "reader/arena.h"
#include "reader/chipsource.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <sys/stat.h>
#include <type_traits>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// How the reading of an entry ended.
enum entryend { ENTRY_DONE, ENTRY_CUT, ENTRY_NOMEMORY };

// The bytes of a line, as the file holds them up to its line break.
struct linespan {
  std::size_t size; // up to the line break, or up to the end of the buffer when it holds none
  int crs;          // the CR bytes among them: 0, 1, or 2 for two or more
};

// Finds the end of the line at P in one pass, counting its CR bytes on the way.
inline linespan scanline(const char *p, const char *end) {
#ifdef __SSE2__
  static_cast<void>(end);
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  int crs = 0;
  for (std::size_t k = 0;; k += SOURCE_SLACK) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    auto crbits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
    if (lfs != 0) {
      crbits &= ~lfs & (lfs - 1);
    }
    crs += (crbits != 0 ? 1 : 0) + ((crbits & (crbits - 1)) != 0 ? 1 : 0);
    if (lfs != 0) {
      return {k + static_cast<std::size_t>(__builtin_ctz(lfs)), crs > 2 ? 2 : crs};
    }
  }
#else
  const auto *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p) + 1));
  int crs = 0;
  for (const char *at = p; at < nl && crs < 2; ++at) {
    crs += *at == '\r' ? 1 : 0;
  }
  return {static_cast<std::size_t>(nl - p), crs};
#endif
}

// Copies N bytes from P to the field S of capacity CAP; N is below CAP. Short copies go as one block
// of fixed size, which the scan's SOURCE_SLACK makes readable.
template <std::size_t CAP> inline void copyfield(char *s, const char *p, std::size_t n) {
  constexpr std::size_t block = CAP > SOURCE_SLACK ? SOURCE_SLACK : CAP > 8 ? 8 : 4;
  static_assert(block <= SOURCE_SLACK && block <= CAP, "a block stays inside the field and the slack");
  if (n <= block) {
    std::memcpy(s, p, block);
  } else {
    std::memcpy(s, p, n);
  }
  s[n] = '\0';
}

void notecut(chipsource &src, int kept) {
  readnotes &notes = *src.notes;
  if (notes.cut.size() < notes.cutlimit) {
    notes.cut.push_back({src.line, kept});
  }
  ++notes.toolong;
}

// The DOS text of a line, read byte by byte across refills: CR bytes are left out wherever they stand
// and count toward nothing. S has room for ROOM characters and a terminator; the characters past ROOM
// are dropped. Gives back '\n', or EOF when the file ended first, and whether the line was cut.
int takedosline(char *s, std::size_t room, chipsource &src, bool *cut) {
  std::size_t i = 0;
  int c = EOF;
  while (src.pos < src.len || refill(src)) {
    const char b = src.buf[src.pos++];
    if (b == '\n') {
      c = '\n';
      break;
    }
    if (b == '\r') {
      continue;
    }
    if (i < room) {
      s[i++] = b;
    } else {
      *cut = true;
    }
  }
  s[i] = '\0';
  return c;
}

// Reads one line into the field S of capacity CAP, keeping what fits and dropping the rest of the line.
// KEPT is what the line may hold, for the notice. Gives back '\n', or EOF when the file ended first.
template <std::size_t CAP> int fget(char *s, chipsource &src, int kept) {
  constexpr std::size_t room = CAP - 1;
  const char *p = src.buf.data() + src.pos;
  const linespan line = scanline(p, src.buf.data() + src.len);
  bool cut = false;
  int c = '\n';
  // A line of LF text, or of CR LF text, that the buffer holds to its end: one copy.
  if (src.pos + line.size < src.len &&
      (line.crs == 0 || (line.crs == 1 && line.size > 0 && p[line.size - 1] == '\r'))) {
    const std::size_t size = line.size - static_cast<std::size_t>(line.crs);
    cut = size > room;
    copyfield<CAP>(s, p, cut ? room : size);
    src.pos += line.size + 1;
  } else {
    c = takedosline(s, room, src, &cut);
  }
  if (cut) {
    notecut(src, kept);
  }
  if (c == '\n') {
    ++src.line;
  }
  return c;
}

template <std::size_t N> int fget(std::array<char, N> &field, chipsource &src) {
  return fget<N>(field.data(), src, static_cast<int>(N) - 1);
}

// The next byte that is not a CR, still to be taken; EOF when the file holds none.
inline int peekchar(chipsource &src) {
  for (;;) {
    if (src.pos == src.len && !refill(src)) {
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
  if (src.pos <= src.nonblank && src.nonblank < src.len) {
    return true;
  }
  for (std::size_t k = 0;; ++k) {
    if (src.pos + k == src.len && !refill(src)) {
      for (std::size_t i = src.pos; i < src.len; ++i) {
        src.line += src.buf[i] == '\n' ? 1 : 0;
      }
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
void *newrecord(chipsource &src, std::size_t size) {
  if (src.records == nullptr) {
    src.records = creatarena();
  }
  src.recordbytes += size;
  return src.records != nullptr ? takerecord(src.records, size) : nullptr;
}

// The mode character and the signature, which share one line.
int getmodesig(pin *q, chipsource &src) {
  int m = nextchar(src);
  if (m == EOF) {
    return EOF;
  }
  q->pmode = static_cast<std::int16_t>(m);
  if (m == '\n') {
    ++src.line;
    return m;
  }
  if (src.modes != nullptr) {
    src.modes->back() = src.bufstart + src.pos;
  }
  // The signature's line also holds the mode character, so a cut one kept a character more than the field
  // holds: its notice counts 8 where every other field's counts its capacity less the terminator.
  constexpr std::size_t sigcap = std::tuple_size<decltype(q->psig)>::value;
  return fget<sigcap>(q->psig.data(), src, static_cast<int>(sigcap));
}

// Reads the pin list of C up to its END_OF_PINS.
entryend creatpin(chip *c, chipsource &src) {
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
    // Not zero-filled, which would write every page of the records once more: each field is terminated
    // when it is read, and those that a cut entry never reaches stay empty.
    void *room = newrecord(src, sizeof(pin));
    if (room == nullptr) {
      return ENTRY_NOMEMORY;
    }
    pin *q = new (room) pin;
    q->pnum[0] = q->pname[0] = q->pfunc[0] = q->pconn[0] = q->psig[0] = '\0';
    q->pmode = 0;
    q->nextpin = nullptr;
    if (src.modes != nullptr) {
      src.modes->push_back(NO_MODE_BYTE);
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
entryend creatchip(chip **last, chipsource &src) {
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

entryend readentries(chip **tail, chipsource &src) {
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

// The byte K places after the next of SRC, read in as needed; EOF past its end.
int byteahead(chipsource &src, std::size_t k) {
  while (src.pos + k >= src.len) {
    if (!refill(src)) {
      return EOF;
    }
  }
  return static_cast<unsigned char>(src.buf[src.pos + k]);
}

// True when SRC begins, past blanks and a byte order mark, as a KiCad file does: '(' and one of KiCad's
// first words, then a blank, a parenthesis or the line's end. A structure file's first system number
// may begin with '(' too, as (U1) does, but is too short to hold such a word. Nothing is taken, and
// the line stays where it was.
bool startsaskicad(chipsource &src) {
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

// Reads the entries of SRC after those of the list P.
chip *readsource(chip *p, chipsource &src, readfault *fault, readnotes *notes) {
  *fault = READ_OK;
  chip **tail = &p;
  while (*tail != nullptr) {
    tail = &(*tail)->nextchip;
  }
  src.notes = notes;
  src.records = p != nullptr ? findarena(p) : nullptr;
  if (src.records != nullptr) {
    // What an earlier read forecast does not hold for this file.
    expectrecords(src.records, ~std::size_t{0});
  }
  entryend end = ENTRY_DONE;
  try {
    src.buf.resize(SOURCE_CHUNK + 1 + SOURCE_SLACK);
    src.buf[0] = '\n';
    notes->list = notes->refuselists && startsaskicad(src);
    end = notes->list ? ENTRY_DONE : readentries(tail, src);
  } catch (const std::bad_alloc &) {
    end = ENTRY_NOMEMORY;
  }
  if ((src.fp != nullptr && std::ferror(src.fp) != 0) || end == ENTRY_NOMEMORY) {
    int error = errno;
    *fault = end == ENTRY_NOMEMORY ? READ_NOMEMORY : READ_ERROR;
    releasearena(src.records);
    errno = error;
    return nullptr;
  }
  notes->endsinside = end == ENTRY_CUT;
  notes->markline = src.marktail ? src.line : 0;
  return p;
}

} // namespace

chip *creatstructure(chip *p, FILE *fp, readfault *fault, readnotes *notes, bigvector<std::size_t> *modes) {
  chipsource src{};
  src.fp = fp;
  src.modes = modes;
  struct stat st {};
  const long at = std::ftell(fp);
  if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && st.st_size > at) {
    src.filesize = static_cast<std::size_t>(st.st_size - at);
  }
  return readsource(p, src, fault, notes);
}

chip *creatstructurebytes(chip *p, const char *bytes, std::size_t size, readfault *fault, readnotes *notes,
                          bigvector<std::size_t> *modes) {
  chipsource src{};
  src.modes = modes;
  src.mem = bytes;
  src.memsize = size;
  src.filesize = size;
  return readsource(p, src, fault, notes);
}

void releasestructure(chip *p) {
  if (p != nullptr) {
    releasearena(findarena(p));
  }
}
