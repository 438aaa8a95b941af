// sigtable --compare STRUCTURE READINGS: the search for a faulty chip over a file of readings. The
// search is left to find/, the lines and their words to the readings.
#include "forms/compareform.h"

#include "board/board.h"
#include "board/readings.h"
#include "find/probe.h"
#include "find/probereading.h"
#include "find/probeverdict.h"
#include "forms/partsio.h"
#include "forms/searchio.h"
#include "forms/simulateio.h"
#include "reader/fileowner.h"
#include "reader/shown.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace sigtable::forms {

using namespace sigtable::reader;
using namespace sigtable::board;
using namespace sigtable::find;
using namespace sigtable::structure;
using namespace sigtable::parts;

namespace {

// What the form keeps of the readings file beside the search's own record of each reading.
struct comparison {
  const char *name;                       // the readings file, as given
  const char *structure_name;             // the structure file, as given
  huge_vector<long> first_reading_line;   // of each net, the line of its first reading
  std::uint32_t first = NOWHERE_ON_BOARD; // the pin of the first wrong reading
  bool warned = false;                    // a line was not a reading of the structure's pins, or two differ
  bool wrong = false;                     // a reading was wrong
};

// True when the readings A and B are one signature, capitals and small letters alike.
bool same_reading(const std::string &a, const reading_word &b) {
  return same_signature(a.data(), a.size(), b.text, b.length);
}

// True when TEXT is the first reading of pin AT byte for byte, told without making its text: a reading
// that was its pin's signature exactly is not kept, and the board has that signature packed.
bool is_first_exactly(const search_state &s, std::uint32_t at, reading_word text) {
  return s.progress.reading_place[at] == NOWHERE_ON_BOARD && reads_exactly(*s.b, at, text.text, text.length);
}

// Warns when the reading TEXT of pin P, on line NUMBER, differs from the first reading of its net. A
// pin that the set-up cuts from its net has a signature of its own.
void check_net(const search_state &s, comparison &r, long number, std::uint32_t p, reading_word text) {
  const board_record &b = *s.b;
  if (is_cut_pin(b, p)) {
    return;
  }
  std::uint32_t net = b.net_of[p];
  std::uint32_t at = s.progress.first_reading_pin[net];
  if (at == NOWHERE_ON_BOARD || is_first_exactly(s, at, text) || same_reading(reading_text(s, at), text)) {
    return;
  }
  complain("%s:%ld: %s reads %s, but its net read %s at line %ld (%s)", r.name, number,
           pin_label(b, p).c_str(), shown_text(text.text, text.length).c_str(),
           shown_text(reading_text(s, at)).c_str(), r.first_reading_line[net], pin_label(b, at).c_str());
  r.warned = true;
}

// Takes the reading TEXT of pin P from line NUMBER into the search, and lists it when it is wrong.
void take_line(search_state &s, comparison &r, long number, std::uint32_t p, reading_word text) {
  const board_record &b = *s.b;
  reading_kind kind = reading_kind_of(text.text, text.length);
  if (kind == READING_CONTROL || kind == READING_FOREIGN) {
    complain("%s:%ld: %s reads %s%s", r.name, number, pin_label(b, p).c_str(),
             shown_text(text.text, text.length).c_str(), why_no_signature(kind));
    r.warned = true;
    return;
  }
  // The search stops at it, with nothing judged.
  if (kind == READING_NO_GATE) {
    take_reading_at(s, p, text.text, text.length);
    return;
  }
  check_net(s, r, number, p, text);
  std::uint32_t net = b.net_of[p];
  if (s.progress.first_reading_pin[net] == NOWHERE_ON_BOARD && !is_cut_pin(b, p)) {
    r.first_reading_line[net] = number;
  }
  bool fresh = s.progress.pin_state[p] == NET_UNREAD;
  net_state st = take_reading_at(s, p, text.text, text.length);
  bool right = fresh ? st == NET_RIGHT : reads_right(b, *b.pins[p], text.text, text.length);
  if (right) {
    return;
  }
  write_line(std::string(r.name) + ':' + std::to_string(number) + ": " + pin_label(b, p) + " reads " +
             std::string(text.text, text.length) + ", expected " + pin_signature(b, p));
  r.wrong = true;
  // A pin's first reading stands: a later one that is wrong is listed, but starts nothing.
  if (fresh && r.first == NOWHERE_ON_BOARD) {
    r.first = p;
  }
}

// Every reading of FP whose pin is on the board into S, a warning for each line that is not one. False
// after a failure.
bool read_readings(FILE *fp, search_state &s, comparison &r) {
  return for_each_reading(
      fp, *s.b, r.name, r.structure_name, &r.warned,
      [&](std::uint32_t p, reading_word text, long number) { take_line(s, r, number, p, text); });
}

// The readings file ("-": standard input) read into S; false after saying why.
bool load_readings(search_state &s, comparison &r) {
  file_owner in(is_standard_name(r.name) ? stdin : std::fopen(r.name, "r"));
  if (in.fp == nullptr) {
    complain("cannot open %s: %s", quoted_for_message(r.name).c_str(), std::strerror(errno));
    return false;
  }
  try {
    return read_readings(in.fp, s, r);
  } catch (const std::bad_alloc &) {
    complain("not enough memory for the readings of %s", quoted_for_message(r.name).c_str());
  }
  return false;
}

int compare_structure(const char *name, const char *readings_name, const char *parts) {
  if (is_standard_name(name) && is_standard_name(readings_name)) {
    complain("the structure file and the readings cannot both be standard input");
    return 2;
  }
  if (refused_output(readings_name, "readings file") || refused_output(name, "structure file")) {
    return 1;
  }
  structure_file root;
  board_record b;
  int status = 1;
  if (!load_board_for_readings(name, readings_name, "sigtable --compare STRUCTURE READINGS", root, b,
                               &status)) {
    return status;
  }
  drop_links(b);
  tell_setup(b, name);
  part_book book;
  open_parts(book, parts_folder(parts), false);
  search_state s = start_search(b, NOWHERE_ON_BOARD);
  s.progress.readings_given = true;
  s.parts.book = &book;
  comparison r{readings_name, name, {}};
  r.first_reading_line.assign(net_count(b), 0);
  if (!load_readings(s, r)) {
    return check_written(1);
  }
  s.progress.start = r.first;
  std::uint32_t p = next_pin(s);
  if (p != NOWHERE_ON_BOARD) {
    write_line("Read next: " + pin_in_prompt(b, p) + ", expected " + pin_signature(b, p));
    return check_written(1);
  }
  write_verdict(s, name);
  return check_written(r.warned || r.wrong ? 1 : verdict_status(s));
}

} // namespace

int run_compare(int count, char **names, const char *parts) {
  if (count != 2) {
    std::fputs("Usage: sigtable --compare STRUCTURE READINGS\n", stderr);
    return 2;
  }
  return run_search(names[0], [&] { return compare_structure(names[0], names[1], parts); });
}

} // namespace sigtable::forms
