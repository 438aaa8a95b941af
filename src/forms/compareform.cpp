// sigtable --compare STRUCTURE READINGS: the search for a faulty chip over a file of readings. The
// search is left to find/, the lines and their words to the readings.
#include "board/netkeys.h"
#include "board/nets.h"
#include "board/readings.h"
#include "find/probe.h"
#include "forms/forms.h"
#include "forms/searchio.h"
#include "reader/linereader.h"
#include "reader/stdstreams.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// STATUS, or 1 when the output of --compare, which a script reads, was lost: a loss is told, as the
// batch forms tell it.
int checkcompared(int status) {
  if (endwritten()) {
    complain("cannot write -: %s", std::strerror(errno));
    return 1;
  }
  return status;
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

} // namespace

int runcompare(int count, char **names) {
  if (count != 2) {
    std::fputs("Usage: sigtable --compare STRUCTURE READINGS\n", stderr);
    return 2;
  }
  return runsearch(names[0], [&] { return comparestructure(names[0], names[1]); });
}
