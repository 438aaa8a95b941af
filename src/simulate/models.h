// The behaviour of parts, as the models' text describes it: the models read and compiled into small
// programs over three-valued bits, and a part found by the name rules. Where the text comes from is
// left to the forms; how a model runs, to modelrun.
#ifndef SIGTABLE_MODELS_H
#define SIGTABLE_MODELS_H

#include "reader/seededhash.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sigtable::simulate {

// A net's or pin's level.
enum signal_level : std::uint8_t { LEVEL_LOW = 0, LEVEL_HIGH = 1, LEVEL_FLOAT = 2, LEVEL_UNKNOWN = 3 };

// Up to 64 three-valued bits: bit K is known where KNOWN has it, and then is VALUE's; VALUE is 0 where
// it is not known. No initialisers, so that the space an expression runs in is not cleared each time.
struct trits {
  std::uint64_t value;
  std::uint64_t known;
};

enum op_code : std::uint8_t {
  OP_NUMBER, // pushes NUMBER
  OP_PIN,    // pushes the level read at model pin ARGUMENT
  OP_SLOT,   // pushes slot ARGUMENT (a state or a let)
  OP_MEMORY, // pops an address, pushes memory ARGUMENT's word
  OP_ROM,    // pops an address, pushes the image's word
  OP_NOT,    // the rest pop two (the first pushed is the left) and push one
  OP_AND,
  OP_OR,
  OP_XOR,
  OP_ADD,
  OP_SUB,
  OP_EQUAL,
  OP_UNEQUAL,
  OP_LESS,
  OP_GREATER,
  OP_LESS_EQUAL,
  OP_GREATER_EQUAL,
  OP_SHIFT_LEFT,
  OP_SHIFT_RIGHT,
  OP_JOIN,   // the right one's bits above the left's ARGUMENT bits
  OP_CHOOSE, // pops condition, then, else: the pushed order is condition, then, else
};

// One step of an expression's program; WIDTH is its result's.
struct model_op {
  op_code code = OP_NUMBER;
  std::uint8_t width = 1;
  std::uint16_t argument = 0;
  std::uint64_t number = 0;
};

// An expression: the ops FIRST up to LAST of its model's program; none when FIRST == LAST.
struct model_expression {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

enum statement_kind : std::uint8_t {
  STATEMENT_LET,   // slot TARGET takes VALUE
  STATEMENT_RISE,  // at a rising edge of EDGE_PIN, state TARGET takes VALUE when CONDITION
  STATEMENT_FALL,  // the same at a falling edge
  STATEMENT_SET,   // state TARGET takes VALUE whenever CONDITION
  STATEMENT_WRITE, // memory TARGET's word at ADDRESS takes VALUE whenever CONDITION
  STATEMENT_OUT,   // PINS driven with VALUE's bits when CONDITION
};

struct model_statement {
  statement_kind kind = STATEMENT_LET;
  std::uint16_t target = 0;
  std::uint16_t edge_pin = 0;
  model_expression value;
  model_expression condition; // none: always
  model_expression address;
  std::vector<std::uint16_t> pins; // lowest bit first
  // What the statement reads: a bit for each pin, and for each slot (all from 63 on); bit 63 of the
  // slots stands for the memories and the image. A statement whose reads did not change is not run.
  std::uint64_t pins_read = 0;
  std::uint64_t slots_read = 0;
  std::uint32_t drive_at = 0; // an out statement's place among its model's drives
};

struct model_memory {
  std::uint8_t width = 8;
  std::uint8_t address_bits = 0;
};

// One model: the part it describes, its pins by their numbers, its slots and its program.
struct model {
  std::vector<std::string> names;
  std::string file;
  long line = 0;
  std::vector<std::string> pins; // as the model writes them
  std::vector<std::uint8_t> slot_widths;
  std::vector<bool> slot_is_state;
  std::vector<std::string> slot_names;
  std::vector<model_memory> memories;
  std::vector<std::string> memory_names;
  std::uint8_t rom_width = 0; // 0: no ROM
  std::string rom_name;
  std::vector<model_op> program;
  std::vector<model_statement> statements;
  std::vector<bool> pin_driven;         // of each pin: some out statement drives it
  std::vector<bool> pin_read;           // of each pin: some expression or edge reads it
  std::vector<std::uint16_t> read_pins; // those pins, in order
  std::uint32_t drive_count = 0;        // the pins of every out statement, counted once for each
  // Of each drive (an out statement's pin), its pin; of each pin, the drives at it:
  // pin_drives[pin_drive_start[K]] up to pin_drive_start[K + 1].
  std::vector<std::uint16_t> drive_pin;
  std::vector<std::uint32_t> pin_drive_start;
  std::vector<std::uint32_t> pin_drives;
};

// The bit that stands for pin or slot K in a statement's reads.
constexpr std::uint64_t MEMORY_BIT = std::uint64_t{1} << 63U;
inline std::uint64_t pin_bit(unsigned k) {
  return k < 64 ? std::uint64_t{1} << k : ~std::uint64_t{0};
}
inline std::uint64_t slot_bit(unsigned k) {
  return k < 63 ? std::uint64_t{1} << k : ~std::uint64_t{0};
}

// Every model read, and each by its names; a model read later shadows an earlier one of a name.
struct model_library {
  std::deque<model> models;
  std::unordered_map<std::string, const model *, reader::seeded_hash> by_name;
};

// Where a models text is wrong.
struct model_fault {
  long line = 0;
  std::string message;
};

// Reads the models of TEXT, the file NAME, into LIBRARY; false at the first fault, with *FAULT, the
// models before it kept.
bool read_model_text(model_library &library, std::string_view text, const std::string &name,
                     model_fault *fault);

// The key that a part's number is found by: its leading letters dropped, then two runs of digits with
// the letters between them dropped, the rest dropped (SN74LS00N: 7400, M27C256B: 27256); empty for a
// text that begins with no such digits.
std::string model_key(std::string_view text);

// The model of a part by its maker's number MAKER, then its name NAME: the text in capitals that a model
// is named, else its key; null for none.
const model *find_model(const model_library &library, std::string_view maker, std::string_view name);

// True when a part numbered MAKER (else NAME) reads a floating input as high: one of the bipolar 74 or
// 54 families (no letters, L, LS, S, F, ALS, AS, H); CMOS, the 4000 series and memories read it unknown.
bool floats_high(std::string_view maker, std::string_view name);

} // namespace sigtable::simulate

#endif
