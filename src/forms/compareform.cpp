// sigtable --compare STRUCTURE READINGS: the search for a faulty chip over a file of readings. The
// search is left to find/, the lines and their words to the readings.
#include "board/nets.h"
#include "board/readings.h"
#include "find/probe.h"
#include "forms/forms.h"
#include "forms/partsio.h"
#include "forms/searchio.h"
#include "forms/simulateio.h"
#include "reader/shown.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// What the form keeps of the readings file beside the search's own record of each reading.
struct comparison {
  const char *name;                       // the readings file, as given
  const char *structname;                 // the structure file, as given
  bigvector<long> lineof;                 // of each net, the line of its first reading
  std::uint32_t first = NOWHERE_ON_BOARD; // the pin of the first wrong reading
  bool warned = false;                    // a line was not a reading of the structure's pins, or two differ
  bool wrong = false;                     // a reading was wrong
};

// True when the readings A and B are one signature, capitals and small letters alike.
bool samereading(const std::string &a, const word &b) {
  return samesignature(a.data(), a.size(), b.text, b.len);
}

// True when TEXT is the first reading of pin AT byte for byte, told without making its text: a reading
// that was its pin's signature exactly is not kept, and the board has that signature packed.
bool isfirstexactly(const probesearch &s, std::uint32_t at, word text) {
  return s.readingat[at] == NOWHERE_ON_BOARD && readsexactly(*s.b, at, text.text, text.len);
}

// Warns when the reading TEXT of pin P, on line NUMBER, differs from the first reading of its net. A
// pin that the set-up cuts from its net has a signature of its own.
void checknet(const probesearch &s, comparison &r, long number, std::uint32_t p, word text) {
  const board &b = *s.b;
  if (iscutpin(b, p)) {
    return;
  }
  std::uint32_t net = b.netof[p];
  std::uint32_t at = s.readat[net];
  if (at == NOWHERE_ON_BOARD || isfirstexactly(s, at, text) || samereading(readingtext(s, at), text)) {
    return;
  }
  complain("%s:%ld: %s reads %s, but its net read %s at line %ld (%s)", r.name, number,
           pinlabel(b, p).c_str(), showntext(text.text, text.len).c_str(),
           showntext(readingtext(s, at)).c_str(), r.lineof[net], pinlabel(b, at).c_str());
  r.warned = true;
}

// Takes the reading TEXT of pin P from line NUMBER into the search, and lists it when it is wrong.
void takeline(probesearch &s, comparison &r, long number, std::uint32_t p, word text) {
  const board &b = *s.b;
  readingkind kind = readingkindof(text.text, text.len);
  if (kind == READING_CONTROL || kind == READING_FOREIGN) {
    complain("%s:%ld: %s reads %s%s", r.name, number, pinlabel(b, p).c_str(),
             showntext(text.text, text.len).c_str(), whynosignature(kind));
    r.warned = true;
    return;
  }
  // The search stops at it, with nothing judged.
  if (kind == READING_NOGATE) {
    takereadingat(s, p, text.text, text.len);
    return;
  }
  checknet(s, r, number, p, text);
  std::uint32_t net = b.netof[p];
  if (s.readat[net] == NOWHERE_ON_BOARD && !iscutpin(b, p)) {
    r.lineof[net] = number;
  }
  bool fresh = s.pinstate[p] == NET_UNREAD;
  netstate st = takereadingat(s, p, text.text, text.len);
  bool right = fresh ? st == NET_RIGHT : readsright(*b.pins[p], text.text, text.len);
  if (right) {
    return;
  }
  writeline(std::string(r.name) + ':' + std::to_string(number) + ": " + pinlabel(b, p) + " reads " +
            std::string(text.text, text.len) + ", expected " + pinsignature(b, p));
  r.wrong = true;
  // A pin's first reading stands: a later one that is wrong is listed, but starts nothing.
  if (fresh && r.first == NOWHERE_ON_BOARD) {
    r.first = p;
  }
}

// Every reading of FP whose pin is on the board into S, a warning for each line that is not one. False
// after a failure.
bool readreadings(FILE *fp, probesearch &s, comparison &r) {
  return eachreading(fp, *s.b, r.name, r.structname, &r.warned,
                     [&](std::uint32_t p, word text, long number) { takeline(s, r, number, p, text); });
}

// The readings file ("-": standard input) read into S; false after saying why.
bool loadreadings(probesearch &s, comparison &r) {
  FILE *fp = isstdname(r.name) ? stdin : std::fopen(r.name, "r");
  if (fp == nullptr) {
    complain("cannot open %s: %s", quotename(r.name).c_str(), std::strerror(errno));
    return false;
  }
  bool read = false;
  try {
    read = readreadings(fp, s, r);
  } catch (const std::bad_alloc &) {
    complain("not enough memory for the readings of %s", quotename(r.name).c_str());
  }
  if (fp != stdin) {
    std::fclose(fp);
  }
  return read;
}

int comparestructure(const char *name, const char *readingsname, const char *parts) {
  if (isstdname(name) && isstdname(readingsname)) {
    complain("the structure file and the readings cannot both be standard input");
    return 2;
  }
  if (refusedoutput(readingsname, "readings file") || refusedoutput(name, "structure file")) {
    return 1;
  }
  structure root;
  board b;
  int status = 1;
  if (!loadboardof(name, readingsname, "sigtable --compare STRUCTURE READINGS", root, b, &status)) {
    return status;
  }
  tellsetup(b, name);
  partbook book;
  openparts(book, partsfolder(parts), false);
  probesearch s = startsearch(b, NOWHERE_ON_BOARD);
  s.readingsgiven = true;
  s.parts = &book;
  comparison r{readingsname, name, {}};
  r.lineof.assign(netcount(b), 0);
  if (!loadreadings(s, r)) {
    return checkwritten(1);
  }
  s.start = r.first;
  std::uint32_t p = nextpin(s);
  if (p != NOWHERE_ON_BOARD) {
    writeline("Read next: " + pinprompted(b, p) + ", expected " + pinsignature(b, p));
    return checkwritten(1);
  }
  writeverdict(s, name);
  return checkwritten(r.warned || r.wrong ? 1 : verdictstatus(s));
}

} // namespace

int runcompare(int count, char **names, const char *parts) {
  if (count != 2) {
    std::fputs("Usage: sigtable --compare STRUCTURE READINGS\n", stderr);
    return 2;
  }
  return runsearch(names[0], [&] { return comparestructure(names[0], names[1], parts); });
}
