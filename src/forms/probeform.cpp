// sigtable --probe STRUCTURE [PIN]: the search for a faulty chip, each reading typed at the console. The
// search is left to find/, the typed line to the console.
#include "forms/probeform.h"

#include "board/board.h"
#include "board/readings.h"
#include "dialogue/console.h"
#include "find/probe.h"
#include "find/probeverdict.h"
#include "forms/partsio.h"
#include "forms/searchio.h"
#include "forms/simulateio.h"
#include "parts/chippart.h"
#include "reader/shown.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace sigtable::forms {

using namespace sigtable::reader;
using namespace sigtable::board;
using namespace sigtable::dialogue;
using namespace sigtable::find;
using namespace sigtable::structure;
using namespace sigtable::parts;

namespace {

// A line too long, or cut, for any reading.
constexpr const char *NOT_A_READING = "That is no signature; type what the probe shows, or Enter to skip.";

// Nothing when the LEN bytes at TEXT, without the blanks around them, could be what a probe shows;
// else why they cannot.
const char *why_not_reading(const char *text, std::size_t len) {
  reading_kind kind = reading_kind_of(text, len);
  if (kind == READING_CONTROL) {
    return "That is no signature: it holds a control character; type what the probe shows, or Enter to "
           "skip.";
  }
  if (kind == READING_FOREIGN) {
    return "That is no signature: an analyser shows 0-9 A C F H P U; type what the probe shows, or Enter "
           "to skip.";
  }
  trim_blanks(text, len);
  return len <= SIGNATURE_LENGTH ? nullptr : NOT_A_READING;
}

// The pin START of B, or NOWHERE_ON_BOARD after saying why it is none to start at.
std::uint32_t find_start(const board_record &b, const char *start, const char *name) {
  chip_seen seen;
  std::uint32_t first = find_read_pin(b, reading_word{start, std::strlen(start)}, seen);
  if (first == NOWHERE_ON_BOARD) {
    complain("%s is not a pin of %s", start, name);
  } else if (!has_signature(b, first)) {
    complain("%s has no expected signature in %s", start, name);
    first = NOWHERE_ON_BOARD;
  }
  return first;
}

// Asks for the reading of pin P until a line could be one. False at the end of the input.
bool ask_reading(const board_record &b, std::uint32_t p, std::array<char, TYPED_READING_SIZE> &reading) {
  std::string prompt =
      shown_text("Probe " + pin_in_prompt(b, p) + ", expected " + pin_signature(b, p) + ": ");
  for (;;) {
    line_read got = read_prompt_line(reading.data(), reading.size(), prompt.c_str());
    if (got == LINE_NONE) {
      return false;
    }
    const char *why =
        got == LINE_WHOLE ? why_not_reading(reading.data(), std::strlen(reading.data())) : NOT_A_READING;
    if (why == nullptr) {
      return true;
    }
    std::puts(why);
  }
}

// Says how many of the chips of B have a part in BOOK, from FOLDER; nothing when it holds no library.
void tell_parts(const board_record &b, part_book &book, const std::string &folder) {
  if (!has_parts(book)) {
    return;
  }
  std::size_t found = 0;
  for (std::size_t c = 0; c < b.chips.size(); ++c) {
    found += part_of_chip(book, *b.file, *b.chips[c]) != nullptr ? 1 : 0;
  }
  write_line("Parts from " + folder + ": " + std::to_string(found) + " of " + std::to_string(b.chips.size()) +
             (b.chips.size() == 1 ? " chip." : " chips."));
}

int probe_structure(const char *name, const char *start, const char *parts) {
  if (is_standard_name(name)) {
    complain("the structure file cannot be standard input: the readings are typed there");
    return 2;
  }
  if (refused_output(name, "structure file")) {
    return 1;
  }
  structure_file root;
  board_record b;
  if (!load_board(name, root, b)) {
    return 1;
  }
  tell_setup(b, name);
  std::uint32_t first = NOWHERE_ON_BOARD;
  if (start != nullptr && (first = find_start(b, start, name)) == NOWHERE_ON_BOARD) {
    return 1;
  }
  std::string folder = parts_folder(parts);
  part_book book;
  open_parts(book, folder, true);
  tell_parts(b, book, folder);
  search_state s = start_search(b, first);
  s.parts.book = &book;
  std::array<char, TYPED_READING_SIZE> reading{};
  std::size_t examined = 0;
  bool neighbours_told = false;
  for (std::uint32_t p = next_pin(s); p != NOWHERE_ON_BOARD; p = next_pin(s)) {
    // The technician's eyes are on the board: say when the probe moves on to another chip, or to the
    // pins beside a wrong net.
    if (s.progress.order.size() != examined) {
      examined = s.progress.order.size();
      write_line("Now the inputs of " + chip_label(b, s.progress.order.back()) + ".");
    }
    if (s.progress.pending_kind != VERDICT_NONE && !neighbours_told) {
      neighbours_told = true;
      write_line("Now the pins next to the net of " + pin_label(b, reading_pin(s, s.progress.pending_pin)) +
                 ", for a bridge.");
    }
    if (!ask_reading(b, p, reading)) {
      std::puts("The readings ended before a verdict.");
      return check_written(1);
    }
    if (take_reading(s, reading.data(), std::strlen(reading.data())) == NET_WRONG) {
      std::puts("Wrong.");
    }
  }
  write_verdict(s, name);
  return check_written(verdict_status(s));
}

} // namespace

int run_probe(int count, char **names, const char *parts) {
  if (count < 1 || count > 2) {
    std::fputs("Usage: sigtable --probe STRUCTURE [PIN]\n", stderr);
    return 2;
  }
  return run_search(names[0],
                    [&] { return probe_structure(names[0], count == 2 ? names[1] : nullptr, parts); });
}

} // namespace sigtable::forms
