// Hundreds of whole runs with random standard input: random bytes, random mixes of names, keys and line
// breaks, and plausible dialogues cut anywhere. Whatever comes in, a run ends by itself with status 0,
// writes nothing but texts of the dialogue, and creates or changes no file that was not asked for.
//
// The runs are seeded: a failure names its seed, and SIGTABLE_RANDOM_SEED=N replays the same runs.
#include "runbinary.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs of each kind of input.
const int RUNS = 100;
#ifdef SIGTABLE_UNDER_SANITIZER
const double TIMEOUT = 20.0;
#else
const double TIMEOUT = 3.0;
#endif

// The structure files in every run's folder. Their tables differ from each other, so that a table in
// a file tells which structure file it came from.
const std::map<std::string, std::string> STRUCTURES = {
    {"board.txt", "U1\n74LS00\nNAND gate\nQuad 2-input NAND gate\n1\n1A\nInput\nU4.11\nI7F3A\n"
                  "3\n1Y\nOutput\nU2.1 U3.5\nO0C21\n$U2\n74LS138\nDecoder\n3-to-8 line decoder\n$\n"},
    {"dos board.txt", "U7\r\n74HC161\r\nCounter\r\nSynchronous counter\r\n14\r\nQA\r\nOutput\r\nU3.2\r\nO\r\n"
                      "$\x1a"},
    {"empty.txt", ""},
    {"cut.txt", "U9\n4011\nNOR gate\nQuad NOR\n1\nA\nIn"},
    // Eleven lines too long: ten notices and a count.
    {"long.txt", "U12345\n" + std::string(20, 'M') + "\nName\nFunction\n" +
                     [] {
                       std::string pins;
                       for (int i = 0; i < 5; ++i) {
                         pins += "12345\nP\nF\nC\nI12345678\n";
                       }
                       return pins;
                     }() +
                     "$"},
};

const std::vector<std::string> OTHER_NAMES = {"table.txt",
                                              "out put.txt",
                                              "new",
                                              "",
                                              " ",
                                              ".",
                                              "..",
                                              "board.txt ",
                                              "BOARD.TXT",
                                              "board.txt\r",
                                              std::string(63, 't'),
                                              std::string(64, 'u'),
                                              std::string(120, 'v')};

const std::vector<std::string> KEYS = {"y", "Y", "n", "N", "x", "\n", "\r", " ", "\x1b", "\x7f"};

const std::set<std::string> LINES = {
    "Enter filename.",
    "Enter filename",
    "Filename cannot have more than 63 characters.",
    "Check filename.",
    "Enter 'y' to try again.",
    "Enter 'n' to abort.",
    "Enter option: y/n.",
    "\aInvalid option. Enter 'y' or 'n'.",
    "Check filename. Check the drive.",
    "Write the signature table to a file?",
    ("The structure file ends inside an entry; the last chip was kept as far as "
     "it was read.")};

// Texts that end in the name that was typed.
const std::vector<std::string> NAMED = {
    "Error: cannot open file - ", "Error: the signature table cannot be written to the structure file - "};

const std::regex
    NOTICES("Line [0-9]+ of the structure file is too long; only its first (4|8|14|29|34|99|199) "
            "characters were kept\\.|[0-9]+ more lines of the structure file were too long\\.");

using random_engine = std::mt19937;

template <class T> const T &pick(random_engine &r, const std::vector<T> &v) {
  return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(r)];
}

int below(random_engine &r, int n) {
  return std::uniform_int_distribution<int>(0, n - 1)(r);
}

std::vector<std::string> structure_names() {
  std::vector<std::string> names;
  names.reserve(STRUCTURES.size());
  for (const auto &s : STRUCTURES) {
    names.push_back(s.first);
  }
  return names;
}

std::vector<std::string> all_names() {
  std::vector<std::string> names = structure_names();
  names.insert(names.end(), OTHER_NAMES.begin(), OTHER_NAMES.end());
  return names;
}

// No '/': every name stays inside the run's folder.
char random_byte(random_engine &r) {
  char c = static_cast<char>(below(r, 256));
  return c == '/' ? '_' : c;
}

std::string random_bytes(random_engine &r) {
  std::string s;
  int n = below(r, 200);
  for (int i = 0; i < n; ++i) {
    s.push_back(random_byte(r));
  }
  return s;
}

std::string random_token(random_engine &r) {
  static const std::vector<std::string> NAMES = all_names();
  switch (below(r, 4)) {
  case 0:
    return pick(r, NAMES) + "\n";
  case 1:
    return pick(r, KEYS);
  case 2:
    return std::string(1, random_byte(r));
  default:
    return pick(r, NAMES) + "\n" + pick(r, KEYS);
  }
}

std::string mixes(random_engine &r) {
  std::string s;
  int n = below(r, 12);
  for (int i = 0; i < n; ++i) {
    s += random_token(r);
  }
  return s;
}

// What a user would type: a structure file (after a wrong try or two), then y or n and an output name,
// again with wrong tries; then cut at any byte.
std::string cut_dialogue(random_engine &r) {
  static const std::vector<std::string> NAMES = all_names();
  static const std::vector<std::string> STRUCTURE_NAMES = structure_names();
  std::string s;
  for (int tries = below(r, 3); tries > 0; --tries) {
    s += pick(r, NAMES) + "\n" + pick(r, KEYS);
  }
  s += pick(r, STRUCTURE_NAMES) + "\n";
  s += below(r, 4) == 0 ? pick(r, KEYS) : "y";
  for (int tries = below(r, 3); tries > 0; --tries) {
    s += pick(r, NAMES) + "\n" + pick(r, KEYS);
  }
  s += pick(r, NAMES) + "\n";
  s.resize(static_cast<std::size_t>(below(r, static_cast<int>(s.size()) + 1)));
  return s;
}

std::string escaped(const std::string &s) {
  std::string e;
  for (unsigned char c : s) {
    if (c == '\\') {
      e += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      e.push_back(static_cast<char>(c));
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      e += buffer;
    }
  }
  return e;
}

// True when NAME can be a line that the program read from INPUT and shows: a run of it up to a line
// break (less the CR of a CR LF), its end or a NUL byte (where the name's text ends), or the first 99
// characters of a longer one. WHOLE asks for a line that the program may open: all of it, as typed.
bool typed(const std::string &name, const std::string &input, bool whole = false) {
  for (std::size_t at = input.find(name); at != std::string::npos; at = input.find(name, at + 1)) {
    std::size_t end = at + name.size();
    // A line needs at least one character before the end of the input.
    if ((end == input.size() && !name.empty()) || (end < input.size() && input[end] == '\n') ||
        input.compare(end, 2, "\r\n") == 0) {
      return true;
    }
    if (!whole && ((end < input.size() && input[end] == '\0') || name.size() == 99)) {
      return true;
    }
  }
  return false;
}

// Texts that tell of a failure; a run that gave up after one ends with status 1.
bool told_failure(const std::string &out) {
  return out.find("Error: ") != std::string::npos ||
         out.find("Filename cannot have more than") != std::string::npos;
}

// The table of each structure file, as the program writes it.
std::map<std::string, std::string> tables() {
  std::map<std::string, std::string> t;
  for (const auto &s : STRUCTURES) {
    temporary_folder dir;
    write_file(dir.at("in"), s.second);
    run_binary(dir.path, "in\nyout\n", TIMEOUT * 5);
    t[s.first] = read_file(dir.at("out"));
  }
  return t;
}

unsigned base_seed() {
  const char *env = std::getenv("SIGTABLE_RANDOM_SEED");
  return env != nullptr && *env != '\0' ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : 20240611U;
}

void check_run(const std::string &input, const std::map<std::string, std::string> &table) {
  run_result r;
  std::map<std::string, std::string> before;
  std::map<std::string, std::string> after;
  {
    temporary_folder dir;
    for (const auto &s : STRUCTURES) {
      write_file(dir.at(s.first), s.second);
    }
    before = list_files(dir.path);
    r = run_binary(dir.path, input, TIMEOUT);
    after = list_files(dir.path);
  }

  EXPECT_FALSE(r.timed_out) << "did not end by itself";
  EXPECT_TRUE(r.status == 0 || (r.status == 1 && told_failure(r.out))) << "status " << r.status;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.empty() || r.out.back() == '\n') << "output ends inside a line";
  std::size_t start = 0;
  for (std::size_t line_break = r.out.find('\n'); line_break != std::string::npos;
       line_break = r.out.find('\n', start)) {
    std::string line = r.out.substr(start, line_break - start);
    start = line_break + 1;
    bool known = LINES.count(line) > 0 || std::regex_match(line, NOTICES);
    for (const std::string &text : NAMED) {
      known = known || (line.compare(0, text.size(), text) == 0 && typed(line.substr(text.size()), input));
    }
    EXPECT_TRUE(known) << "not a text of the dialogue: " << escaped(line);
  }

  // Only a table, written to a name that was typed, over no structure file of its own.
  for (const auto &b : before) {
    EXPECT_TRUE(after.count(b.first) > 0) << "removed: " << escaped(b.first);
  }
  int written = 0;
  for (const auto &a : after) {
    auto b = before.find(a.first);
    if (b != before.end() && b->second == a.second) {
      continue;
    }
    ++written;
    EXPECT_TRUE(typed(a.first, input, true)) << "a file not asked for: " << escaped(a.first);
    EXPECT_EQ(r.status, 0) << "a table was written";
    bool is_a_table = false;
    for (const auto &t : table) {
      is_a_table = is_a_table || (t.second == a.second && t.first != a.first);
    }
    EXPECT_TRUE(is_a_table) << escaped(a.first) << " holds no table of another structure file: "
                            << escaped(a.second.substr(0, 200));
    EXPECT_NE(r.out.find("Write the signature table to a file?\n"), std::string::npos);
  }
  EXPECT_LE(written, 1) << "more than one file written";
}

struct kind {
  const char *name;
  std::string (*make)(random_engine &);
};

void PrintTo(const kind &c, std::ostream *os) {
  *os << c.name;
}

class RandomInput : public testing::TestWithParam<kind> {};

TEST_P(RandomInput, EndsCleanlyAndWritesOnlyWhatWasAskedFor) {
  static const std::map<std::string, std::string> TABLE = tables();
  std::set<std::string> distinct;
  for (const auto &t : TABLE) {
    distinct.insert(t.second);
  }
  ASSERT_EQ(distinct.size(), TABLE.size()) << "two structure files give the same table";

  const unsigned seed = base_seed();
  for (int run = 0; run < RUNS; ++run) {
    std::seed_seq seed_sequence{seed, static_cast<unsigned>(run)};
    random_engine r(seed_sequence);
    std::string input = GetParam().make(r);
    SCOPED_TRACE("SIGTABLE_RANDOM_SEED=" + std::to_string(seed) + ", run " + std::to_string(run) +
                 ", input \"" + escaped(input) + "\"");
    check_run(input, TABLE);
    if (HasFailure()) {
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Dialogue, RandomInput,
                         testing::Values(kind{"RandomBytes", random_bytes},
                                         kind{"NamesKeysAndLineBreaks", mixes},
                                         kind{"DialogueCutAnywhere", cut_dialogue}),
                         [](const testing::TestParamInfo<kind> &p) { return p.param.name; });

} // namespace
