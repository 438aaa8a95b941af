// Any bytes as a models file. A fault is told by a line inside the text; every model that reads runs
// over pins set from the input's bytes without a crash, each level it drives one of the four. The set-up
// file has a fuzzer of its own, setup_fuzz.
#include "fuzzcheck.h"
#include "simulate/lonepart.h"
#include "simulate/models.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sigtable::simulate;

namespace {

// Each model read runs over a few settings of its pins drawn from TEXT.
void check_model_runs(const model_library &library, const std::string &text) {
  std::size_t at = 0;
  for (const model &m : library.models) {
    // A RAM of millions of words is allowed, but not worth a fuzzer's memory.
    bool large = std::any_of(m.memories.begin(), m.memories.end(),
                             [](const model_memory &memory) { return memory.address_bits > 16; });
    if (large) {
      continue;
    }
    lone_part part = make_lone_part(m, (text.size() & 1U) != 0);
    set_rom_image(part, {0x12, 0x34, 0x56});
    for (int round = 0; round < 4; ++round) {
      for (const std::string &pin : m.pins) {
        auto byte = static_cast<unsigned char>(text.empty() ? 0 : text[at++ % text.size()]);
        set_pin(part, pin, static_cast<signal_level>(byte & 3U));
      }
      settle_lone_part(part);
      for (const std::string &pin : m.pins) {
        check(driven_level(part, pin) <= LEVEL_UNKNOWN, "a level that is none of the four");
      }
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  model_library library;
  model_fault fault;
  if (!read_model_text(library, text, "fuzz.models", &fault)) {
    check(fault.line >= 1 && fault.line <= lines_of(text), "a models fault's line outside the text");
    check(!fault.message.empty(), "a models fault without a message");
  }
  check_model_runs(library, text);
  return 0;
}
