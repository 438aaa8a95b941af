// Loads the board for the fault-finding forms and writes their lines and verdict.
#include "forms/searchio.h"

#include "board/netitems.h"
#include "board/nets.h"
#include "find/probe.h"
#include "find/probeverdict.h"
#include "reader/fileowner.h"
#include "reader/shown.h"
#include "reader/stdstreams.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sigtable::forms {

using namespace sigtable::reader;
using namespace sigtable::board;
using namespace sigtable::find;
using namespace sigtable::structure;

// Works on the files themselves, not on their names, so a redirection such as "> board.txt" is
// caught though the form is given no output name. When either side cannot be examined nothing is
// refused, and opening the file is left to report its own failure.
bool refused_output(const char *name, const char *noun) {
  struct stat in {};
  struct stat out {};
  int got = is_standard_name(name) ? fstat(STDIN_FILENO, &in) : stat(name, &in);
  // Only regular files and pipes count: at a terminal, standard input and standard output are
  // normally the same device, and refusing that would stop ordinary use at the console.
  if (got != 0 || !(S_ISREG(in.st_mode) || S_ISFIFO(in.st_mode)) || fstat(STDOUT_FILENO, &out) != 0 ||
      !same_file(in, out)) {
    return false;
  }
  complain("- is the %s; the search's output is not written over it", noun);
  return true;
}

bool load_board(const char *name, structure_file &root, board_record &b) {
  // Needed only to fill the parameter. With no readings file, said_swapped returns at once, so the
  // status stays 1 and the null synopsis is never printed.
  int status = 1;
  return load_board_for_readings(name, nullptr, nullptr, root, b, &status);
}

namespace {

// True when the regular file READINGS holds a line of $, as a structure file's pin list ends, and no
// reading of a pin of B.
bool reads_as_structure(const char *readings, const board_record &b) {
  if (is_standard_name(readings)) {
    return false;
  }
  file_owner file(std::fopen(readings, "r"));
  if (file.fp == nullptr) {
    return false;
  }
  struct stat st {};
  bool regular = fstat(fileno(file.fp), &st) == 0 && S_ISREG(st.st_mode);
  line_reader in{file.fp, std::vector<char>(CHUNK_SIZE), 0, 0, {}};
  const char *text = nullptr;
  std::size_t len = 0;
  std::array<reading_word, 2> words{};
  chip_seen seen;
  bool ends = false;
  bool reading = false;
  while (regular && !reading && next_line(in, &text, &len)) {
    // A cut line holds only part of its text, so it is taken as evidence neither of a $ line nor
    // of a reading.
    if (in.cut) {
      continue;
    }
    // Once set, this stays set, while the first reading of a pin of B ends the loop: a $ line
    // followed by one good reading gives false, as the file is then of use as readings.
    ends = ends || (len > 0 && text[0] == END_OF_PINS);
    reading = split_words(text, len, words) == 2 && find_read_pin(b, words[0], seen) != NOWHERE_ON_BOARD;
  }
  // After a read error the rest of the file is unknown, so no swap is claimed.
  return regular && ends && !reading && std::ferror(file.fp) == 0;
}

} // namespace

bool said_swapped(const char *name, const char *readings, const structure_file &root, const held_read &held,
                  const char *synopsis) {
  // A lone chip whose pin list the file ended inside counts as no pins: text without a $ line can
  // still be taken for the start of one chip.
  bool has_no_pins = root.chips.empty() || (root.chips.size() == 1 && held.notes.ends_inside);
  if (readings == nullptr || held.fault != READ_OK || held.notes.is_kicad_design || !has_no_pins) {
    return false;
  }
  try {
    if (!reads_as_structure(readings, make_board(root))) {
      return false;
    }
  } catch (const std::bad_alloc &) {
    // Only the hint is given up here: read_board_for_readings builds the board again and reports a
    // shortage of memory itself.
    return false;
  }
  complain("%s holds no pin, and %s no reading but a structure file's pin lists: the two names look "
           "swapped (usage: %s)",
           quoted_for_message(name).c_str(), quoted_for_message(readings).c_str(), synopsis);
  return true;
}

namespace {

// NAME as the shell and sigtable take it for one name: quoted as in the diagnostics, in single quotes
// as well where the diagnostics leave a byte that the shell would read as its own.
std::string shell_word(const char *name) {
  std::string quoted = quoted_for_message(name);
  bool plain = true;
  for (const char *c = name; *c != '\0'; ++c) {
    auto u = static_cast<unsigned char>(*c);
    // Bytes from 0x80 up count as plain, so a name in UTF-8 gets no quotes for its accented
    // letters alone.
    plain = plain && (std::isalnum(u) != 0 || u >= 0x80 || std::strchr("_./+,:@%=-", u) != nullptr);
  }
  // A name that starts as an option does would be read as one.
  std::string options_end = name[0] == '-' ? "-- " : "";
  // Single quotes are added only when quoted_for_message left the name unchanged, so a name is
  // never quoted twice. If it leaves "my board" alone, the space makes that 'my board'; "-x"
  // becomes "-- -x".
  return options_end + (plain || quoted != name ? quoted : "'" + quoted + "'");
}

// True, after saying what to do first, when B, read from NAME, has pins but no signature: a search over a
// file just imported has nothing to judge a reading by.
bool said_unsigned(const char *name, const board_record &b) {
  // A board without pins is not refused here, since learning or computing signatures would give it
  // none.
  if (b.pins.empty()) {
    return false;
  }
  // One signed pin is enough: a partly signed board can be searched.
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    if (has_signature(b, p)) {
      return false;
    }
  }
  std::string shown = quoted_for_message(name);
  std::string reading_word = shell_word(name);
  complain("%s holds no signatures yet: learn them from a good board (sigtable --learn %s READINGS) or "
           "compute them (sigtable --simulate %s)",
           shown.c_str(), reading_word.c_str(), reading_word.c_str());
  return true;
}

} // namespace

bool load_board_for_readings(const char *name, const char *readings, const char *synopsis,
                             structure_file &root, board_record &b, int *status) {
  // The order matters: the signatures are looked for only once B is built. A refusal for want of
  // them leaves *STATUS at the 1 set at the start of the read.
  return read_board_for_readings(name, readings, synopsis, root, b, status) && !said_unsigned(name, b);
}

bool load_any_board(const char *name, structure_file &root, board_record &b) {
  int status = 1;
  return read_board_for_readings(name, nullptr, nullptr, root, b, &status);
}

bool read_board_for_readings(const char *name, const char *readings, const char *synopsis,
                             structure_file &root, board_record &b, int *status) {
  *status = 1;
  held_read held;
  if (!load_structure_held(name, &held, root)) {
    return false;
  }
  // Asked before tell_read, so that a swapped pair gets the one line that explains it and
  // tell_read is not reached.
  if (said_swapped(name, readings, root, held, synopsis)) {
    *status = 2;
    return false;
  }
  if (!tell_read(name, held)) {
    return false;
  }
  try {
    b = make_board(root);
  } catch (const std::bad_alloc &) {
    complain("not enough memory for the nets of %s", name);
    return false;
  }
  return true;
}

std::string pin_in_prompt(const board_record &b, std::uint32_t p) {
  std::string named = pin_with_name(b, p);
  std::string plain = pin_label(b, p);
  if (named != plain) {
    return named;
  }
  std::string label = net_label_of(b, p);
  return plain + (label.empty() ? "" : " (net " + label + ")");
}

// Each text brings its own leading comma or colon, so the caller appends it without a space. A
// kind that is neither of the two tested gets the last text.
const char *why_no_signature(reading_kind kind) {
  return kind == READING_CONTROL   ? ", which holds a control character and is no signature"
         : kind == READING_NO_GATE ? ": the analyser showed no signature, as its gate never opened"
                                   : ", which is no signature: an analyser shows 0-9 A C F H P U";
}

void write_line(const std::string &line) {
  std::string shown = shown_text(line);
  // Added after shown_text, which would turn the line break into ? like other control bytes.
  shown += '\n';
  std::fwrite(shown.data(), 1, shown.size(), stdout);
}

void write_verdict(const search_state &s, const char *structure_name) {
  // The hint comes before the verdict's own lines and does not replace them. With a start pin
  // given, it would be no help and is left out.
  if (s.verdict.kind == VERDICT_NO_OUTPUT && s.progress.start == NOWHERE_ON_BOARD) {
    write_line("No output of the board is known: give the pin to start at, as sigtable --probe " +
               shell_word(structure_name) + " PIN.");
  }
  for (const std::string &line : verdict_lines(s)) {
    write_line(line);
  }
}

int verdict_status(const search_state &s) {
  // With every reading right but one output skipped, unread_outputs is not empty and the status is
  // 1.
  return s.verdict.kind == VERDICT_ALL_RIGHT && unread_outputs(s).empty() ? 0 : 1;
}

// Belongs after the form's last write, because write_line ignores the result of fwrite and a loss
// shows only here. A loss turns any status into 1.
int check_written(int status) {
  if (output_was_lost()) {
    complain("cannot write -: %s", std::strerror(errno));
    return 1;
  }
  return status;
}

std::uint32_t pin_of_reading_line(const board_record &b, const readings_line &at, const line_reader &in,
                                  const char *text, std::size_t length, std::array<reading_word, 2> &words,
                                  chip_seen &seen, bool *warned) {
  // Tested first, since the words of a cut line may themselves be cut short and name another pin.
  if (in.cut) {
    complain("%s:%ld: a line of more than %zu bytes, not a reading", at.name, at.number, LINE_LIMIT);
    *warned = true;
    return NOWHERE_ON_BOARD;
  }
  // The length is tested before memcmp so that a shorter line is not read past its end. A first
  // line of 12 bytes with the mark goes on as 9; without this the mark would stick to the pin's
  // name.
  if (at.number == 1 && length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    length -= 3;
  }
  int count = split_words(text, length, words);
  // Not a fault: *WARNED is left as it was. It is only ever set here, never cleared, so the caller
  // must start it at false, and one bad line then marks the whole file.
  if (count == 0) {
    return NOWHERE_ON_BOARD;
  }
  if (count != 2) {
    complain("%s:%ld: not a reading of the form PIN SIGNATURE", at.name, at.number);
    *warned = true;
    return NOWHERE_ON_BOARD;
  }
  // Only the pin is judged; words[1] goes back unchecked, for the caller to decide whether it is a
  // signature.
  std::uint32_t p = find_read_pin(b, words[0], seen);
  if (p == NOWHERE_ON_BOARD) {
    complain("%s:%ld: %s is not a pin of %s", at.name, at.number,
             shown_text(words[0].text, words[0].length).c_str(), at.structure_name);
    *warned = true;
  }
  return p;
}

} // namespace sigtable::forms
