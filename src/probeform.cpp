#include "probeform.h"

#include "batch.h"
#include "chipfile.h"
#include "console.h"
#include "netkeys.h"
#include "nets.h"
#include "probe.h"
#include "program.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

struct structuredeleter {
  void operator()(chip *p) const { releasestructure(p); }
};
using structure = std::unique_ptr<chip, structuredeleter>;

// STATUS, or 1 when the output of --compare, which a script reads, was lost: a loss is told, as the
// batch forms tell it.
int checkcompared(int status) {
  if (endwritten()) {
    complain("cannot write -: %s", std::strerror(errno));
    return 1;
  }
  return status;
}

// The structure file read and its nets built; false after saying why.
bool loadboard(const char *name, structure &root, board &b) {
  chip *p = nullptr;
  bool read = loadstructure(name, &p);
  root.reset(p);
  if (!read) {
    return false;
  }
  try {
    b = creatboard(root.get());
  } catch (const std::bad_alloc &) {
    complain("not enough memory for the nets of %s", name);
    return false;
  }
  return true;
}

void writeverdict(const probesearch &s) {
  for (const std::string &line : verdictlines(s)) {
    std::puts(line.c_str());
  }
}

// An output not read is not known to read right.
int verdictstatus(const probesearch &s) {
  return s.verdict == VERDICT_ALLRIGHT && unreadoutputs(s).empty() ? 0 : 1;
}

// A reading at the console: as long as any signature, and room to spare for a slip of the hand.
constexpr std::size_t READING_SIZE = 256;

int probestructure(const char *name, const char *start) {
  if (isstdname(name)) {
    complain("the structure file cannot be standard input: the readings are typed there");
    return 2;
  }
  structure root;
  board b;
  if (!loadboard(name, root, b)) {
    return 1;
  }
  std::uint32_t first = NOWHERE_ON_BOARD;
  if (start != nullptr) {
    first = findpin(b, start, std::strlen(start));
    if (first == NOWHERE_ON_BOARD) {
      complain("%s is not a pin of %s", start, name);
      return 1;
    }
    if (!b.pinsigned[first]) {
      complain("%s has no expected signature in %s", start, name);
      return 1;
    }
  }
  probesearch s = startsearch(b, first);
  std::array<char, READING_SIZE> reading{};
  std::size_t examined = 0;
  for (std::uint32_t p = nextpin(s); p != NOWHERE_ON_BOARD; p = nextpin(s)) {
    // The technician's eyes are on the board: say when the probe moves on to another chip.
    if (s.order.size() != examined) {
      examined = s.order.size();
      std::printf("Now the inputs of %s.\n", chiplabel(b, s.order.back()).c_str());
    }
    std::string prompt = "Probe " + pinnamed(b, p) + ", expected " + pinsignature(b, p) + ": ";
    if (readpromptline(reading.data(), reading.size(), prompt.c_str()) == LINE_NONE) {
      std::puts("The readings ended before a verdict.");
      return 1;
    }
    if (takereading(s, reading.data(), std::strlen(reading.data())) == NET_WRONG) {
      std::puts("Wrong.");
    }
  }
  writeverdict(s);
  return endwritten() ? 1 : verdictstatus(s);
}

// The lines of a file, read a chunk at a time; a line is handed out where it stands in the chunk, or
// gathered in LINE when it runs over a chunk's end.
struct linereader {
  FILE *fp;
  std::vector<char> chunk;
  std::size_t pos = 0;
  std::size_t end = 0;
  std::string line;
};

// Enough to make the calls to read rare against the work on each line.
constexpr std::size_t CHUNK_SIZE = std::size_t{64} << 10;

// The next line of R without its LF or CR LF, as *LEN bytes at *TEXT, valid until the next call; false
// at the end.
bool nextline(linereader &r, const char **text, std::size_t *len) {
  r.line.clear();
  bool any = false;
  for (;;) {
    if (r.pos == r.end) {
      r.pos = 0;
      r.end = std::fread(r.chunk.data(), 1, r.chunk.size(), r.fp);
      if (r.end == 0) {
        break;
      }
    }
    any = true;
    const char *from = r.chunk.data() + r.pos;
    const auto *lf = static_cast<const char *>(std::memchr(from, '\n', r.end - r.pos));
    if (lf == nullptr) {
      r.line.append(from, r.end - r.pos);
      r.pos = r.end;
      continue;
    }
    r.pos = static_cast<std::size_t>(lf - r.chunk.data()) + 1;
    if (r.line.empty()) {
      *text = from;
      *len = static_cast<std::size_t>(lf - from);
    } else {
      r.line.append(from, lf);
      *text = r.line.data();
      *len = r.line.size();
    }
    break;
  }
  if (!any) {
    return false;
  }
  if (r.end == 0) {
    // The last line, without an LF.
    *text = r.line.data();
    *len = r.line.size();
  }
  if (*len > 0 && (*text)[*len - 1] == '\r') {
    --*len;
  }
  return true;
}

// One word of a line.
struct word {
  const char *text = nullptr;
  std::size_t len = 0;
};

// The words of the LEN bytes at TEXT up to a comment, split at blanks: the first two of them in WORDS,
// and how many there are, counted up to three.
int splitwords(const char *text, std::size_t len, std::array<word, 2> &words) {
  const auto *hash = static_cast<const char *>(std::memchr(text, '#', len));
  const char *end = hash != nullptr ? hash : text + len;
  int count = 0;
  const char *at = text;
  while (at != end && count < 3) {
    while (at != end && isblankbyte(*at)) {
      ++at;
    }
    const char *from = at;
    while (at != end && !isblankbyte(*at)) {
      ++at;
    }
    if (at != from) {
      if (count < 2) {
        words[static_cast<std::size_t>(count)] = word{from, static_cast<std::size_t>(at - from)};
      }
      ++count;
    }
  }
  return count;
}

// What the search takes from the readings file: of each net its first reading, and the wrong readings
// listed as they are found.
struct readingset {
  bigvector<std::uint32_t> ofnet;         // of each net, the start of its reading in TEXTS, or none
  bigvector<std::uint32_t> lens;          // of each net, the length of that reading
  std::string texts;                      // the nets' first readings, one after another
  std::string wrong;                      // the lines that list the wrong readings, written once all are read
  std::uint32_t first = NOWHERE_ON_BOARD; // the pin of the first wrong reading that is its net's
  bool warned = false;                    // a line was not a reading of the structure's pins
};

// True when TEXT is pin P's signature byte for byte, as most readings are: told from the board's packed
// signatures, without a look at the pin's record.
bool readsexactly(const board &b, std::uint32_t p, word text) {
  constexpr std::size_t packed = 7;
  return text.len <= packed && std::memchr(text.text, '\0', text.len) == nullptr &&
         packtext(text.text, text.len) == b.pinsigs[p];
}

// Takes the reading TEXT of pin P from line NUMBER of the file NAME into R.
void takeline(readingset &r, const char *name, long number, const board &b, std::uint32_t p, word text) {
  std::uint32_t net = b.netof[p];
  bool isfirst = r.ofnet[net] == NOWHERE_ON_BOARD;
  if (isfirst) {
    // Their places are kept in 32 bits, like every index of the board.
    if (text.len >= NOWHERE_ON_BOARD - r.texts.size()) {
      throw std::bad_alloc();
    }
    r.ofnet[net] = static_cast<std::uint32_t>(r.texts.size());
    r.lens[net] = static_cast<std::uint32_t>(text.len);
    r.texts.append(text.text, text.len);
  }
  if (readsexactly(b, p, text) || readsright(*b.pins[p], text.text, text.len)) {
    return;
  }
  // Written as a C string is: up to a zero byte.
  r.wrong += name;
  r.wrong += ':' + std::to_string(number) + ": " + pinlabel(b, p) + " reads " +
             std::string(text.text, strnlen(text.text, text.len)) + ", expected " + pinsignature(b, p) + '\n';
  if (isfirst && r.first == NOWHERE_ON_BOARD) {
    r.first = p;
  }
}

// The chip of the reading before, by its name: readings mostly go pin by pin through a chip, whose
// name is then not looked up again.
struct chipseen {
  std::array<char, 8> name{};
  std::size_t len = 0;
  bool known = false;
  std::uint32_t chip = NOWHERE_ON_BOARD;
};

// The pin that TEXT names, as findpin finds it.
std::uint32_t findreadpin(const board &b, word text, chipseen &seen) {
  const auto *dot = static_cast<const char *>(std::memchr(text.text, '.', text.len));
  if (dot == nullptr) {
    return NOWHERE_ON_BOARD;
  }
  auto namelen = static_cast<std::size_t>(dot - text.text);
  if (!seen.known || namelen != seen.len || std::memcmp(seen.name.data(), text.text, namelen) != 0) {
    seen.chip = findchip(b, text.text, namelen);
    seen.known = namelen <= seen.name.size();
    if (seen.known) {
      std::memcpy(seen.name.data(), text.text, namelen);
      seen.len = namelen;
    }
  }
  if (seen.chip == NOWHERE_ON_BOARD) {
    return NOWHERE_ON_BOARD;
  }
  return findpinof(b, seen.chip, dot + 1, text.len - namelen - 1);
}

// Every reading of FP whose pin is on B; a warning for each line that is not one. False after a
// failure.
bool readreadings(FILE *fp, const char *name, const char *structname, const board &b, readingset &r) {
  linereader in{fp, std::vector<char>(CHUNK_SIZE), 0, 0, {}};
  const char *text = nullptr;
  std::size_t len = 0;
  long number = 0;
  std::array<word, 2> words{};
  chipseen seen;
  while (nextline(in, &text, &len)) {
    ++number;
    int count = splitwords(text, len, words);
    if (count == 0) {
      continue;
    }
    if (count != 2) {
      complain("%s:%ld: not a reading of the form PIN SIGNATURE", name, number);
      r.warned = true;
      continue;
    }
    std::uint32_t p = findreadpin(b, words[0], seen);
    if (p == NOWHERE_ON_BOARD) {
      complain("%s:%ld: %s is not a pin of %s", name, number,
               std::string(words[0].text, words[0].len).c_str(), structname);
      r.warned = true;
      continue;
    }
    takeline(r, name, number, b, p, words[1]);
  }
  if (std::ferror(fp) != 0) {
    complain("cannot read %s: %s", quotename(name).c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// The readings file NAME ("-": standard input) read; false after saying why.
bool loadreadings(const char *name, const char *structname, const board &b, readingset &r) {
  FILE *fp = isstdname(name) ? stdin : std::fopen(name, "r");
  if (fp == nullptr) {
    complain("cannot open %s: %s", quotename(name).c_str(), std::strerror(errno));
    return false;
  }
  bool read = readreadings(fp, name, structname, b, r);
  if (fp != stdin) {
    std::fclose(fp);
  }
  return read;
}

int comparestructure(const char *name, const char *readingsname) {
  if (isstdname(name) && isstdname(readingsname)) {
    complain("the structure file and the readings cannot both be standard input");
    return 2;
  }
  structure root;
  board b;
  if (!loadboard(name, root, b)) {
    return 1;
  }
  // A net's first reading is its reading.
  readingset r;
  std::size_t nets = netcount(b);
  r.ofnet.assign(nets, NOWHERE_ON_BOARD);
  r.lens.assign(nets, 0);
  if (!loadreadings(readingsname, name, b, r)) {
    return 1;
  }
  std::fwrite(r.wrong.data(), 1, r.wrong.size(), stdout);
  probesearch s = startsearch(b, r.first);
  for (std::uint32_t p = nextpin(s); p != NOWHERE_ON_BOARD; p = nextpin(s)) {
    std::uint32_t net = b.netof[p];
    if (r.ofnet[net] == NOWHERE_ON_BOARD) {
      std::printf("Read next: %s, expected %s\n", pinnamed(b, p).c_str(), pinsignature(b, p).c_str());
      return checkcompared(1);
    }
    takereading(s, r.texts.data() + r.ofnet[net], r.lens[net]);
  }
  writeverdict(s);
  return checkcompared(r.warned || !r.wrong.empty() ? 1 : verdictstatus(s));
}

// Runs FORM over NAME, catching what the search's own records, which grow with the board as the nets
// do, cannot be given.
template <typename F> int runsearch(const char *name, F form) {
  try {
    return form();
  } catch (const std::bad_alloc &) {
    complain("not enough memory for the search over %s", name);
    return 1;
  }
}

} // namespace

int runprobe(int count, char **names) {
  if (count < 1 || count > 2) {
    std::fputs("Usage: sigtable --probe STRUCTURE [PIN]\n", stderr);
    return 2;
  }
  return runsearch(names[0], [&] { return probestructure(names[0], count == 2 ? names[1] : nullptr); });
}

int runcompare(int count, char **names) {
  if (count != 2) {
    std::fputs("Usage: sigtable --compare STRUCTURE READINGS\n", stderr);
    return 2;
  }
  return runsearch(names[0], [&] { return comparestructure(names[0], names[1]); });
}
