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

namespace sigtable::structure {

namespace {

// Readable bytes after the contents and the line break that closes them: a line is scanned in whole
// blocks of this size, never byte by byte.
constexpr std::size_t SLACK = 16;
// What a stream of unknown size is first read into.
constexpr std::size_t FIRST_READ = std::size_t{1} << 16;
// The highest place that a field's 32 bits can name.
constexpr std::size_t MOST_BYTES = UINT32_MAX;

// How the reading of an entry ended.
enum entry_end { ENTRY_DONE, ENTRY_CUT, ENTRY_NO_MEMORY };

// The reader's place in the held bytes: [position, end) is still to be read, and buffer[end] is a line
// break put there by the reader, so that a scan for a line's end needs no bounds check.
struct chip_source {
  structure_file *model = nullptr;
  const char *buffer = nullptr;
  std::size_t position = 0;
  std::size_t end = 0;
  long line = 1;
  read_notes *notes = nullptr;
  // The mended copies of lines that are not contiguous in the file, to be appended after the file's
  // bytes, and the offset where they will begin.
  std::vector<char> mended;
  std::size_t mended_at = 0;
  bool full = false; // a mended line would lie past the offsets that a field can hold
  // Where a look ahead last found something other than a blank, so that no run of blanks is scanned twice.
  std::size_t last_non_blank = ~std::size_t{0};
};

// The bytes of a line, as the file holds them up to its line break.
struct line_span {
  std::size_t size; // up to the line break
  bool plain;       // no NUL byte, and no CR but one just before the line break
};

// Counts the bits of X as 0, 1, or 2 for two or more.
inline int few_bits(unsigned x) {
  return (x != 0 ? 1 : 0) + ((x & (x - 1)) != 0 ? 1 : 0);
}

// Finds the end of the line at P in one pass, counting its CR and NUL bytes on the way.
inline line_span scan_line(const char *p) {
#ifdef __SSE2__
  const __m128i line_feeds = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const __m128i nul = _mm_setzero_si128();
  int odd = 0;
  for (std::size_t k = 0;; k += SLACK) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    auto line_feed_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, line_feeds)));
    auto others = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, carriage_return), _mm_cmpeq_epi8(v, nul))));
    if (line_feed_bits != 0) {
      odd += few_bits(others & (line_feed_bits - 1) & ~line_feed_bits);
      const std::size_t size = k + static_cast<std::size_t>(__builtin_ctz(line_feed_bits));
      // A CR just before the line break is a DOS line end, no stray byte.
      return {size, odd == 0 || (odd == 1 && p[size - 1] == '\r')};
    }
    odd += few_bits(others);
  }
#else
  const auto *nl = static_cast<const char *>(std::memchr(p, '\n', ~std::size_t{0} >> 1));
  auto size = static_cast<std::size_t>(nl - p);
  std::size_t body = size > 0 && p[size - 1] == '\r' ? size - 1 : size;
  return {size, std::memchr(p, '\r', body) == nullptr && std::memchr(p, '\0', body) == nullptr};
#endif
}

void note_cut(chip_source &source, int kept) {
  read_notes &notes = *source.notes;
  if (notes.cut.size() < notes.cut_limit) {
    notes.cut.push_back({source.line, kept});
  }
  ++notes.lines_cut;
}

// Keeps the text of a line whose bytes are not contiguous in the file, copied after the file's bytes,
// as the view F. False when it would lie past the offsets that a field can hold.
template <std::size_t N>
bool keep_mended(chip_source &source, const char *text, std::size_t len, field<N> *f) {
  const std::size_t at = source.mended_at + source.mended.size();
  if (at + len > MOST_BYTES) {
    source.full = true;
    return false;
  }
  source.mended.insert(source.mended.end(), text, text + len);
  *f = {static_cast<std::uint32_t>(at), static_cast<std::uint8_t>(len)};
  return true;
}

// Reads a line byte by byte as a DOS text stream gives it: CR bytes are left out wherever they stand
// and count for nothing; the characters past ROOM are dropped, and the field ends at its first NUL
// byte. Gives back '\n', or EOF when the file ended first, and in *CUT whether the line was cut.
template <std::size_t N> int take_dos_line(field<N> *f, std::size_t room, chip_source &source, bool *cut) {
  char text[256];
  std::size_t kept = 0; // the characters kept, NUL bytes among them
  std::size_t len = 0;  // those before the first NUL
  const std::size_t start = source.position;
  std::size_t first = start;
  bool together = true;
  bool nul = false;
  int c = EOF;
  while (source.position < source.end) {
    const std::size_t at = source.position++;
    const char b = source.buffer[at];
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
  } else if (!keep_mended(source, text, len, f)) {
    *f = {static_cast<std::uint32_t>(first), 0};
  }
  return c;
}

// Reads one line into the field F, which keeps ROOM characters of it, dropping the rest of the line.
// KEPT is what the line may hold, for the notice. Gives back '\n', or EOF when the file ended first.
template <std::size_t N> int read_field(field<N> *f, std::size_t room, chip_source &source, int kept) {
  const char *p = source.buffer + source.position;
  const line_span line = scan_line(p);
  bool cut = false;
  int c = '\n';
  // A plain line that lies whole within the contents: the field views its bytes, with no copy.
  if (line.plain && source.position + line.size < source.end) {
    const std::size_t size = line.size > 0 && p[line.size - 1] == '\r' ? line.size - 1 : line.size;
    cut = size > room;
    *f = {static_cast<std::uint32_t>(source.position), static_cast<std::uint8_t>(cut ? room : size)};
    source.position += line.size + 1;
  } else {
    c = take_dos_line(f, room, source, &cut);
  }
  if (cut) {
    note_cut(source, kept);
  }
  if (c == '\n') {
    ++source.line;
  }
  return c;
}

template <std::size_t N> int read_field(field<N> *f, chip_source &source) {
  return read_field(f, N, source, static_cast<int>(N));
}

// The next byte that is not a CR, still to be taken; EOF when the contents hold none.
inline int peek_char(chip_source &source) {
  for (;;) {
    if (source.position == source.end) {
      return EOF;
    }
    if (source.buffer[source.position] != '\r') {
      return static_cast<unsigned char>(source.buffer[source.position]);
    }
    ++source.position;
  }
}

inline int next_char(chip_source &source) {
  int c = peek_char(source);
  if (c != EOF) {
    ++source.position;
  }
  return c;
}

bool is_blank_char(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True when something other than blanks follows; it is left unread, with the blanks before it.
// Otherwise the blanks are read past, and their line breaks counted.
bool more_than_blanks(chip_source &source) {
  if (source.position <= source.last_non_blank && source.last_non_blank < source.end) {
    return true;
  }
  for (std::size_t at = source.position; at < source.end; ++at) {
    if (!is_blank_char(static_cast<unsigned char>(source.buffer[at]))) {
      source.last_non_blank = at;
      return true;
    }
  }
  for (std::size_t at = source.position; at < source.end; ++at) {
    source.line += source.buffer[at] == '\n' ? 1 : 0;
  }
  source.position = source.end;
  return false;
}

// The mode character and the signature, which share one line.
int read_mode_and_signature(pin *q, chip_source &source) {
  int m = next_char(source);
  if (m == EOF) {
    return EOF;
  }
  q->mode = static_cast<std::uint8_t>(m);
  q->signature.at = static_cast<std::uint32_t>(source.position);
  if (m == '\n') {
    ++source.line;
    return m;
  }
  // The signature's line also holds the mode character, so a cut line kept one character more than the
  // field: its notice says 8 where every other field's says its capacity less the terminator.
  return read_field(&q->signature, PIN_SIGNATURE_ROOM, source, static_cast<int>(PIN_SIGNATURE_ROOM) + 1);
}

// An empty field at the place reading has come to.
template <std::size_t N> void empty_field(const chip_source &source, field<N> *f) {
  *f = {static_cast<std::uint32_t>(source.position), 0};
}

// Reads the pin list of the last chip up to its END_OF_PINS.
entry_end read_pins(chip_source &source) {
  structure_file &s = *source.model;
  for (;;) {
    // Blanks up to the end are no pin: the file lost its END_OF_PINS, not gained a pin.
    int first = peek_char(source);
    if (first == EOF || (is_blank_char(first) && !more_than_blanks(source))) {
      return ENTRY_CUT;
    }
    if (first == END_OF_PINS) {
      next_char(source);
      return ENTRY_DONE;
    }
    s.pins.emplace_back();
    ++s.chips.back().pin_count;
    pin *q = &s.pins.back();
    empty_field(source, &q->number);
    empty_field(source, &q->name);
    empty_field(source, &q->function);
    empty_field(source, &q->connections);
    empty_field(source, &q->signature);
    q->mode = 0;
    if (read_field(&q->number, source) == EOF || read_field(&q->name, source) == EOF ||
        read_field(&q->function, source) == EOF || read_field(&q->connections, source) == EOF ||
        read_mode_and_signature(q, source) == EOF) {
      return ENTRY_CUT;
    }
  }
}

// Reads one chip entry, also when the file ends inside it.
entry_end read_chip(chip_source &source) {
  structure_file &s = *source.model;
  s.chips.emplace_back();
  chip *c = &s.chips.back();
  empty_field(source, &c->system_number);
  empty_field(source, &c->maker_number);
  empty_field(source, &c->name);
  empty_field(source, &c->function);
  c->first_pin = static_cast<std::uint32_t>(s.pins.size());
  c->pin_count = 0;
  if (read_field(&c->system_number, source) == EOF || read_field(&c->maker_number, source) == EOF ||
      read_field(&c->name, source) == EOF || read_field(&c->function, source) == EOF) {
    return ENTRY_CUT;
  }
  return read_pins(source);
}

entry_end read_entries(chip_source &source) {
  for (;;) {
    int c = peek_char(source);
    if (c == EOF || (is_blank_char(c) && !more_than_blanks(source))) {
      return ENTRY_DONE;
    }
    entry_end end = read_chip(source);
    if (end != ENTRY_DONE) {
      return end;
    }
  }
}

// The byte OFFSET places after the next of SOURCE; EOF past the contents' end.
int byte_ahead(const chip_source &source, std::size_t offset) {
  return source.position + offset < source.end
             ? static_cast<unsigned char>(source.buffer[source.position + offset])
             : EOF;
}

// True when SOURCE begins, past blanks and a byte order mark, as a KiCad file does: '(' and one of KiCad's
// first words, then a blank, a parenthesis or the line's end. A structure file's first system number
// may begin with '(' too, as (U1) does, but is too short to hold such a word. Nothing is taken.
bool starts_as_kicad(const chip_source &source) {
  static const char *const WORDS[] = {"export",    "kicad_pcb", "kicad_sch",    "kicad_symbol_lib",
                                      "footprint", "module",    "fp_lib_table", "sym_lib_table"};
  std::size_t k =
      byte_ahead(source, 0) == 0xEF && byte_ahead(source, 1) == 0xBB && byte_ahead(source, 2) == 0xBF ? 3 : 0;
  while (is_blank_char(byte_ahead(source, k))) {
    ++k;
  }
  if (byte_ahead(source, k++) != '(') {
    return false;
  }
  std::string word;
  for (int c = byte_ahead(source, k); word.size() < 20 && c != EOF && (std::isalpha(c) != 0 || c == '_');
       c = byte_ahead(source, ++k)) {
    word += static_cast<char>(c);
  }
  int after = byte_ahead(source, k);
  return std::any_of(std::begin(WORDS), std::end(WORDS), [&word](const char *w) { return word == w; }) &&
         (after == EOF || is_blank_char(after) || after == '(' || after == ')');
}

// True for what may follow the end-of-file mark without being lost text: more marks, NUL bytes, blanks
// and line ends, which DOS programs left as padding.
bool is_filler(unsigned char c) {
  return c == CONTROL_Z || c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool holds_text(const char *p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!is_filler(static_cast<unsigned char>(p[i]))) {
      return true;
    }
  }
  return false;
}

// Grows S's bytes to hold at least N more after its SIZE, and the slack after them.
void make_room_for(structure_file &s, std::size_t n) {
  if (s.bytes.size() - s.size < n + 1 + SLACK) {
    s.bytes.resize(s.size + n + 1 + SLACK);
  }
}

// Reads FP to its end into S's bytes; false after a read error, unless the contents had ended at their
// mark before it.
bool read_bytes(structure_file &s, FILE *fp) {
  struct stat st {};
  const long at = std::ftell(fp);
  std::size_t want = FIRST_READ;
  if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && st.st_size > at) {
    // One byte more than the file holds, so that its end is read without a second round.
    want = static_cast<std::size_t>(st.st_size - at) + 1;
  }
  for (;;) {
    make_room_for(s, want);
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
  if (std::memchr(s.bytes.data(), CONTROL_Z, s.size) != nullptr) {
    std::clearerr(fp);
    return true;
  }
  return false;
}

// The bytes held in S read into its chips and pins.
read_fault read_held(structure_file &s, read_notes *notes) {
  if (s.size > MOST_BYTES - 2 * SLACK) {
    return READ_NO_MEMORY;
  }
  make_room_for(s, 0);
  const auto *mark = static_cast<const char *>(std::memchr(s.bytes.data(), CONTROL_Z, s.size));
  s.end = mark != nullptr ? static_cast<std::size_t>(mark - s.bytes.data()) : s.size;
  const bool has_text_after_mark = mark != nullptr && holds_text(mark + 1, s.size - s.end - 1);
  chip_source source;
  source.model = &s;
  source.buffer = s.bytes.data();
  source.end = s.end;
  source.notes = notes;
  source.mended_at = s.size + 1 + SLACK;
  // The records' memory reserved at once, enough for any real file (a pin takes at least some 16 bytes
  // of it); the pages beyond those filled are never touched.
  s.pins.reserve(s.end / 16 + 1);
  s.chips.reserve(s.end / 256 + 1);
  // The reader's own line break after the contents, over the mark while the lines are read.
  s.bytes[s.end] = '\n';
  notes->is_kicad_design = notes->refuse_kicad_designs && starts_as_kicad(source);
  const entry_end end = notes->is_kicad_design ? ENTRY_DONE : read_entries(source);
  s.bytes[s.end] = mark != nullptr ? static_cast<char>(CONTROL_Z) : '\0';
  if (end == ENTRY_NO_MEMORY || source.full) {
    return READ_NO_MEMORY;
  }
  if (!source.mended.empty()) {
    s.bytes.resize(source.mended_at + source.mended.size() + SLACK);
    std::memcpy(s.bytes.data() + source.mended_at, source.mended.data(), source.mended.size());
  }
  notes->ends_inside = end == ENTRY_CUT;
  notes->mark_line = has_text_after_mark ? source.line : 0;
  return READ_OK;
}

bool finish_read(structure_file &s, read_fault fault, read_fault *out) {
  *out = fault;
  if (fault != READ_OK) {
    const int error = errno;
    s = structure_file{};
    errno = error;
    return false;
  }
  return true;
}

} // namespace

bool read_structure(structure_file &model, FILE *fp, read_fault *fault, read_notes *notes) {
  model = structure_file{};
  read_fault got = READ_OK;
  try {
    got = read_bytes(model, fp) ? read_held(model, notes) : READ_ERROR;
  } catch (const std::bad_alloc &) {
    got = READ_NO_MEMORY;
  }
  return finish_read(model, got, fault);
}

bool read_structure_bytes(structure_file &model, const char *bytes, std::size_t size, read_fault *fault,
                          read_notes *notes) {
  model = structure_file{};
  read_fault got = READ_OK;
  try {
    make_room_for(model, size);
    std::memcpy(model.bytes.data(), bytes, size);
    model.size = size;
    got = read_held(model, notes);
  } catch (const std::bad_alloc &) {
    got = READ_NO_MEMORY;
  }
  return finish_read(model, got, fault);
}

} // namespace sigtable::structure
