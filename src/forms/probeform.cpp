// sigtable --probe STRUCTURE [PIN]: the search for a faulty chip, each reading typed at the console. The
// search is left to find/, the typed line to the console.
#include "board/nets.h"
#include "board/readings.h"
#include "dialogue/console.h"
#include "find/probe.h"
#include "forms/forms.h"
#include "forms/partsio.h"
#include "forms/searchio.h"
#include "forms/simulateio.h"
#include "reader/shown.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A line too long, or cut, for any reading.
constexpr const char *NOT_A_READING = "That is no signature; type what the probe shows, or Enter to skip.";

// Nothing when the LEN bytes at TEXT, without the blanks around them, could be what a probe shows;
// else why they cannot.
const char *notreading(const char *text, std::size_t len) {
  readingkind kind = readingkindof(text, len);
  if (kind == READING_CONTROL) {
    return "That is no signature: it holds a control character; type what the probe shows, or Enter to "
           "skip.";
  }
  if (kind == READING_FOREIGN) {
    return "That is no signature: an analyser shows 0-9 A C F H P U; type what the probe shows, or Enter "
           "to skip.";
  }
  trimblanks(text, len);
  return len <= SIGNATURE_LENGTH ? nullptr : NOT_A_READING;
}

// The pin START of B, or NOWHERE_ON_BOARD after saying why it is none to start at.
std::uint32_t findstart(const board &b, const char *start, const char *name) {
  chipseen seen;
  std::uint32_t first = findreadpin(b, word{start, std::strlen(start)}, seen);
  if (first == NOWHERE_ON_BOARD) {
    complain("%s is not a pin of %s", start, name);
  } else if (!issigned(b, first)) {
    complain("%s has no expected signature in %s", start, name);
    first = NOWHERE_ON_BOARD;
  }
  return first;
}

// Asks for the reading of pin P until a line could be one. False at the end of the input.
bool askreading(const board &b, std::uint32_t p, std::array<char, TYPED_READING_SIZE> &reading) {
  std::string prompt = showntext("Probe " + pinprompted(b, p) + ", expected " + pinsignature(b, p) + ": ");
  for (;;) {
    lineread got = readpromptline(reading.data(), reading.size(), prompt.c_str());
    if (got == LINE_NONE) {
      return false;
    }
    const char *why =
        got == LINE_WHOLE ? notreading(reading.data(), std::strlen(reading.data())) : NOT_A_READING;
    if (why == nullptr) {
      return true;
    }
    std::puts(why);
  }
}

// Says how many of the chips of B have a part in BOOK, from FOLDER; nothing when it holds no library.
void tellparts(const board &b, partbook &book, const std::string &folder) {
  if (!hasparts(book)) {
    return;
  }
  std::size_t found = 0;
  for (std::size_t c = 0; c < b.chips.size(); ++c) {
    found += chippart(book, *b.file, *b.chips[c]) != nullptr ? 1 : 0;
  }
  writeline("Parts from " + folder + ": " + std::to_string(found) + " of " + std::to_string(b.chips.size()) +
            (b.chips.size() == 1 ? " chip." : " chips."));
}

int probestructure(const char *name, const char *start, const char *parts) {
  if (isstdname(name)) {
    complain("the structure file cannot be standard input: the readings are typed there");
    return 2;
  }
  if (refusedoutput(name, "structure file")) {
    return 1;
  }
  structure root;
  board b;
  if (!loadboard(name, root, b)) {
    return 1;
  }
  tellsetup(b, name);
  std::uint32_t first = NOWHERE_ON_BOARD;
  if (start != nullptr && (first = findstart(b, start, name)) == NOWHERE_ON_BOARD) {
    return 1;
  }
  std::string folder = partsfolder(parts);
  partbook book;
  openparts(book, folder, true);
  tellparts(b, book, folder);
  probesearch s = startsearch(b, first);
  s.parts = &book;
  std::array<char, TYPED_READING_SIZE> reading{};
  std::size_t examined = 0;
  bool neighbours = false;
  for (std::uint32_t p = nextpin(s); p != NOWHERE_ON_BOARD; p = nextpin(s)) {
    // The technician's eyes are on the board: say when the probe moves on to another chip, or to the
    // pins beside a wrong net.
    if (s.order.size() != examined) {
      examined = s.order.size();
      writeline("Now the inputs of " + chiplabel(b, s.order.back()) + ".");
    }
    if (s.pending != VERDICT_NONE && !neighbours) {
      neighbours = true;
      writeline("Now the pins next to the net of " + pinlabel(b, readingpin(s, s.pendingpin)) +
                ", for a bridge.");
    }
    if (!askreading(b, p, reading)) {
      std::puts("The readings ended before a verdict.");
      return checkwritten(1);
    }
    if (takereading(s, reading.data(), std::strlen(reading.data())) == NET_WRONG) {
      std::puts("Wrong.");
    }
  }
  writeverdict(s, name);
  return checkwritten(verdictstatus(s));
}

} // namespace

int runprobe(int count, char **names, const char *parts) {
  if (count < 1 || count > 2) {
    std::fputs("Usage: sigtable --probe STRUCTURE [PIN]\n", stderr);
    return 2;
  }
  return runsearch(names[0],
                   [&] { return probestructure(names[0], count == 2 ? names[1] : nullptr, parts); });
}
