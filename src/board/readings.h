// A line of readings, `PIN SIGNATURE`, in its words, and the pin of the board that it names. Where the
// lines come from, and what a reading means, is left to the forms.
#ifndef SIGTABLE_READINGS_H
#define SIGTABLE_READINGS_H

#include "board/board.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sigtable::board {

// One word of a line.
struct reading_word {
  const char *text = nullptr;
  std::size_t length = 0;
};

// The words of the LENGTH bytes at TEXT up to a comment, split at blanks: the first two of them in WORDS,
// and how many there are, counted up to three.
int split_words(const char *text, std::size_t length, std::array<reading_word, 2> &words);

// What the text of a reading is, before it is judged against any pin.
enum reading_kind {
  READING_SIGNATURE, // only what an analyser shows: 0-9 A C F H P U, small letters alike; or nothing
  READING_NO_GATE,   // all -: the analyser showed no signature, its gate never opened
  READING_CONTROL,   // it holds a control character
  READING_FOREIGN,   // a character that no analyser shows
};

// What the LENGTH bytes at TEXT, without the blanks around them, are as a reading.
reading_kind reading_kind_of(const char *text, std::size_t length);

// A pin by its system and pin number in capitals, packed in one number, and by the bytes as they are.
struct folded_pin {
  std::uint64_t folded;
  std::uint64_t exact;
  std::uint32_t pin;
};

// What earlier readings found. The chip of the reading before, by its name's key: readings mostly go
// pin by pin through a chip and then on to the next, so its name is not looked up again. And every pin
// by its numbers in capitals, sorted, made at the first name that find_pin does not find, so that a
// name written in other capitals is found by a binary search, not by a scan.
struct chip_seen {
  std::uint64_t key = 0;
  bool known = false;
  std::uint32_t chip = NOWHERE_ON_BOARD;
  std::vector<folded_pin> folded;
  bool folded_made = false;
};

// The pin that TEXT names, as find_pin finds it; else, capitals and small letters alike, the one pin
// of the board that it names (pins whose names differ only in case are not told apart that way).
std::uint32_t find_read_pin(const board_record &b, reading_word text, chip_seen &seen);

} // namespace sigtable::board

#endif
