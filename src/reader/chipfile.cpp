// Reads a structure file into the chip list, line by line as a DOS text stream has them, and notes what
// it mended. What the records are used for is left to the rest of the program.
#include "reader/chipfile.h"

#include "reader/arena.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <type_traits>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t CHUNK = std::size_t{1} << 16;
constexpr std::size_t NOWHERE = ~std::size_t{0};
// Readable bytes after the data and its closing line break: a line is scanned and a field copied in
// whole blocks of this size, never byte by byte.
constexpr std::size_t SLACK = 16;

// How the reading of an entry ended.
enum entryend { ENTRY_DONE, ENTRY_CUT, ENTRY_NOMEMORY };

// The structure file through a buffer of our own: a call into stdio per character cost more than all
// the rest of the reading. The buffer holds the file's bytes as they are, CR bytes included; each line
// is scanned once, where its field is read, and its CR bytes are left out as it is copied.
struct source {
  FILE *fp = nullptr;
  // Or the file's bytes, read whole by the caller: taken from there as they would have been read.
  const char *mem = nullptr;
  std::size_t memsize = 0;
  std::size_t memat = 0;
  // Where the bytes of BUF stand in the file, from where reading began; of each pin, where its mode
  // character was found, when the caller asks.
  std::size_t bufstart = 0;
  bigvector<std::size_t> *modes = nullptr;
  // Bytes [pos, len) are read and not yet taken; buf[len] is a line break that is not the file's, so
  // that a scan for a line's end needs no bound; SLACK bytes follow it.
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
  // A Ctrl-Z ended the contents and something other than filler follows it in the file.
  bool marktail = false;
  // What is left of the file from where reading began, when it is a regular file, else 0; the bytes
  // read of it, and the bytes of the records made of them.
  std::size_t filesize = 0;
  std::size_t readbytes = 0;
  std::size_t recordbytes = 0;
};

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

// Up to N more bytes of the file into TO; how many came, 0 at the end or after a read error.
std::size_t takebytes(source &src, char *to, std::size_t n) {
  if (src.mem == nullptr) {
    return std::fread(to, 1, n, src.fp);
  }
  const std::size_t got = n < src.memsize - src.memat ? n : src.memsize - src.memat;
  std::memcpy(to, src.mem + src.memat, got);
  src.memat += got;
  return got;
}

// Reads the file on past its end-of-file mark until something other than filler shows or the file
// ends; the contents are not touched. AT holds the N bytes that followed the mark in its chunk.
void lookpastmark(source &src, const char *at, std::size_t n) {
  if (anytext(at, n)) {
    src.marktail = true;
    return;
  }
  std::array<char, 4096> tail{};
  for (;;) {
    std::size_t got = takebytes(src, tail.data(), tail.size());
    if (got == 0) {
      // The contents were read whole; a failure past them only leaves the tail unknown.
      if (src.fp != nullptr) {
        std::clearerr(src.fp);
      }
      return;
    }
    if (anytext(tail.data(), got)) {
      src.marktail = true;
      return;
    }
  }
}

// Keeps the N bytes just read at FROM up to the end-of-file mark, if they hold one, and gives back how
// many are kept.
std::size_t cutatmark(source &src, char *from, std::size_t n) {
  auto *z = static_cast<char *>(std::memchr(from, CTRL_Z, n));
  if (z == nullptr) {
    return n;
  }
  src.ended = true;
  const auto kept = static_cast<std::size_t>(z - from);
  lookpastmark(src, z + 1, n - kept - 1);
  return kept;
}

// Tells the arena how much more of records the rest of the file is likely to need, at the rate of the
// records so far.
void forecastrecords(source &src) {
  const std::size_t consumed = src.readbytes - (src.len - src.pos);
  if (src.records == nullptr || consumed == 0 || src.filesize < src.readbytes) {
    return;
  }
  const double rate = static_cast<double>(src.recordbytes) / static_cast<double>(consumed);
  expectrecords(src.records, static_cast<std::size_t>(rate * static_cast<double>(src.filesize - consumed)));
}

// Reads more bytes after those not yet taken, which stay; false when none came.
bool refill(source &src) {
  if (src.filesize != 0) {
    forecastrecords(src);
  }
  if (src.pos > 0) {
    src.nonblank = src.nonblank >= src.pos && src.nonblank < src.len ? src.nonblank - src.pos : NOWHERE;
    std::memmove(src.buf.data(), src.buf.data() + src.pos, src.len - src.pos);
    src.bufstart += src.pos;
    src.len -= src.pos;
    src.pos = 0;
  }
  // The bytes not yet taken stay whole: the buffer is larger than a chunk only while a look ahead at
  // blanks has not found their end.
  if (src.buf.size() - src.len < CHUNK + 1 + SLACK) {
    src.buf.resize(src.len + CHUNK + 1 + SLACK);
  }
  std::size_t got = 0;
  while (!src.ended && got == 0) {
    char *from = src.buf.data() + src.len;
    got = takebytes(src, from, src.buf.size() - src.len - 1 - SLACK);
    src.readbytes += got;
    if (got == 0) {
      src.ended = true;
    }
    got = cutatmark(src, from, got);
  }
  src.len += got;
  src.buf[src.len] = '\n';
  return got > 0;
}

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
  for (std::size_t k = 0;; k += SLACK) {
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
// of fixed size, which the scan's SLACK makes readable.
template <std::size_t CAP> inline void copyfield(char *s, const char *p, std::size_t n) {
  constexpr std::size_t block = CAP > SLACK ? SLACK : CAP > 8 ? 8 : 4;
  static_assert(block <= SLACK && block <= CAP, "a block stays inside the field and the slack");
  if (n <= block) {
    std::memcpy(s, p, block);
  } else {
    std::memcpy(s, p, n);
  }
  s[n] = '\0';
}

void notecut(source &src, int kept) {
  readnotes &notes = *src.notes;
  if (notes.cut.size() < notes.cutlimit) {
    notes.cut.push_back({src.line, kept});
  }
  ++notes.toolong;
}

// The DOS text of a line, read byte by byte across refills: CR bytes are left out wherever they stand
// and count toward nothing. S has room for ROOM characters and a terminator; the characters past ROOM
// are dropped. Gives back '\n', or EOF when the file ended first, and whether the line was cut.
int takedosline(char *s, std::size_t room, source &src, bool *cut) {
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
template <std::size_t CAP> int fget(char *s, source &src, int kept) {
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

template <std::size_t N> int fget(std::array<char, N> &field, source &src) {
  return fget<N>(field.data(), src, static_cast<int>(N) - 1);
}

// The next byte that is not a CR, still to be taken; EOF when the file holds none.
inline int peekchar(source &src) {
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

inline int nextchar(source &src) {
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
bool morethanblanks(source &src) {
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
void *newrecord(source &src, std::size_t size) {
  if (src.records == nullptr) {
    src.records = creatarena();
  }
  src.recordbytes += size;
  return src.records != nullptr ? takerecord(src.records, size) : nullptr;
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
  if (src.modes != nullptr) {
    src.modes->back() = src.bufstart + src.pos;
  }
  // The signature's line also holds the mode character, so a cut one kept a character more than the field
  // holds: its notice counts 8 where every other field's counts its capacity less the terminator.
  constexpr std::size_t sigcap = std::tuple_size<decltype(q->psig)>::value;
  return fget<sigcap>(q->psig.data(), src, static_cast<int>(sigcap));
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

// True when the first byte of SRC other than blanks and a byte order mark opens a list, as a KiCad
// design does; nothing is taken, and the line stays where it was.
bool startsaslist(source &src) {
  static const char BOM[] = "\xEF\xBB\xBF";
  bool bom = true;
  for (std::size_t k = 0;; ++k) {
    if (src.pos + k == src.len && !refill(src)) {
      return false;
    }
    char c = src.buf[src.pos + k];
    bom = bom && k < 3 && c == BOM[k];
    if (!bom && !isblankchar(static_cast<unsigned char>(c))) {
      return c == '(';
    }
  }
}

// Reads the entries of SRC after those of the list P.
chip *readsource(chip *p, source &src, readfault *fault, readnotes *notes) {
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
    src.buf.resize(CHUNK + 1 + SLACK);
    src.buf[0] = '\n';
    notes->list = notes->refuselists && startsaslist(src);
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
  source src{};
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
  source src{};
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
