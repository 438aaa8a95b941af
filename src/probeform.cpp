#include "probeform.h"

#include "batch.h"
#include "chipfile.h"
#include "console.h"
#include "nets.h"
#include "probe.h"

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

bool isstd(const char *name) {
  return std::strcmp(name, "-") == 0;
}

// 1 when something written on standard output was lost, else STATUS.
int checkwritten(int status) {
  return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ? 1 : status;
}

// The same for the output of --compare, which a script reads: a loss is told, as the batch forms tell it.
int checkcompared(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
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
  if (isstd(name)) {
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
    if (!hassignature(*b.pins[first])) {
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
      return checkwritten(1);
    }
    if (takereading(s, reading.data(), std::strlen(reading.data())) == NET_WRONG) {
      std::puts("Wrong.");
    }
  }
  writeverdict(s);
  return checkwritten(verdictstatus(s));
}

// One line of the readings file.
struct readingline {
  long line;
  std::uint32_t pin;
  std::string text;
};

bool isblank(char c) {
  return c == ' ' || c == '\t';
}

// The words of LINE up to a comment, split at blanks.
std::vector<std::string> splitwords(const std::string &line) {
  std::vector<std::string> words;
  std::size_t end = line.find('#');
  std::string text = line.substr(0, end);
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isblank(text[i])) {
      ++i;
    }
    std::size_t from = i;
    while (i < text.size() && !isblank(text[i])) {
      ++i;
    }
    if (i > from) {
      words.push_back(text.substr(from, i - from));
    }
  }
  return words;
}

// One line of FP without its LF or CR LF; false at the end.
bool readline(FILE *fp, std::string &line) {
  line.clear();
  int c = 0;
  bool any = false;
  while ((c = std::getc(fp)) != EOF) {
    any = true;
    if (c == '\n') {
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return any;
}

// Every reading of FP whose pin is on B; a warning for each line that is not one. False after a
// failure.
bool readreadings(FILE *fp, const char *name, const char *structname, const board &b,
                  std::vector<readingline> &readings, bool &warned) {
  std::string line;
  long number = 0;
  while (readline(fp, line)) {
    ++number;
    std::vector<std::string> words = splitwords(line);
    if (words.empty()) {
      continue;
    }
    if (words.size() != 2) {
      complain("%s:%ld: not a reading of the form PIN SIGNATURE", name, number);
      warned = true;
      continue;
    }
    std::uint32_t p = findpin(b, words[0].data(), words[0].size());
    if (p == NOWHERE_ON_BOARD) {
      complain("%s:%ld: %s is not a pin of %s", name, number, words[0].c_str(), structname);
      warned = true;
      continue;
    }
    readings.push_back(readingline{number, p, words[1]});
  }
  if (std::ferror(fp) != 0) {
    complain("cannot read %s: %s", name, std::strerror(errno));
    return false;
  }
  return true;
}

// The readings file NAME ("-": standard input) read; false after saying why.
bool loadreadings(const char *name, const char *structname, const board &b,
                  std::vector<readingline> &readings, bool &warned) {
  FILE *fp = isstd(name) ? stdin : std::fopen(name, "r");
  if (fp == nullptr) {
    complain("cannot open %s: %s", name, std::strerror(errno));
    return false;
  }
  bool read = readreadings(fp, name, structname, b, readings, warned);
  if (fp != stdin) {
    std::fclose(fp);
  }
  return read;
}

int comparestructure(const char *name, const char *readingsname) {
  if (isstd(name) && isstd(readingsname)) {
    complain("the structure file and the readings cannot both be standard input");
    return 2;
  }
  structure root;
  board b;
  if (!loadboard(name, root, b)) {
    return 1;
  }
  std::vector<readingline> readings;
  bool warned = false;
  if (!loadreadings(readingsname, name, b, readings, warned)) {
    return 1;
  }
  // A net's first reading is its reading.
  std::vector<std::uint32_t> netreading(b.netstart.empty() ? 0 : b.netstart.size() - 1, NOWHERE_ON_BOARD);
  std::uint32_t first = NOWHERE_ON_BOARD;
  bool anywrong = false;
  for (std::uint32_t i = 0; i < readings.size(); ++i) {
    const readingline &r = readings[i];
    std::uint32_t &net = netreading[b.netof[r.pin]];
    bool isfirst = net == NOWHERE_ON_BOARD;
    if (isfirst) {
      net = i;
    }
    if (!readsright(*b.pins[r.pin], r.text.data(), r.text.size())) {
      std::printf("%s:%ld: %s reads %s, expected %s\n", readingsname, r.line, pinlabel(b, r.pin).c_str(),
                  r.text.c_str(), pinsignature(b, r.pin).c_str());
      anywrong = true;
      if (isfirst && first == NOWHERE_ON_BOARD) {
        first = r.pin;
      }
    }
  }
  probesearch s = startsearch(b, first);
  for (std::uint32_t p = nextpin(s); p != NOWHERE_ON_BOARD; p = nextpin(s)) {
    std::uint32_t r = netreading[b.netof[p]];
    if (r == NOWHERE_ON_BOARD) {
      std::printf("Read next: %s, expected %s\n", pinnamed(b, p).c_str(), pinsignature(b, p).c_str());
      return checkcompared(1);
    }
    takereading(s, readings[r].text.data(), readings[r].text.size());
  }
  writeverdict(s);
  return checkcompared(warned || anywrong ? 1 : verdictstatus(s));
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
