// sigtable --learn STRUCTURE [READINGS [OUTPUT]]: signatures learned from a known-good board, from a
// file of readings or typed at the console, and written into the structure file. What is written where
// is left to learn/, the files to learnio, the readings' words to the readings, the typed line to the
// console.
#include "forms/learnform.h"

#include "board/board.h"
#include "board/readings.h"
#include "dialogue/console.h"
#include "find/probe.h"
#include "forms/learnio.h"
#include "forms/searchio.h"
#include "learn/learn.h"
#include "reader/shown.h"
#include "reader/stdstreams.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace sigtable::forms {

using namespace sigtable::reader;
using namespace sigtable::board;
using namespace sigtable::dialogue;
using namespace sigtable::find;
using namespace sigtable::learn;
using namespace sigtable::structure;

namespace {

const char LEARN_USAGE[] = "Usage: sigtable --learn STRUCTURE [READINGS [OUTPUT]]\n";

int learn_from_file(const char *name, const char *readings, const char *output) {
  if (is_standard_name(name) && is_standard_name(readings)) {
    complain("the structure file and the readings cannot both be standard input");
    return 2;
  }
  learn_file f;
  f.name = name;
  f.readings = readings;
  if (!load_learn_file(f)) {
    return f.swapped ? 2 : 1;
  }
  if (output == nullptr && is_standard_name(name)) {
    output = "-";
  }
  if (output != nullptr && is_input_file(output, f.structure.in.fp)) {
    refuse(output, "output", "is the structure file");
    return 1;
  }
  if (output == nullptr && !is_replaceable(f)) {
    return 1;
  }
  drop_links(f.b);
  const byte_view bytes{f.structure.root.bytes.data(), f.structure.root.size};
  learning l = start_learning(f.b, bytes, keep_places(f.b, bytes));
  int status = learn_readings(readings, output, l, f);
  if (status < 0) {
    return 1;
  }
  // Nothing learned is nothing to replace.
  if (output == nullptr && l.pins == 0) {
    return status;
  }
  return write_learned(l, f, output, false) ? status : 1;
}

std::string counted(std::size_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A line typed at PROMPT into TYPED, and its first two words in WORDS, *COUNT of them; LINE_NONE at the
// end of input.
line_read ask_words(const std::string &prompt, std::array<char, TYPED_READING_SIZE> &typed,
                    std::array<reading_word, 2> &words, int *count) {
  line_read got = read_prompt_line(typed.data(), typed.size(), prompt.c_str());
  if (got != LINE_NONE) {
    words = {};
    *count = split_words(typed.data(), std::strlen(typed.data()), words);
  }
  return got;
}

// Asks for the reading of pin P until one is typed that can be taken; false at the end of input.
bool ask_reading(learning &l, const learn_file &f, std::uint32_t p, std::size_t &told) {
  // A pin that the set-up cuts from its net is read on the side that the jig leaves on the board.
  std::string prompt =
      "Probe " + shown_text(pin_in_prompt(f.b, p)) + (is_cut_pin(f.b, p) ? " (the jig's side)" : "") + ": ";
  std::array<char, TYPED_READING_SIZE> typed{};
  std::array<reading_word, 2> words{};
  int count = 0;
  for (;;) {
    line_read got = ask_words(prompt, typed, words, &count);
    if (got == LINE_NONE) {
      return false;
    }
    if (count == 0 && got == LINE_WHOLE) {
      return true;
    }
    if (count == 1 && got == LINE_WHOLE) {
      bool taken = take_learned(l, p, words[0].text, words[0].length, 0);
      tell_learned(l, f, nullptr, told, true);
      if (taken) {
        return true;
      }
    } else {
      std::puts("Type the signature alone, or Enter to skip the net.");
    }
  }
}

// Asks whether the COUNT pins that connect to nothing are read too, a line answered y or n; no at the end
// of input.
bool ask_unconnected(std::size_t count) {
  std::string prompt =
      "Read the " + counted(count, "pin that connects", "pins that connect") + " to nothing? y/n ";
  std::array<char, TYPED_READING_SIZE> typed{};
  std::array<reading_word, 2> words{};
  int n = 0;
  for (;;) {
    line_read got = ask_words(prompt, typed, words, &n);
    if (got == LINE_NONE) {
      return false;
    }
    if (n == 1 && got == LINE_WHOLE && words[0].length == 1 &&
        (capital(words[0].text[0]) == 'Y' || capital(words[0].text[0]) == 'N')) {
      return capital(words[0].text[0]) == 'Y';
    }
    std::puts("Type y to read them, or n to leave them.");
  }
}

int learn_at_console(const char *name) {
  if (is_standard_name(name)) {
    complain("the structure file cannot be standard input: the readings are typed there");
    return 2;
  }
  learn_file f;
  f.name = name;
  if (!load_learn_file(f)) {
    return 1;
  }
  if (reads_structure(stdin, f.structure.in.fp)) {
    complain("standard input is the structure file; its readings are not read from it");
    return 1;
  }
  if (is_input_file("-", f.structure.in.fp)) {
    refuse("-", "walk's output", "is the structure file");
    return 1;
  }
  // Told before the first reading is typed, rather than after it, lost.
  if (!is_replaceable(f) || !replaceable(name)) {
    return 1;
  }
  drop_links(f.b);
  const byte_view bytes{f.structure.root.bytes.data(), f.structure.root.size};
  learning l = start_learning(f.b, bytes, keep_places(f.b, bytes));
  std::vector<std::uint32_t> order = walk_order(f.b);
  // Pins that connect to nothing come last, and only when asked for: a board has many.
  const std::size_t unconnected = unconnected_last(f.b, order);
  std::size_t told = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::uint32_t p = order[k];
    if (k == order.size() - unconnected && !ask_unconnected(unconnected)) {
      break;
    }
    std::size_t before = l.nets;
    if (!ask_reading(l, f, p, told)) {
      break;
    }
    // Written at once, so that a run cut short loses nothing typed.
    if (l.nets != before && !write_learned(l, f, nullptr, true)) {
      return 1;
    }
  }
  std::printf("Learned %s (%s); %s no signature yet.\n", counted(l.nets, "net", "nets").c_str(),
              counted(l.pins, "pin", "pins").c_str(),
              counted(order.size() - l.nets, "net has", "nets have").c_str());
  return output_was_lost() ? 1 : 0;
}

} // namespace

int run_learn(int count, char **names) {
  if (count < 1 || count > 3) {
    std::fputs(LEARN_USAGE, stderr);
    return 2;
  }
  return run_search(names[0], [&] {
    return count == 1 ? learn_at_console(names[0])
                      : learn_from_file(names[0], names[1], count == 3 ? names[2] : nullptr);
  });
}

} // namespace sigtable::forms
