// Any bytes as a set-up file over the examples' two boards, their chips' models read from the models
// shipped, once as they are and once with two nets bridged. A fault is told by a line inside the text
// and in words; a set-up read puts every lead and stimulus on a net of the board, drives no net twice
// but a bridged one, and gives an image only to a memory that holds one, once.
#include "board/nets.h"
#include "fuzzcheck.h"
#include "simulate/layout.h"
#include "simulate/models.h"
#include "simulate/setup.h"
#include "structure/chipfile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace sigtable::structure;
using namespace sigtable::board;
using namespace sigtable::simulate;

namespace {

std::string file_text(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  check(in.good(), "a file of the fuzzer's cannot be read");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One board, its models and its layouts: as it is, and with two of its nets bridged.
struct fixed_board {
  std::string bytes;
  structure_file root;
  board_record b;
  std::vector<simulation_layout> layouts;
};

model_library shipped_models() {
  model_library library;
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(SIGTABLE_MODELS)) {
    if (entry.path().extension() == ".models") {
      names.push_back(entry.path().string());
    }
  }
  std::sort(names.begin(), names.end());
  check(!names.empty(), "no models shipped");
  for (const std::string &name : names) {
    model_fault fault;
    check(read_model_text(library, file_text(name), name, &fault), "a shipped models file does not read");
  }
  return library;
}

// The boards of the examples that their set-ups are written for, each with the bridge BRIDGE planted.
std::vector<std::unique_ptr<fixed_board>> &boards() {
  static model_library library = shipped_models();
  static std::vector<std::unique_ptr<fixed_board>> held = [] {
    std::vector<std::unique_ptr<fixed_board>> made;
    const std::pair<const char *, const char *> examples[] = {{"board.txt", "U1.3+U2.2"},
                                                              {"busboard.txt", "U1.5+U1.6"}};
    for (const auto &[name, bridge] : examples) {
      auto f = std::make_unique<fixed_board>();
      f->bytes = file_text(std::string(SIGTABLE_EXAMPLES) + "/" + name);
      read_fault fault = READ_OK;
      read_notes notes;
      check(read_structure_bytes(f->root, f->bytes.data(), f->bytes.size(), &fault, &notes),
            "an example board does not read");
      f->b = make_board(f->root);
      planted_fault planted;
      std::string why;
      check(parse_fault(f->b, bridge, &planted, &why), "the fuzzer's bridge is no fault");
      f->layouts.push_back(lay_out(f->b, library, {}));
      f->layouts.push_back(lay_out(f->b, library, {planted}));
      made.push_back(std::move(f));
    }
    return made;
  }();
  return held;
}

void check_lead(const setup_lead &lead, const simulation_layout &layout, long lines) {
  check(lead.net < layout.net_count, "a lead on no net");
  check(lead.line >= 1 && lead.line <= lines, "a lead's line outside the text");
  check(named_net(layout, lead.text) == lead.net, "a lead on another net than its text names");
}

// Every net that the set-up drives, once but for a bridged one.
void check_driven(const setup &s, const simulation_layout &layout) {
  std::vector<int> drives(layout.net_count, 0);
  auto drive = [&](std::uint32_t net) {
    check(net < layout.net_count, "a net driven that the board does not have");
    ++drives[net];
    check(drives[net] == 1 || layout.wired_and[net], "a net driven twice");
  };
  drive(s.clock.net);
  for (const auto &[net, level] : s.held) {
    check(level == LEVEL_LOW || level == LEVEL_HIGH, "a net held at no level");
    drive(net);
  }
  for (const setup_count &count : s.counts) {
    check(!count.nets.empty() && count.nets.size() <= 64 && count.every >= 1, "a count out of bounds");
    for (std::uint32_t net : count.nets) {
      if (net != NOWHERE_ON_BOARD) {
        drive(net);
      }
    }
  }
  for (const setup_pattern &pattern : s.patterns) {
    check(!pattern.bits.empty() && std::all_of(pattern.bits.begin(), pattern.bits.end(),
                                               [](std::uint8_t bit) { return bit <= 1; }),
          "a pattern of other than bits");
    drive(pattern.net);
  }
}

void check_setup(const std::string &text, const fixed_board &f, const simulation_layout &layout) {
  const long lines = lines_of(text);
  setup s;
  setup_fault fault;
  if (!read_setup(text, layout, &s, &fault)) {
    check(fault.line >= 0 && fault.line <= lines, "a set-up fault's line outside the text");
    check(!fault.message.empty(), "a set-up fault without a message");
    return;
  }
  check_lead(s.clock, layout, lines);
  check_lead(s.start, layout, lines);
  check_lead(s.stop, layout, lines);
  if (s.qualified) {
    check_lead(s.qualify, layout, lines);
  }
  check(s.held_text.size() == s.held.size(), "a held net without its text");
  check_driven(s, layout);
  for (std::size_t k = 0; k < s.roms.size(); ++k) {
    const setup_rom &rom = s.roms[k];
    check(rom.chip < f.b.chips.size() && !rom.file.empty(), "an image of no chip");
    const model *m = layout.chip_model[rom.chip];
    check(m != nullptr && m->rom_width > 0, "an image of a chip that holds none");
    check(rom.line >= 1 && rom.line <= lines, "an image's line outside the text");
    for (std::size_t j = 0; j < k; ++j) {
      check(s.roms[j].chip != rom.chip, "two images of one chip");
    }
  }
  check(setup_summary(s).compare(0, 6, "clock ") == 0, "a set-up summed up without its clock");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  for (const auto &f : boards()) {
    for (const simulation_layout &layout : f->layouts) {
      check_setup(text, *f, layout);
    }
  }
  return 0;
}
