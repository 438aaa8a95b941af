// Any bytes as a readings file over a small board, taken line by line as --compare and --learn take
// them: the lines as the line reader hands them out, their words, the pin that the first word names,
// what the second is as a reading, and the readings learned into the board's file. Each is checked
// against a plain reading of the same rules; the file learned into must read back with only its
// signatures changed.
#include "board/nets.h"
#include "board/readings.h"
#include "fuzzcheck.h"
#include "learn/learn.h"
#include "reader/fileowner.h"
#include "reader/linereader.h"
#include "reader/shown.h"
#include "structure/chipfile.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace sigtable::reader;
using namespace sigtable::structure;
using namespace sigtable::board;
using namespace sigtable::learn;

namespace {

// One chip of the board: its system number, and its pins' numbers, modes and signatures.
struct board_chip {
  const char *number;
  std::vector<std::string> pins;
  const char *modes; // one a pin, repeated
};

// Pins in order and out of it, a chip of more pins than the small chips' scan, a repeated system
// number, numbers in small letters, and two pins that differ only in case: the ways a pin is looked up.
std::string board_text() {
  std::vector<board_chip> chips;
  std::vector<std::string> in_order;
  for (int k = 1; k <= 14; ++k) {
    in_order.push_back(std::to_string(k));
  }
  chips.push_back({"U1", in_order, "IIOX"});
  chips.push_back({"U2", {"3", "1", "2", "A", "1", "10"}, "OIBP"});
  chips.push_back({"ic3", {"1", "b2", "B3"}, "IO"});
  chips.push_back({"U1", {"15", "1"}, "O"});
  std::vector<std::string> many;
  for (int k = 70; k >= 1; --k) {
    many.push_back(std::to_string(k));
  }
  many.emplace_back("7");
  chips.push_back({"J1", many, "IOB"});
  chips.push_back({"Ab", {"a1", "A1", "x"}, "I"});
  std::string text;
  std::size_t net = 0;
  for (const board_chip &c : chips) {
    text += std::string(c.number) + "\nSN74LS00N\nPart\nFunction\n";
    for (std::size_t k = 0; k < c.pins.size(); ++k) {
      // Every third pin on a net of its own, the rest two by two, so that a reading is given to others.
      std::string connections = k % 3 == 0 ? "" : "N" + std::to_string(net++ / 2);
      const char mode = c.modes[k % std::strlen(c.modes)];
      text +=
          c.pins[k] + "\nName\nFunction\n" + connections + "\n" + mode + (k % 2 == 0 ? "" : "7F3A") + "\n";
    }
    text += "$";
  }
  return text;
}

struct fixed_board {
  structure_file root;
  board_record b;
  std::string bytes;
};

const fixed_board &the_board() {
  static const fixed_board *held = [] {
    auto *f = new fixed_board;
    f->bytes = board_text();
    read_fault fault = READ_OK;
    read_notes notes;
    check(read_structure_bytes(f->root, f->bytes.data(), f->bytes.size(), &fault, &notes),
          "the fuzzer's own board does not read");
    check(notes.lines_cut == 0 && !notes.ends_inside, "the fuzzer's own board is cut");
    f->b = make_board(f->root);
    return f;
  }();
  return *held;
}

// A line as a line reader hands it out, and whether it was cut.
struct text_line {
  std::string text;
  bool cut;
  bool operator==(const text_line &other) const { return text == other.text && cut == other.cut; }
};

// The lines of TEXT as a line reader must give them: without their LF and one CR before it, each held
// to LINE_LIMIT bytes, the last one without an LF when it holds a byte.
std::vector<text_line> plain_lines(const std::string &text) {
  std::vector<text_line> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    bool cut = line.size() > LINE_LIMIT;
    if (cut) {
      line.resize(LINE_LIMIT);
    } else if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back({line, cut});
  }
  return lines;
}

// The lines that a line reader over TEXT with a chunk of CHUNK bytes hands out.
std::vector<text_line> read_lines(std::string &text, std::size_t chunk) {
  std::vector<text_line> lines;
  if (text.empty()) {
    return lines;
  }
  file_owner stream(fmemopen(&text[0], text.size(), "r"));
  FILE *fp = stream.fp;
  check(fp != nullptr, "fmemopen failed");
  line_reader in{fp, std::vector<char>(chunk), 0, 0, {}};
  const char *line = nullptr;
  std::size_t len = 0;
  while (next_line(in, &line, &len)) {
    check(len <= LINE_LIMIT, "a line past the limit");
    lines.push_back({std::string(line, len), in.cut});
  }
  check(std::ferror(fp) == 0, "a memory stream failed");
  return lines;
}

// The words of LINE before a '#', split at blanks and tabs.
std::vector<std::string> plain_words(const std::string &line) {
  std::vector<std::string> words;
  std::string reading_word;
  for (char c : line.substr(0, line.find('#'))) {
    if (c == ' ' || c == '\t') {
      if (!reading_word.empty()) {
        words.push_back(reading_word);
      }
      reading_word.clear();
    } else {
      reading_word += c;
    }
  }
  if (!reading_word.empty()) {
    words.push_back(reading_word);
  }
  return words;
}

std::string folded(std::string_view text) {
  std::string s(text);
  for (char &c : s) {
    c = static_cast<char>(capital(c));
  }
  return s;
}

// The pin that TEXT names, found by a look at every pin: the first pin so numbered of the first chip of
// that system number, byte for byte; else, capitals and small letters alike, the first pin so named
// when every pin so named is named by the same bytes.
std::uint32_t plain_pin(const board_record &b, std::string_view text) {
  std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) {
    return NOWHERE_ON_BOARD;
  }
  std::string_view name = text.substr(0, dot);
  std::string_view number = text.substr(dot + 1);
  for (std::uint32_t c = 0; c < b.chips.size(); ++c) {
    if (field_text(b, b.chips[c]->system_number) != name) {
      continue;
    }
    for (std::uint32_t p = b.first_pin[c]; p < b.first_pin[c + 1]; ++p) {
      if (field_text(b, b.pins[p]->number) == number) {
        return p;
      }
    }
    break;
  }
  // Only numbers of up to four bytes are told apart so.
  if (name.size() > 4 || number.size() > 4) {
    return NOWHERE_ON_BOARD;
  }
  std::uint32_t found = NOWHERE_ON_BOARD;
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    std::string_view chip_number = field_text(b, b.chips[b.chip_of[p]]->system_number);
    std::string_view pin_number = field_text(b, b.pins[p]->number);
    if (folded(chip_number) != folded(name) || folded(pin_number) != folded(number)) {
      continue;
    }
    if (found == NOWHERE_ON_BOARD) {
      found = p;
    } else if (field_text(b, b.chips[b.chip_of[found]]->system_number) != chip_number ||
               field_text(b, b.pins[found]->number) != pin_number) {
      return NOWHERE_ON_BOARD;
    }
  }
  return found;
}

// What TEXT is as a reading, by its bytes; a byte above 127 is left to the shown text's test.
reading_kind plain_kind(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t");
  text = first == std::string_view::npos ? std::string_view() : text.substr(first);
  text = text.substr(0, text.find_last_not_of(" \t") + 1);
  bool high = false;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      return READING_CONTROL;
    }
    high = high || u >= 0x80;
  }
  if (high && holds_control(text.data(), text.size())) {
    return READING_CONTROL;
  }
  if (!text.empty() && text.find_first_not_of('-') == std::string_view::npos) {
    return READING_NO_GATE;
  }
  return text.find_first_not_of("0123456789ACFHPUacfhpu") == std::string_view::npos ? READING_SIGNATURE
                                                                                    : READING_FOREIGN;
}

bool within(const reading_word &w, const std::string &line) {
  return w.length == 0 || (w.text >= line.data() && w.text + w.length <= line.data() + line.size());
}

// The file learned into, read back: every field as it was but the signatures of the pins read, which
// hold their net's first reading (or had it already in other capitals), or their own for a cut pin.
// LEARNED is each pin's, empty for none.
void check_learned(const fixed_board &f, const learning &l, const std::vector<std::string> &learned) {
  std::string out;
  check(put_learned(l,
                    [&](const char *text, std::size_t len) {
                      out.append(text, len);
                      return true;
                    }),
        "the learned file is not put");
  structure_file root;
  read_fault fault = READ_OK;
  read_notes notes;
  check(read_structure_bytes(root, out.data(), out.size(), &fault, &notes), "the learned file does not read");
  check(root.chips.size() == f.root.chips.size() && root.pins.size() == f.root.pins.size(),
        "the learned file reads as another board");
  check(notes.lines_cut == 0, "a learned line is cut");
  for (std::uint32_t p = 0; p < root.pins.size(); ++p) {
    const pin &was = f.root.pins[p];
    const pin &now = root.pins[p];
    check(field_text(root, now.number) == field_text(f.root, was.number) &&
              field_text(root, now.connections) == field_text(f.root, was.connections) &&
              now.mode == was.mode,
          "learning changed a pin's other fields");
    check(!l.writes[p] || !learned[p].empty(), "a signature written where nothing was read");
    // A signature that is the reading in other capitals stands as it is.
    const std::string_view signature = field_view(root, now.signature);
    check(l.writes[p] ? signature == learned[p] : signature == field_view(f.root, was.signature),
          "a signature written is not the reading, or one not written changed");
    check(learned[p].empty() || folded(signature) == folded(learned[p]),
          "a signature is not the one learned");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fixed_board &f = the_board();
  const board_record &b = f.b;
  std::string text(reinterpret_cast<const char *>(data), size);
  const std::vector<text_line> lines = plain_lines(text);
  // A chunk of a few bytes splits lines over chunks; one of the program's size, rarely.
  std::string copy = text;
  check(read_lines(copy, 7) == lines, "the lines read over small chunks are not the file's");
  check(read_lines(copy, CHUNK_SIZE) == lines, "the lines read are not the file's");

  learning l = start_learning(b, {f.root.bytes.data(), f.root.size});
  // Of each pin, what the learning must write into it: its net's first reading taken, or a cut pin's own.
  std::vector<std::string> learned(b.pins.size());
  std::vector<std::string> net_reading(net_count(b));
  chip_seen seen;
  long number = 0;
  for (const text_line &read : lines) {
    ++number;
    // A cut line is refused before its words are looked at.
    if (read.cut) {
      continue;
    }
    const std::string &line = read.text;
    std::array<reading_word, 2> words{};
    const int count = split_words(line.data(), line.size(), words);
    const std::vector<std::string> plain = plain_words(line);
    check(count == static_cast<int>(std::min<std::size_t>(plain.size(), 3)), "a line's words miscounted");
    for (int k = 0; k < std::min(count, 2); ++k) {
      check(within(words[k], line), "a word outside its line");
      check(std::string(words[k].text, words[k].length) == plain[k], "a word is not the line's");
    }
    if (count != 2) {
      continue;
    }
    const std::uint32_t p = find_read_pin(b, words[0], seen);
    chip_seen fresh;
    check(p == find_read_pin(b, words[0], fresh), "the chip of the reading before found another pin");
    check(p == plain_pin(b, plain[0]), "a reading's pin is not the one it names");
    check(p == NOWHERE_ON_BOARD || p < b.pins.size(), "a pin off the board");
    const reading_kind kind = reading_kind_of(words[1].text, words[1].length);
    check(kind == plain_kind(plain[1]), "a reading taken for what it is not");
    if (p == NOWHERE_ON_BOARD) {
      continue;
    }
    const std::size_t notes = l.notes.size();
    const bool taken = take_learned(l, p, words[1].text, words[1].length, number);
    check(taken == (l.notes.size() == notes || l.notes[notes].kind > LEARN_CONFLICT), "a note for a reading");
    const bool fits = kind == READING_SIGNATURE && plain[1].size() <= SIGNATURE_LENGTH;
    check(!taken || fits, "a reading taken that is no signature");
    if (!taken) {
      continue;
    }
    if (is_cut_pin(b, p)) {
      learned[p] = learned[p].empty() ? plain[1] : learned[p];
      continue;
    }
    std::string &first = net_reading[b.net_of[p]];
    check(first.empty() || folded(first) == folded(plain[1]), "a net took two readings");
    first = first.empty() ? plain[1] : first;
  }
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    if (!is_cut_pin(b, p)) {
      learned[p] = net_reading[b.net_of[p]];
    }
  }
  check_learned(f, l, learned);
  return 0;
}
