// Writes a board for the simulation's benchmark: a 16-bit counter of four 74LS161s, whose top bit
// starts and stops the analyser every 65,536 clocks, and after it gates, flip-flops and decoders fed
// from the nets before them, with the set-up that runs it.
#include "reader/fileowner.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sigtable::reader;

namespace {

struct writer {
  FILE *out;                     // the board's, owned by the caller
  std::vector<std::string> pool; // the nets that later chips take their inputs from
  long chips = 0;
};

void chip_head(writer &w, const char *part, const char *name) {
  std::fprintf(w.out, "%sU%ld\n%s\n%s\nBenchmark\n", w.chips == 0 ? "" : "$", w.chips + 1, part, name);
  ++w.chips;
}

void pin(writer &w, int number, const std::string &net, char mode) {
  std::fprintf(w.out, "%d\nP%d\nPin\n%s\n%c\n", number, number, net.c_str(), mode);
}

// An input from the pool: a net made before, picked so that the chips mix slow and fast ones.
std::string source(writer &w, int k) {
  return w.pool[(static_cast<std::size_t>(w.chips) * 7 + static_cast<std::size_t>(k) * 13) % w.pool.size()];
}

std::string output(writer &w, int number) {
  return "N" + std::to_string(w.chips) + "_" + std::to_string(number);
}

void counter(writer &w, int stage) {
  chip_head(w, "SN74LS161AN", "Counter");
  pin(w, 1, "HI", 'I');
  pin(w, 2, "CLK", 'I');
  pin(w, 7, "HI", 'I');
  pin(w, 10, stage == 0 ? "HI" : "RCO" + std::to_string(stage - 1), 'I');
  pin(w, 9, "HI", 'I');
  const int q[] = {14, 13, 12, 11};
  for (int k = 0; k < 4; ++k) {
    pin(w, q[k], "Q" + std::to_string(stage * 4 + k), 'O');
  }
  pin(w, 15, "RCO" + std::to_string(stage), 'O');
  pin(w, 8, "GND", 'P');
  pin(w, 16, "VCC", 'P');
}

// A quad gate of 14 pins: inputs from the pool, outputs new nets.
void gates(writer &w, const char *part) {
  chip_head(w, part, "Gates");
  const int in[] = {1, 2, 4, 5, 9, 10, 12, 13};
  const int out[] = {3, 6, 8, 11};
  std::vector<std::string> made;
  for (int k = 0; k < 8; ++k) {
    pin(w, in[k], source(w, k), 'I');
  }
  for (int o : out) {
    made.push_back(output(w, o));
    pin(w, o, made.back(), 'O');
  }
  pin(w, 7, "GND", 'P');
  pin(w, 14, "VCC", 'P');
  w.pool.insert(w.pool.end(), made.begin(), made.end());
}

void flip_flops(writer &w) {
  chip_head(w, "SN74LS74AN", "Flip-flops");
  std::vector<std::string> made = {output(w, 5), output(w, 6), output(w, 9), output(w, 8)};
  pin(w, 1, "HI", 'I');
  pin(w, 2, source(w, 0), 'I');
  pin(w, 3, "CLK", 'I');
  pin(w, 4, "HI", 'I');
  pin(w, 5, made[0], 'O');
  pin(w, 6, made[1], 'O');
  pin(w, 7, "GND", 'P');
  pin(w, 8, made[3], 'O');
  pin(w, 9, made[2], 'O');
  pin(w, 10, "HI", 'I');
  pin(w, 11, "CLK", 'I');
  pin(w, 12, source(w, 1), 'I');
  pin(w, 13, "HI", 'I');
  pin(w, 14, "VCC", 'P');
  w.pool.insert(w.pool.end(), made.begin(), made.end());
}

void decoder(writer &w) {
  chip_head(w, "SN74LS138N", "Decoder");
  pin(w, 1, source(w, 0), 'I');
  pin(w, 2, source(w, 1), 'I');
  pin(w, 3, source(w, 2), 'I');
  pin(w, 4, "LO", 'I');
  pin(w, 5, "LO", 'I');
  pin(w, 6, source(w, 3), 'I');
  std::vector<std::string> made;
  for (int o : {15, 14, 13, 12, 11, 10, 9, 7}) {
    made.push_back(output(w, o));
    pin(w, o, made.back(), 'O');
  }
  pin(w, 8, "GND", 'P');
  pin(w, 16, "VCC", 'P');
  w.pool.insert(w.pool.end(), made.begin(), made.end());
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fputs("usage: sigtable_simboard BOARD SETUP CHIPS\n", stderr);
    return 2;
  }
  long chips = std::strtol(argv[3], nullptr, 10);
  file_owner board_out(std::fopen(argv[1], "wb"));
  file_owner setup_out(std::fopen(argv[2], "wb"));
  writer w{board_out.fp, {}, 0};
  FILE *setup = setup_out.fp;
  if (w.out == nullptr || setup == nullptr || chips < 4) {
    std::perror(argv[1]);
    return 1;
  }
  for (int stage = 0; stage < 4; ++stage) {
    counter(w, stage);
  }
  for (int k = 0; k < 16; ++k) {
    w.pool.push_back("Q" + std::to_string(k));
  }
  while (w.chips < chips) {
    switch (w.chips % 4) {
    case 0:
      gates(w, "SN74LS00N");
      break;
    case 1:
      flip_flops(w);
      break;
    case 2:
      gates(w, "SN74LS86N");
      break;
    default:
      decoder(w);
      break;
    }
  }
  std::fputs("$", w.out);
  std::fputs("clock CLK falling\nstart Q15 falling\nstop Q15 falling\nhigh HI\nlow LO\n", setup);
  bool closed = close_output(board_out) == 0;
  closed = close_output(setup_out) == 0 && closed;
  return closed ? 0 : 1;
}
