// What the two fault-finding forms share: the structure file read into its board, the lines written
// with no control byte raw, the verdict and its status. The search itself is left to find/, the
// readings to each form.
#ifndef SIGTABLE_SEARCHIO_H
#define SIGTABLE_SEARCHIO_H

#include "board/board.h"
#include "board/readings.h"
#include "find/search.h"
#include "forms/formio.h"
#include "reader/linereader.h"
#include "structure/chipfile.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace sigtable::forms {

// A reading typed at the console: as long as any signature, and room to spare for a slip of the hand.
constexpr std::size_t TYPED_READING_SIZE = 256;

// True, after saying so, when standard output writes the file NAME ("-": standard input), which the
// form reads: NOUN names it in the refusal, as `- is the readings file`.
bool refused_output(const char *name, const char *noun);

// The structure file NAME read into ROOT and its nets built into B; false after saying why.
bool load_board(const char *name, structure::structure_file &root, board::board_record &b);

// True, after saying so in one line with the form's SYNOPSIS, when the structure file NAME, read into
// ROOT with what HELD says, and the readings file READINGS look given the wrong way round: the
// structure file holds no pin list that a $ line ends, and the readings file no reading of its pins but
// such a line. A readings file that cannot be read twice (a pipe, a terminal) is not looked at.
bool said_swapped(const char *name, const char *readings, const structure::structure_file &root,
                  const held_read &held, const char *synopsis);

// load_board for a form that reads the readings file READINGS too (none: null): false after saying why,
// with *STATUS 2 when the names look swapped, else 1.
bool load_board_for_readings(const char *name, const char *readings, const char *synopsis,
                             structure::structure_file &root, board::board_record &b, int *status);

// load_board_for_readings without the signatures a search needs, and load_board so, for --simulate, which
// computes them.
bool read_board_for_readings(const char *name, const char *readings, const char *synopsis,
                             structure::structure_file &root, board::board_record &b, int *status);
bool load_any_board(const char *name, structure::structure_file &root, board::board_record &b);

// Pin P of B as a prompt names it: as pin_with_name does, or, for a pin without a name, with its net's
// label, U4.6 (net /RAM1), so that the net can be found on the board's drawing.
std::string pin_in_prompt(const board::board_record &b, std::uint32_t p);

// Why a reading of KIND, which is none of READING_SIGNATURE, is no signature, as a diagnostic's "PIN
// reads TEXT" goes on.
const char *why_no_signature(board::reading_kind kind);

// Writes LINE and a line break on standard output, each control byte of it shown as ?.
void write_line(const std::string &line);

// Writes the verdict of S on standard output; STRUCTURE_NAME is the structure file's name as given, which
// a command in it shows quoted for the shell when it must be.
void write_verdict(const find::search_state &s, const char *structure_name);

// The status of the verdict of S: an output not read is not known to read right.
int verdict_status(const find::search_state &s);

// STATUS, or 1, after saying so, when something written on standard output was lost.
int check_written(int status);

// Runs FORM over NAME, catching what the search's own records, which grow with the board as the nets
// do, cannot be given.
template <typename F> int run_search(const char *name, F form) {
  try {
    return form();
  } catch (const std::bad_alloc &) {
    complain("not enough memory for the search over %s", name);
    return 1;
  }
}

// A line of a readings file: the file's name, the structure file's, and the line's number.
struct readings_line {
  const char *name;
  const char *structure_name;
  long number;
};

// The pin that the line AT (LENGTH bytes at TEXT, as IN read it) names, with its words in WORDS, as every
// form that reads readings takes them; NOWHERE_ON_BOARD for a line of no words, and, after a warning
// that sets *WARNED, for one that is no reading of a pin of B. The first line is read without the mark
// that some editors put before UTF-8.
std::uint32_t pin_of_reading_line(const board::board_record &b, const readings_line &at,
                                  const reader::line_reader &in, const char *text, std::size_t length,
                                  std::array<board::reading_word, 2> &words, board::chip_seen &seen,
                                  bool *warned);

// Every line of the readings FP, the file NAME, taken as pin_of_reading_line takes it: TAKE(PIN, SIGNATURE,
// NUMBER) for each reading of a pin of B, read from the structure file STRUCTURE_NAME, and *WARNED set for
// a line that is none. False, after saying why, when the file cannot be read.
template <typename F>
bool for_each_reading(FILE *fp, const board::board_record &b, const char *name, const char *structure_name,
                      bool *warned, F take) {
  reader::line_reader in{fp, std::vector<char>(reader::CHUNK_SIZE), 0, 0, {}};
  const char *text = nullptr;
  std::size_t len = 0;
  long number = 0;
  std::array<board::reading_word, 2> words{};
  board::chip_seen seen;
  while (reader::next_line(in, &text, &len)) {
    ++number;
    std::uint32_t p =
        pin_of_reading_line(b, {name, structure_name, number}, in, text, len, words, seen, warned);
    if (p != board::NOWHERE_ON_BOARD) {
      take(p, words[1], number);
    }
  }
  if (std::ferror(fp) != 0) {
    complain("cannot read %s: %s", quoted_for_message(name).c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

} // namespace sigtable::forms

#endif
