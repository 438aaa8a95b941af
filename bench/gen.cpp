// Writes a structure file of the given size with field lengths like a real board's, for the benchmark.
#include "board/netkeys.h"
#include "reader/fileowner.h"
#include "structure/chipfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace sigtable::reader;
using namespace sigtable::structure;
using namespace sigtable::board;

namespace {

const char *const CHIP_NAMES[] = {"NAND gate", "Counter", "Decoder", "Latch", "Buffer", "Flip-flop"};
const char *const CHIP_PARTS[] = {"74LS00", "74HC161", "74LS138", "74HC573", "74LS244", "74HC74"};
const char *const CHIP_FUNCTIONS[] = {"Quad 2-input NAND gate", "Synchronous 4-bit binary counter",
                                      "3-to-8 line decoder",    "Octal transparent latch",
                                      "Octal buffer",           "Dual D-type flip-flop"};
const char *const PIN_NAMES[] = {"A1", "B1", "Y1", "GND", "VCC", "CLK",
                                 "D0", "Q3", "OE", "RST", "G2A", "CLR"};
const char *const PIN_FUNCTIONS[] = {"Input", "Output", "Clock", "Ground", "Power", "Data bus", "Enable"};
const char MODES[] = {'I', 'O', 'B', 'P'};

// A fixed sequence, so that every run measures the same file.
std::uint32_t state = 12345;
std::uint32_t next() {
  state = state * 1664525U + 1013904223U;
  return state >> 8;
}

template <std::size_t N> const char *pick(const char *const (&list)[N]) {
  return list[next() % N];
}

// The number that TEXT begins with, 0 when it begins with none, as a count on the command line is read.
long number_of(const char *text) {
  return std::strtol(text, nullptr, 10);
}

void usage() {
  std::fputs("usage: sigtable_gen OUT CHIPS PINS_PER_CHIP [--lf]\n"
             "       sigtable_gen --board OUT READINGS CHIPS PINS_PER_CHIP\n"
             "       sigtable_gen --crowded|--ordered chips|pins OUT READINGS COUNT\n"
             "       sigtable_gen --netlist OUT COMPONENTS PINS_PER_COMPONENT\n"
             "       sigtable_gen --crowded|--ordered refs OUT COUNT\n"
             "       sigtable_gen --sizes\n",
             stderr);
}

// A system chip number of its own for each of up to 1,213,056 chips, in four characters: a letter and
// three digits of base 36.
std::string system_number_of(long c) {
  static const char DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(4, ' ');
  for (int k = 3; k > 0; --k) {
    s[static_cast<std::size_t>(k)] = DIGITS[c % 36];
    c /= 36;
  }
  s[0] = static_cast<char>('A' + c % 26);
  return s;
}

// Four characters that a signature analyser shows, one for each of the low four hex digits of V.
std::string signature_text(unsigned v) {
  static const char SHOWN[] = "0123456789ACFHPU";
  std::string s(4, '0');
  for (std::size_t k = 4; k-- > 0; v >>= 4U) {
    s[k] = SHOWN[v & 15U];
  }
  return s;
}

// The program's mixer of keys before it was seeded for each run.
std::uint64_t unseeded_mix(std::uint64_t k) {
  k ^= k >> 30U;
  k *= 0xBF58476D1CE4E5B9U;
  k ^= k >> 27U;
  k *= 0x94D049BB133111EBU;
  k ^= k >> 31U;
  return k;
}

// COUNT numbers of four letters and digits, the first a letter, that the unseeded mixer sends into the
// first 256 slots of a table for COUNT keys, so that they all fall into one cluster there; or, when
// CROWDED is false, COUNT numbered in order.
std::vector<std::string> picked_numbers(std::size_t count, bool crowded) {
  static const char CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t n = sizeof CHARS - 1;
  const std::uint64_t mask = table_size(count) - 1;
  std::vector<std::string> numbers;
  for (std::size_t i = 0; numbers.size() < count && i < 52 * n * n * n; ++i) {
    if (!crowded) {
      numbers.push_back(system_number_of(static_cast<long>(i)));
      continue;
    }
    std::string s = {CHARS[i % 52], CHARS[i / 52 % n], CHARS[i / 52 / n % n], CHARS[i / 52 / n / n]};
    std::uint64_t key = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      key |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[k])) << (8 * k);
    }
    if ((unseeded_mix(key) & mask) < 256) {
      numbers.push_back(s);
    }
  }
  return numbers;
}

// The import's slot of a reference of eight bytes before its table was seeded for each run, in a table
// of SIZE slots.
std::uint64_t unseeded_slot(const std::string &ref, std::uint64_t size) {
  std::uint64_t key = 0;
  std::memcpy(&key, ref.data(), sizeof key);
  return (key * 0x9E3779B97F4A7C15U >> 32U) & (size - 1);
}

// The pins of each component of a netlist of crafted references: few, so that the references are most
// of what is looked up.
constexpr long REF_PINS = 4;

// COUNT references of eight capitals and digits, the first a capital, that the unseeded slot sends into
// the first 256 slots of the import's table for COUNT parts; or, when CROWDED is false, COUNT in order.
std::vector<std::string> picked_references(long count, bool crowded) {
  static const char CHARS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::uint64_t size = std::max<std::uint64_t>(1024, table_size(static_cast<std::size_t>(count)));
  std::vector<std::string> refs;
  for (std::uint64_t i = 0; static_cast<long>(refs.size()) < count; ++i) {
    std::string s(8, 'A');
    s[0] = CHARS[10 + i % 26];
    for (std::uint64_t k = 7, v = i / 26; k > 0; --k, v /= 36) {
      s[k] = CHARS[v % 36];
    }
    if (!crowded || unseeded_slot(s, size) < 256) {
      refs.push_back(s);
    }
  }
  return refs;
}

// A consistent board: the first half of each chip's pins are inputs, the second half outputs, and
// output K of each chip drives input K of the next; each connection is written at both of its ends, and
// both carry the same signature. READINGS holds the right reading of every pin. The chips' system
// numbers are NUMBERS.
int write_board(const char *name, const char *readings_name, const std::vector<std::string> &numbers,
                long pins) {
  const long chips = static_cast<long>(numbers.size());
  file_owner board_out(std::fopen(name, "wb"));
  file_owner readings_out(std::fopen(readings_name, "wb"));
  FILE *out = board_out.fp;
  FILE *readings = readings_out.fp;
  if (out == nullptr || readings == nullptr) {
    std::perror(out == nullptr ? name : readings_name);
    return 1;
  }
  const long half = pins / 2;
  // The signature of the net that output K of chip C drives, and of the input that it drives.
  auto net_signature = [](long c, long k) {
    return static_cast<unsigned>((c * 7919 + k * 104729) % 0x10000);
  };
  for (long c = 0; c < chips; ++c) {
    const std::string &system_number = numbers[static_cast<std::size_t>(c)];
    std::size_t kind = next() % (sizeof CHIP_NAMES / sizeof CHIP_NAMES[0]);
    std::fprintf(out, "%s\r\n%s\r\n%s\r\n%s\r\n", system_number.c_str(), CHIP_PARTS[kind], CHIP_NAMES[kind],
                 CHIP_FUNCTIONS[kind]);
    for (long p = 1; p <= pins; ++p) {
      const bool input = p <= half;
      const long k = input ? p : p - half;
      std::string conn;
      unsigned signature = 0;
      if (input && c > 0) {
        conn = numbers[static_cast<std::size_t>(c - 1)] + "." + std::to_string(half + k);
        signature = net_signature(c - 1, k);
      } else if (!input && c + 1 < chips) {
        conn = numbers[static_cast<std::size_t>(c + 1)] + "." + std::to_string(k);
        signature = net_signature(c, k);
      } else {
        signature = net_signature(c, k + pins);
      }
      const std::string text = signature_text(signature);
      std::fprintf(out, "%ld\r\n%s%ld\r\n%s\r\n%s\r\n%c%s\r\n", p, input ? "IN" : "OUT", k,
                   input ? "Input" : "Output", conn.c_str(), input ? 'I' : 'O', text.c_str());
      std::fprintf(readings, "%s.%ld %s\n", system_number.c_str(), p, text.c_str());
    }
    std::fputc('$', out);
  }
  if (close_output(board_out) != 0 || close_output(readings_out) != 0) {
    std::perror(name);
    return 1;
  }
  return 0;
}

// A consistent board of one chip, P, whose pins are numbered NUMBERS: each pin of an even place an
// output that drives the pin after it, written at both ends, with a signature of their own.
int write_pin_board(const char *name, const char *readings_name, const std::vector<std::string> &numbers) {
  file_owner board_out(std::fopen(name, "wb"));
  file_owner readings_out(std::fopen(readings_name, "wb"));
  FILE *out = board_out.fp;
  FILE *readings = readings_out.fp;
  if (out == nullptr || readings == nullptr) {
    std::perror(out == nullptr ? name : readings_name);
    return 1;
  }
  std::fputs("P\r\n74LS244\r\nBuffer\r\nOctal buffer\r\n", out);
  for (std::size_t p = 0; p < numbers.size(); ++p) {
    const bool input = p % 2 == 1;
    const std::size_t other = input ? p - 1 : p + 1;
    const std::string conn = other < numbers.size() ? "P." + numbers[other] : "";
    const std::string text = signature_text(static_cast<unsigned>(p / 2 * 7919));
    std::fprintf(out, "%s\r\n%s\r\n%s\r\n%s\r\n%c%s\r\n", numbers[p].c_str(), input ? "IN" : "OUT",
                 input ? "Input" : "Output", conn.c_str(), input ? 'I' : 'O', text.c_str());
    std::fprintf(readings, "P.%s %s\n", numbers[p].c_str(), text.c_str());
  }
  std::fputc('$', out);
  if (close_output(board_out) != 0 || close_output(readings_out) != 0) {
    std::perror(name);
    return 1;
  }
  return 0;
}

// The pins of a netlist's component: the first two fifths inputs, the next two fifths outputs, then
// unconnected inputs, and the last two ground and supply.
const char *pin_type_of(long p, long pins) {
  if (p == pins - 1) {
    return "power_in";
  }
  if (p == pins) {
    return "power_in";
  }
  return p <= pins * 2 / 5 ? "input" : p <= pins * 4 / 5 ? "output" : "input+no_connect";
}

void write_components(FILE *out, const std::vector<std::string> &refs) {
  std::fputs("  (components\n", out);
  for (std::size_t c = 0; c < refs.size(); ++c) {
    std::size_t kind = next() % (sizeof CHIP_NAMES / sizeof CHIP_NAMES[0]);
    std::fprintf(out,
                 "    (comp (ref \"%s\")\n"
                 "      (value \"%s\")\n"
                 "      (footprint \"Package_DIP:DIP-20_W7.62mm\")\n"
                 "      (datasheet \"http://www.ti.com/lit/gpn/sn%s\")\n"
                 "      (libsource (lib \"74xx\") (part \"%s\") (description \"%s\"))\n"
                 "      (property (name \"Sheetname\") (value \"\"))\n"
                 "      (property (name \"Sheetfile\") (value \"bench.kicad_sch\"))\n"
                 "      (sheetpath (names \"/\") (tstamps \"/\"))\n"
                 "      (tstamps \"%08x-5a0e-4d6b-9d7e-%012lx\"))\n",
                 refs[c].c_str(), CHIP_PARTS[kind], CHIP_PARTS[kind], CHIP_PARTS[kind], CHIP_FUNCTIONS[kind],
                 static_cast<unsigned>(next()), static_cast<long>(c));
  }
  std::fputs("  )\n", out);
}

void write_node(FILE *out, const std::string &ref, long p, long pins) {
  std::fprintf(out, "      (node (ref \"%s\") (pin \"%ld\") (pinfunction \"%s\") (pintype \"%s\"))\n",
               ref.c_str(), p, PIN_NAMES[(p - 1) % (sizeof PIN_NAMES / sizeof PIN_NAMES[0])],
               pin_type_of(p, pins));
}

// A netlist as KiCad 7 writes it of the components REFS: output K of each component drives input K of
// the next, the last inputs are unconnected, and every component's last two pins are on GND and VCC.
int write_netlist(const char *name, const std::vector<std::string> &refs, long pins) {
  const long components = static_cast<long>(refs.size());
  file_owner netlist_out(std::fopen(name, "wb"));
  FILE *out = netlist_out.fp;
  if (out == nullptr) {
    std::perror(name);
    return 1;
  }
  std::fputs("(export (version \"E\")\n  (design\n    (source \"/home/tech/bench/bench.kicad_sch\")\n"
             "    (date \"Sat 12 Oct 2024 10:12:03\")\n    (tool \"Eeschema 7.0.10\"))\n",
             out);
  write_components(out, refs);
  std::fputs("  (nets\n", out);
  long code = 1;
  for (const char *power : {"GND", "VCC"}) {
    std::fprintf(out, "    (net (code \"%ld\") (name \"%s\")\n", code++, power);
    for (long c = 0; c < components; ++c) {
      write_node(out, refs[static_cast<std::size_t>(c)], power[0] == 'G' ? pins - 1 : pins, pins);
    }
    std::fputs("    )\n", out);
  }
  const long inputs = pins * 2 / 5;
  for (long c = 0; c < components; ++c) {
    for (long p = 1; p <= pins - 2; ++p) {
      bool drives = p > inputs && p <= 2 * inputs;
      bool driven = p <= inputs && c > 0;
      if (!drives && driven) {
        continue;
      }
      if (drives) {
        std::fprintf(out, "    (net (code \"%ld\") (name \"Net-(%s-Pad%ld)\")\n", code++,
                     refs[static_cast<std::size_t>(c)].c_str(), p);
        write_node(out, refs[static_cast<std::size_t>(c)], p, pins);
        if (c + 1 < components) {
          write_node(out, refs[static_cast<std::size_t>(c + 1)], p - inputs, pins);
        }
      } else {
        std::fprintf(out, "    (net (code \"%ld\") (name \"unconnected-(%s-Pad%ld)\")\n", code++,
                     refs[static_cast<std::size_t>(c)].c_str(), p);
        write_node(out, refs[static_cast<std::size_t>(c)], p, pins);
      }
      std::fputs("    )\n", out);
    }
  }
  std::fputs("  )\n)\n", out);
  if (close_output(netlist_out) != 0) {
    std::perror(name);
    return 1;
  }
  return 0;
}

// The boards of COUNT chips of two pins, or of one chip of COUNT pins, with numbers crowded or in order.
int write_picked(const char *how, const char *kind, const char *name, const char *readings_name, long count) {
  const bool crowded = std::strcmp(how, "--crowded") == 0;
  std::vector<std::string> numbers = picked_numbers(static_cast<std::size_t>(count), crowded);
  if (numbers.size() != static_cast<std::size_t>(count)) {
    std::fprintf(stderr, "sigtable_gen: only %zu such numbers\n", numbers.size());
    return 1;
  }
  if (std::strcmp(kind, "pins") == 0) {
    return write_pin_board(name, readings_name, numbers);
  }
  return write_board(name, readings_name, numbers, 2);
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "--sizes") == 0) {
    std::printf("%zu %zu\n", sizeof(pin), sizeof(chip));
    return 0;
  }
  if (argc == 6 && std::strcmp(argv[1], "--board") == 0) {
    std::vector<std::string> numbers;
    for (long c = 0; c < number_of(argv[4]); ++c) {
      numbers.push_back(system_number_of(c));
    }
    return write_board(argv[2], argv[3], numbers, number_of(argv[5]));
  }
  if (argc == 6 && (std::strcmp(argv[1], "--crowded") == 0 || std::strcmp(argv[1], "--ordered") == 0) &&
      (std::strcmp(argv[2], "chips") == 0 || std::strcmp(argv[2], "pins") == 0)) {
    return write_picked(argv[1], argv[2], argv[3], argv[4], number_of(argv[5]));
  }
  if (argc == 5 && std::strcmp(argv[1], "--netlist") == 0) {
    std::vector<std::string> refs;
    for (long c = 0; c < number_of(argv[3]); ++c) {
      refs.push_back(system_number_of(c));
    }
    return write_netlist(argv[2], refs, number_of(argv[4]));
  }
  if (argc == 5 && (std::strcmp(argv[1], "--crowded") == 0 || std::strcmp(argv[1], "--ordered") == 0) &&
      std::strcmp(argv[2], "refs") == 0) {
    return write_netlist(
        argv[3], picked_references(number_of(argv[4]), std::strcmp(argv[1], "--crowded") == 0), REF_PINS);
  }
  if (argc < 4 || argc > 5 || (argc == 5 && std::strcmp(argv[4], "--lf") != 0)) {
    usage();
    return 2;
  }
  const char *line_end = argc == 5 ? "\n" : "\r\n";
  long chips = number_of(argv[2]);
  long pins = number_of(argv[3]);
  file_owner output(std::fopen(argv[1], "wb"));
  FILE *out = output.fp;
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  // U1 to U999: a system chip number fits its field of four characters.
  for (long c = 0; c < chips; ++c) {
    std::size_t kind = next() % (sizeof CHIP_NAMES / sizeof CHIP_NAMES[0]);
    std::fprintf(out, "U%ld%s%s%s%s%s%s%s", c % 999 + 1, line_end, CHIP_PARTS[kind], line_end,
                 CHIP_NAMES[kind], line_end, CHIP_FUNCTIONS[kind], line_end);
    for (long p = 0; p < pins; ++p) {
      std::fprintf(out, "%ld%s%s%s%s%s", 10 + p % 90, line_end, pick(PIN_NAMES), line_end,
                   pick(PIN_FUNCTIONS), line_end);
      // Two to four connections, each to a pin of another chip.
      int connection_count = 2 + static_cast<int>(next() % 3);
      for (int k = 0; k < connection_count; ++k) {
        std::fprintf(out, "%sU%u.%u", k == 0 ? "" : " ", next() % 200 + 1, next() % 40 + 1);
      }
      std::fprintf(out, "%s%c%04X%s", line_end, MODES[next() % 4], next() % 0x10000, line_end);
    }
    std::fputc('$', out);
  }
  if (close_output(output) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
