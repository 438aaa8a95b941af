// Guided fault finding: which pin of a faulty board to probe next, and which chip the readings point at.
//
// A net is read once, at whichever of its pins is asked. The search reads the board's outputs (or a
// given pin first), follows a wrong one back to the chip that drives it, reads that chip's inputs, and
// follows a wrong input further back, until a chip has right inputs and a wrong output, a wrong signal
// comes from outside the board, or every wrong input leads round a loop of chips already looked at.
// It knows nothing of where the readings come from: the caller asks nextpin, reads that pin somehow, and
// hands the reading to takereading, until nextpin has no pin to ask.
#ifndef SIGTABLE_PROBE_H
#define SIGTABLE_PROBE_H

#include "nets.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// What is known of a net.
enum netstate : unsigned char {
  NET_UNREAD,  // not asked yet
  NET_RIGHT,   // read, as expected
  NET_WRONG,   // read, not as expected
  NET_SKIPPED, // asked, but given no reading: neither right nor wrong, and not asked again
};

enum verdictkind {
  VERDICT_NONE,     // not found yet
  VERDICT_ALLRIGHT, // every output of the board reads right
  VERDICT_CHIP,     // one chip: right inputs, a wrong output
  VERDICT_OUTSIDE,  // a wrong net that no chip of the board drives
  VERDICT_LOOP,     // a loop of chips from which no wrong input leads out
};

// A chip under examination: its inputs are read first, then its wrong inputs followed.
struct probeframe {
  std::uint32_t chip;
  std::uint32_t entry;    // the wrong pin whose net this chip drives
  std::uint32_t next;     // the pin of the chip to look at next
  bool following = false; // its inputs are all read
};

struct probesearch {
  const board *b = nullptr;
  std::uint32_t start = NOWHERE_ON_BOARD;                      // the pin read first, or none
  std::uint32_t asking = NOWHERE_ON_BOARD;                     // the pin whose reading is awaited
  std::vector<unsigned char> state;                            // of each net, a netstate
  bigvector<std::uint32_t> readat;                             // of each net, the pin it was asked at
  std::unordered_map<std::uint32_t, std::string> wrongreading; // of each wrong net, what it read
  bigvector<std::uint32_t> driver;                             // of each net, its driving pin or none
  std::vector<bool> hasinput;                                  // of each net: it holds a pin of mode I or B
  std::vector<bool> examined;                                  // of each chip
  std::vector<std::uint32_t> order;                            // the chips examined, in that order
  std::vector<probeframe> stack;                               // the chips being examined, the latest on top
  bool started = false;
  std::uint32_t nextoutput = 0; // the pin to look at next among the board's outputs
  verdictkind verdict = VERDICT_NONE;
  std::uint32_t suspect = NOWHERE_ON_BOARD; // VERDICT_CHIP: the chip
  std::uint32_t wrongpin =
      NOWHERE_ON_BOARD;            // VERDICT_CHIP: the wrong pin it drives; VERDICT_OUTSIDE: the pin
  std::vector<std::uint32_t> loop; // VERDICT_LOOP: the chips, in the order examined
};

// The mode character of pin Q in capitals: O, I, B, P, N, or whatever else stands there.
int pinmode(const pin &q);

// True when the LEN bytes at TEXT, without blanks around them, are Q's signature, capitals and small
// letters alike. A pin without a signature reads right whatever it reads.
bool readsright(const pin &q, const char *text, std::size_t len);

// True when pin INDEX is one of the board's outputs: mode O, with a signature, on a net that leaves the
// board and that no input or bus pin reads.
bool isboardoutput(const probesearch &s, std::uint32_t index);

// A search over B, which must outlive it. START is the pin read first, or NOWHERE_ON_BOARD.
probesearch startsearch(const board &b, std::uint32_t start);

// The pin whose reading the search needs next; NOWHERE_ON_BOARD when S.verdict is found. The same pin
// comes back until takereading has its reading.
std::uint32_t nextpin(probesearch &s);

// The reading of the pin that nextpin gave, LEN bytes at TEXT; only blanks or nothing is no reading.
// Gives back what the net now counts as.
netstate takereading(probesearch &s, const char *text, std::size_t len);

// A chip by its system number; a pin's expected signature; without the blanks around them.
std::string chiplabel(const board &b, std::uint32_t chip);
std::string pinsignature(const board &b, std::uint32_t index);

// A pin as SYSTEMNUMBER.PINNUMBER, and with its name in parentheses when it has one.
std::string pinlabel(const board &b, std::uint32_t index);
std::string pinnamed(const board &b, std::uint32_t index);

// The board's outputs that were asked for and given no reading, in file order.
std::vector<std::uint32_t> unreadoutputs(const probesearch &s);

// The verdict line and a few lines that say why, without line breaks.
std::vector<std::string> verdictlines(const probesearch &s);

#endif
