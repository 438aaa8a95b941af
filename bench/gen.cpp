// Writes a structure file of the given size with field lengths like a real board's, for the benchmark.
#include "chipfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *const chipnames[] = {"NAND gate", "Counter", "Decoder", "Latch", "Buffer", "Flip-flop"};
const char *const chipparts[] = {"74LS00", "74HC161", "74LS138", "74HC573", "74LS244", "74HC74"};
const char *const chipfuncs[] = {"Quad 2-input NAND gate", "Synchronous 4-bit binary counter",
                                 "3-to-8 line decoder",    "Octal transparent latch",
                                 "Octal buffer",           "Dual D-type flip-flop"};
const char *const pinnames[] = {"A1", "B1", "Y1", "GND", "VCC", "CLK", "D0", "Q3", "OE", "RST", "G2A", "CLR"};
const char *const pinfuncs[] = {"Input", "Output", "Clock", "Ground", "Power", "Data bus", "Enable"};
const char modes[] = {'I', 'O', 'B', 'P'};

// A fixed sequence, so that every run measures the same file.
std::uint32_t state = 12345;
std::uint32_t next() {
  state = state * 1664525U + 1013904223U;
  return state >> 8;
}

template <std::size_t N> const char *pick(const char *const (&list)[N]) {
  return list[next() % N];
}

void usage() {
  std::fputs("usage: sigtable_gen OUT CHIPS PINS_PER_CHIP [--lf]\n"
             "       sigtable_gen --sizes\n",
             stderr);
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "--sizes") == 0) {
    std::printf("%zu %zu\n", sizeof(pin), sizeof(chip));
    return 0;
  }
  if (argc < 4 || argc > 5 || (argc == 5 && std::strcmp(argv[4], "--lf") != 0)) {
    usage();
    return 2;
  }
  const char *eol = argc == 5 ? "\n" : "\r\n";
  long chips = std::atol(argv[2]);
  long pins = std::atol(argv[3]);
  FILE *out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  for (long c = 0; c < chips; ++c) {
    std::size_t kind = next() % (sizeof chipnames / sizeof chipnames[0]);
    std::fprintf(out, "U%ld%s%s%s%s%s%s%s", c % 1000 + 1, eol, chipparts[kind], eol, chipnames[kind], eol,
                 chipfuncs[kind], eol);
    for (long p = 0; p < pins; ++p) {
      std::fprintf(out, "%ld%s%s%s%s%s", 10 + p % 90, eol, pick(pinnames), eol, pick(pinfuncs), eol);
      // Two to four connections, each to a pin of another chip.
      int conns = 2 + static_cast<int>(next() % 3);
      for (int k = 0; k < conns; ++k) {
        std::fprintf(out, "%sU%u.%u", k == 0 ? "" : " ", next() % 200 + 1, next() % 40 + 1);
      }
      std::fprintf(out, "%s%c%04X%s", eol, modes[next() % 4], next() % 0x10000, eol);
    }
    std::fputc('$', out);
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
