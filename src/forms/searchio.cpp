// Loads the board for the fault-finding forms and writes their lines and verdict.
#include "forms/searchio.h"

#include "board/nets.h"
#include "find/probe.h"
#include "reader/shown.h"
#include "reader/stdstreams.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool refusedoutput(const char *name, const char *noun) {
  struct stat in {};
  struct stat out {};
  int got = isstdname(name) ? fstat(STDIN_FILENO, &in) : stat(name, &in);
  if (got != 0 || !(S_ISREG(in.st_mode) || S_ISFIFO(in.st_mode)) || fstat(STDOUT_FILENO, &out) != 0 ||
      !samefile(in, out)) {
    return false;
  }
  complain("- is the %s; the search's output is not written over it", noun);
  return true;
}

bool loadboard(const char *name, structure &root, board &b) {
  int status = 1;
  return loadboardof(name, nullptr, nullptr, root, b, &status);
}

namespace {

// True when the regular file READINGS holds a line of $, as a structure file's pin list ends, and no
// reading of a pin of B.
bool readsasstructure(const char *readings, const board &b) {
  if (isstdname(readings)) {
    return false;
  }
  FILE *fp = std::fopen(readings, "r");
  if (fp == nullptr) {
    return false;
  }
  struct stat st {};
  bool regular = fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode);
  linereader in{fp, std::vector<char>(CHUNK_SIZE), 0, 0, {}};
  const char *text = nullptr;
  std::size_t len = 0;
  std::array<word, 2> words{};
  chipseen seen;
  bool ends = false;
  bool reading = false;
  while (regular && !reading && nextline(in, &text, &len)) {
    if (in.cut) {
      continue;
    }
    ends = ends || (len > 0 && text[0] == END_OF_PINS);
    reading = splitwords(text, len, words) == 2 && findreadpin(b, words[0], seen) != NOWHERE_ON_BOARD;
  }
  bool failed = std::ferror(fp) != 0;
  std::fclose(fp);
  return regular && ends && !reading && !failed;
}

} // namespace

bool saidswapped(const char *name, const char *readings, const chip *root, const heldread &held,
                 const char *synopsis) {
  bool nopins = root == nullptr || (root->nextchip == nullptr && held.notes.endsinside);
  if (readings == nullptr || held.fault != READ_OK || held.notes.list || !nopins) {
    return false;
  }
  try {
    if (!readsasstructure(readings, creatboard(root))) {
      return false;
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  complain("%s holds no pin, and %s no reading but a structure file's pin lists: the two names look "
           "swapped (usage: %s)",
           quotename(name).c_str(), quotename(readings).c_str(), synopsis);
  return true;
}

namespace {

// NAME as the shell and sigtable take it for one name: quoted as in the diagnostics, in single quotes
// as well where the diagnostics leave a byte that the shell would read as its own.
std::string shellword(const char *name) {
  std::string quoted = quotename(name);
  bool plain = true;
  for (const char *c = name; *c != '\0'; ++c) {
    auto u = static_cast<unsigned char>(*c);
    plain = plain && (std::isalnum(u) != 0 || u >= 0x80 || std::strchr("_./+,:@%=-", u) != nullptr);
  }
  // A name that starts as an option does would be read as one.
  std::string optionsend = name[0] == '-' ? "-- " : "";
  return optionsend + (plain || quoted != name ? quoted : "'" + quoted + "'");
}

// True, after saying what to do first, when B, read from NAME, has pins but no signature: a search over a
// file just imported has nothing to judge a reading by.
bool said_unsigned(const char *name, const board &b) {
  if (b.pins.empty()) {
    return false;
  }
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    if (issigned(b, p)) {
      return false;
    }
  }
  std::string shown = quotename(name);
  std::string word = shellword(name);
  complain("%s holds no signatures yet: learn them from a good board (sigtable --learn %s READINGS) or "
           "compute them (sigtable --simulate %s)",
           shown.c_str(), word.c_str(), word.c_str());
  return true;
}

} // namespace

bool loadboardof(const char *name, const char *readings, const char *synopsis, structure &root, board &b,
                 int *status) {
  return readboardof(name, readings, synopsis, root, b, status) && !said_unsigned(name, b);
}

bool loadanyboard(const char *name, structure &root, board &b) {
  int status = 1;
  return readboardof(name, nullptr, nullptr, root, b, &status);
}

bool readboardof(const char *name, const char *readings, const char *synopsis, structure &root, board &b,
                 int *status) {
  *status = 1;
  FILE *in = openinput(name);
  if (in == nullptr) {
    return false;
  }
  heldread held;
  root.reset(readheld(in, &held, nullptr));
  if (in != stdin) {
    std::fclose(in);
  }
  if (saidswapped(name, readings, root.get(), held, synopsis)) {
    *status = 2;
    return false;
  }
  if (!tellread(name, held)) {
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

std::string pinprompted(const board &b, std::uint32_t p) {
  std::string named = pinnamed(b, p);
  std::string plain = pinlabel(b, p);
  if (named != plain) {
    return named;
  }
  std::string label = netlabelof(b, p);
  return plain + (label.empty() ? "" : " (net " + label + ")");
}

const char *whynosignature(readingkind kind) {
  return kind == READING_CONTROL  ? ", which holds a control character and is no signature"
         : kind == READING_NOGATE ? ": the analyser showed no signature, as its gate never opened"
                                  : ", which is no signature: an analyser shows 0-9 A C F H P U";
}

void writeline(const std::string &line) {
  std::string shown = showntext(line);
  shown += '\n';
  std::fwrite(shown.data(), 1, shown.size(), stdout);
}

void writeverdict(const probesearch &s, const char *structname) {
  if (s.verdict == VERDICT_NOOUTPUT && s.start == NOWHERE_ON_BOARD) {
    writeline("No output of the board is known: give the pin to start at, as sigtable --probe " +
              shellword(structname) + " PIN.");
  }
  for (const std::string &line : verdictlines(s)) {
    writeline(line);
  }
}

int verdictstatus(const probesearch &s) {
  return s.verdict == VERDICT_ALLRIGHT && unreadoutputs(s).empty() ? 0 : 1;
}

int checkwritten(int status) {
  if (endwritten()) {
    complain("cannot write -: %s", std::strerror(errno));
    return 1;
  }
  return status;
}

std::uint32_t readingline(const board &b, const readingsline &at, const linereader &in, const char *text,
                          std::size_t len, std::array<word, 2> &words, chipseen &seen, bool *warned) {
  if (in.cut) {
    complain("%s:%ld: a line of more than %zu bytes, not a reading", at.name, at.number, LINE_LIMIT);
    *warned = true;
    return NOWHERE_ON_BOARD;
  }
  if (at.number == 1 && len >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    len -= 3;
  }
  int count = splitwords(text, len, words);
  if (count == 0) {
    return NOWHERE_ON_BOARD;
  }
  if (count != 2) {
    complain("%s:%ld: not a reading of the form PIN SIGNATURE", at.name, at.number);
    *warned = true;
    return NOWHERE_ON_BOARD;
  }
  std::uint32_t p = findreadpin(b, words[0], seen);
  if (p == NOWHERE_ON_BOARD) {
    complain("%s:%ld: %s is not a pin of %s", at.name, at.number,
             showntext(words[0].text, words[0].len).c_str(), at.structname);
    *warned = true;
  }
  return p;
}
