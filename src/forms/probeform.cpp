// sigtable --probe STRUCTURE [PIN]: the search for a faulty chip, each reading typed at the console. The
// search is left to find/, the typed line to the console.
#include "board/nets.h"
#include "dialogue/console.h"
#include "find/probe.h"
#include "forms/forms.h"
#include "forms/searchio.h"
#include "reader/stdstreams.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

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

} // namespace

int runprobe(int count, char **names) {
  if (count < 1 || count > 2) {
    std::fputs("Usage: sigtable --probe STRUCTURE [PIN]\n", stderr);
    return 2;
  }
  return runsearch(names[0], [&] { return probestructure(names[0], count == 2 ? names[1] : nullptr); });
}
