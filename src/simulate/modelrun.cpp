// A model's program run over three-valued bits: a bit is known where the known bits decide it.
#include "simulate/modelrun.h"

#include <algorithm>

namespace sigtable::simulate {

namespace {

std::uint64_t mask_of(unsigned width) {
  return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
}

// Every value keeps its bits above its width known 0, so that a narrower operand meets a wider one as
// its number would; AND, OR, XOR and a choice between two such values keep it so by themselves.
constexpr std::uint64_t ALL = ~std::uint64_t{0};

trits read_level(std::uint8_t level, bool floating_high) {
  // Of each level, as a part whose floating inputs read unknown reads it, then as one reading high.
  static const trits READ[2][4] = {{{0, ALL}, {1, ALL}, {0, ALL - 1}, {0, ALL - 1}},
                                   {{0, ALL}, {1, ALL}, {1, ALL}, {0, ALL - 1}}};
  return READ[floating_high ? 1 : 0][level & 3U];
}

// The bits that A and B agree on.
trits merged(trits a, trits b) {
  std::uint64_t known = a.known & b.known & ~(a.value ^ b.value);
  return {a.value & known, known};
}

bool all_known(trits a, unsigned width) {
  return (a.known & mask_of(width)) == mask_of(width);
}

trits unknown(unsigned width) {
  return {0, ~mask_of(width)};
}

trits known(std::uint64_t value, unsigned width) {
  return {value & mask_of(width), ALL};
}

// A within WIDTH: its bits above it known 0.
trits cut_to(trits a, unsigned width) {
  return {a.value & a.known & mask_of(width), a.known | ~mask_of(width)};
}

trits compared(op_code code, trits a, trits b, unsigned width) {
  if (!all_known(a, width) || !all_known(b, width)) {
    bool differs = ((a.value ^ b.value) & a.known & b.known) != 0;
    if (differs && (code == OP_EQUAL || code == OP_UNEQUAL)) {
      return known(code == OP_UNEQUAL ? 1 : 0, 1);
    }
    return unknown(1);
  }
  std::uint64_t x = a.value & mask_of(width);
  std::uint64_t y = b.value & mask_of(width);
  bool result = false;
  switch (code) {
  case OP_EQUAL:
    result = x == y;
    break;
  case OP_UNEQUAL:
    result = x != y;
    break;
  case OP_LESS:
    result = x < y;
    break;
  case OP_GREATER:
    result = x > y;
    break;
  case OP_LESS_EQUAL:
    result = x <= y;
    break;
  default:
    result = x >= y;
    break;
  }
  return known(result ? 1 : 0, 1);
}

trits shifted(op_code code, trits a, trits b, unsigned width, unsigned by_width) {
  if (!all_known(b, by_width)) {
    return unknown(width);
  }
  std::uint64_t by = b.value & mask_of(by_width);
  if (by >= 64) {
    return known(0, width);
  }
  std::uint64_t mask = mask_of(width);
  if (code == OP_SHIFT_LEFT) {
    return cut_to({a.value << by, (a.known << by) | mask_of(static_cast<unsigned>(by))}, width);
  }
  return cut_to({(a.value & mask) >> by, ((a.known | ~mask) >> by) | ~(ALL >> by)}, width);
}

trits word_of(const std::vector<trits> &words, trits address, unsigned width, unsigned word_width) {
  if (!all_known(address, width) || words.empty()) {
    return unknown(word_width);
  }
  return words[address.value % words.size()];
}

trits rom_word(const std::vector<unsigned char> *image, trits address, unsigned address_width,
               unsigned width) {
  if (image == nullptr || image->empty()) {
    return unknown(width);
  }
  // The address bits beyond an image of a power of two bytes wrap: they need not be known.
  std::size_t size = image->size();
  unsigned needed = address_width;
  if ((size & (size - 1)) == 0) {
    needed = 0;
    while ((std::size_t{1} << needed) < size) {
      ++needed;
    }
    needed = std::min(needed, address_width);
  }
  if (!all_known(address, needed)) {
    return unknown(width);
  }
  return known((*image)[address.value % size], width);
}

// The value of expression E of M, run op by op.
trits run_program(const model &m, model_expression e, const part_storage &storage, const signal_level *pins,
                  std::vector<trits> &stack) {
  std::size_t top = 0;
  trits local[32];
  trits *s = local;
  if (e.last - e.first + 1 > 32) {
    stack.resize(std::max<std::size_t>(stack.size(), e.last - e.first + 1));
    s = stack.data();
  }
  for (std::uint32_t k = e.first; k < e.last; ++k) {
    const model_op &op = m.program[k];
    unsigned width = op.width;
    switch (op.code) {
    case OP_NUMBER:
      s[top++] = known(op.number, width);
      break;
    case OP_PIN:
      s[top++] = read_level(pins[op.argument], storage.floating_high);
      break;
    case OP_SLOT:
      s[top++] = storage.slots[op.argument];
      break;
    case OP_MEMORY:
      s[top - 1] = word_of(storage.memories[op.argument], s[top - 1], m.program[k - 1].width, width);
      break;
    case OP_ROM: {
      s[top - 1] = rom_word(storage.image, s[top - 1], m.program[k - 1].width, width);
      break;
    }
    case OP_NOT:
      s[top - 1] = cut_to({~s[top - 1].value, s[top - 1].known}, width);
      break;
    case OP_CHOOSE: {
      trits c = s[top - 3];
      trits yes = s[top - 2];
      trits no = s[top - 1];
      top -= 2;
      s[top - 1] = (c.known & 1) != 0 ? ((c.value & 1) != 0 ? yes : no) : merged(yes, no);
      break;
    }
    default: {
      trits a = s[top - 2];
      trits b = s[top - 1];
      --top;
      trits &r = s[top - 1];
      switch (op.code) {
      case OP_AND: {
        std::uint64_t zero = (a.known & ~a.value) | (b.known & ~b.value);
        std::uint64_t known_bits = (a.known & b.known) | zero;
        r = {a.value & b.value, known_bits};
        break;
      }
      case OP_OR: {
        std::uint64_t one = (a.known & a.value) | (b.known & b.value);
        std::uint64_t known_bits = (a.known & b.known) | one;
        r = {a.value | b.value, known_bits};
        break;
      }
      case OP_XOR: {
        std::uint64_t known_bits = a.known & b.known;
        r = {(a.value ^ b.value) & known_bits, known_bits};
        break;
      }
      case OP_ADD:
      case OP_SUB:
        r = all_known(a, width) && all_known(b, width)
                ? known(op.code == OP_ADD ? a.value + b.value : a.value - b.value, width)
                : unknown(width);
        break;
      case OP_SHIFT_LEFT:
      case OP_SHIFT_RIGHT:
        r = shifted(op.code, a, b, width, op.argument);
        break;
      case OP_JOIN:
        r = cut_to(
            {a.value | (b.value << op.argument), (a.known & mask_of(op.argument)) | (b.known << op.argument)},
            width);
        break;
      default:
        r = compared(op.code, a, b, op.argument);
        break;
      }
      break;
    }
    }
  }
  return top > 0 ? s[top - 1] : unknown(64);
}

// The value of expression E of M.
inline trits evaluate(const model &m, model_expression e, const part_storage &storage,
                      const signal_level *pins, std::vector<trits> &stack) {
  // An expression of one value, as most outputs of storage are, is that value, without a call.
  if (e.last - e.first == 1) {
    const model_op &op = m.program[e.first];
    if (op.code == OP_SLOT) {
      return storage.slots[op.argument];
    }
    if (op.code == OP_PIN) {
      return read_level(pins[op.argument], storage.floating_high);
    }
  }
  return run_program(m, e, storage, pins, stack);
}

// Whether statement S's edge came: 1, 0, or unknown for one that may have come (through an unknown
// level); as the condition's first bit.
trits edge_of(const statement_kind kind, std::uint8_t before, std::uint8_t now) {
  if (before == NOT_READ_YET || before == now) {
    return known(0, 1);
  }
  std::uint8_t from = kind == STATEMENT_RISE ? LEVEL_LOW : LEVEL_HIGH;
  std::uint8_t to = kind == STATEMENT_RISE ? LEVEL_HIGH : LEVEL_LOW;
  if (before == from && now == to) {
    return known(1, 1);
  }
  if ((before == from || before == LEVEL_UNKNOWN) && (now == to || now == LEVEL_UNKNOWN)) {
    return unknown(1);
  }
  return known(0, 1);
}

// TARGET after it takes VALUE when GO (1 bit) is 1, or may take it when GO is unknown.
trits assigned(trits target, trits value, trits go, unsigned width) {
  value = cut_to(value, width);
  if ((go.known & 1) == 0) {
    return merged(target, value);
  }
  return (go.value & 1) != 0 ? value : target;
}

// Statement S's drives, kept in DRIVES; each drive that changed goes to TOUCHED.
void drive(const model_statement &s, trits value, trits go, signal_level *drives,
           std::vector<std::uint32_t> &touched) {
  for (std::size_t k = 0; k < s.pins.size(); ++k) {
    signal_level level = LEVEL_FLOAT;
    if ((go.known & 1) == 0) {
      level = LEVEL_UNKNOWN;
    } else if ((go.value & 1) != 0) {
      level = (value.known >> k & 1) == 0 ? LEVEL_UNKNOWN : static_cast<signal_level>(value.value >> k & 1);
    }
    if (drives[s.drive_at + k] != level) {
      drives[s.drive_at + k] = level;
      touched.push_back(s.drive_at + static_cast<std::uint32_t>(k));
    }
  }
}

// What the drives at pin K join to: two that disagree drive it unknown.
signal_level joined_at(const model &m, const part_storage &storage, std::uint16_t k) {
  signal_level at = LEVEL_FLOAT;
  for (std::uint32_t d = m.pin_drive_start[k]; d < m.pin_drive_start[k + 1U]; ++d) {
    signal_level level = storage.drives[m.pin_drives[d]];
    if (level != LEVEL_FLOAT) {
      at = at == LEVEL_FLOAT || at == level ? level : LEVEL_UNKNOWN;
    }
  }
  return at;
}

// Slot K takes NOW; true when that changed it.
bool take_slot(part_storage &storage, std::uint16_t k, trits now) {
  trits &slot = storage.slots[k];
  bool changed = slot.value != now.value || slot.known != now.known;
  slot = now;
  return changed;
}

} // namespace

part_storage power_on(const model &m, bool floating_high) {
  part_storage storage;
  storage.floating_high = floating_high;
  storage.slots.assign(m.slot_widths.size(), trits{});
  for (std::size_t k = 0; k < m.slot_widths.size(); ++k) {
    if (m.slot_is_state[k]) {
      storage.slots[k] = known(0, m.slot_widths[k]);
    }
  }
  for (const model_memory &memory : m.memories) {
    storage.memories.emplace_back(std::size_t{1} << memory.address_bits, unknown(memory.width));
  }
  storage.last_read.assign(m.pins.size(), NOT_READ_YET);
  return storage;
}

bool run_model(const model &m, part_storage &storage, const signal_level *levels, signal_level *driven,
               run_scratch &scratch) {
  std::vector<trits> &stack = scratch.stack;
  std::uint64_t pins_changed = storage.fresh ? ~std::uint64_t{0} : 0;
  std::uint64_t slots_changed = pins_changed;
  // The levels read at the run before go to read_before for the edges, the new ones to the storage.
  scratch.reads.resize(m.pins.size());
  // Local pointers, which the stores through them cannot move.
  std::uint8_t *const last_read = storage.last_read.data();
  std::uint8_t *const read_before = scratch.reads.data();
  const std::uint8_t as_read[4] = {LEVEL_LOW, LEVEL_HIGH, storage.floating_high ? LEVEL_HIGH : LEVEL_UNKNOWN,
                                   LEVEL_UNKNOWN};
  // The bounds held in locals: the byte stores could otherwise change them, for all the compiler knows.
  const std::uint16_t *const read_end = m.read_pins.data() + m.read_pins.size();
  for (const std::uint16_t *at = m.read_pins.data(); at != read_end; ++at) {
    std::uint16_t k = *at;
    std::uint8_t now = as_read[levels[k] & 3U];
    std::uint8_t before = last_read[k];
    read_before[k] = before;
    last_read[k] = now;
    pins_changed |= now != before ? pin_bit(k) : 0;
  }
  if (pins_changed == 0) {
    // Nothing read changed, and every statement's reads were run with these levels before.
    scratch.changed.clear();
    scratch.before.clear();
    return false;
  }
  if (storage.fresh) {
    storage.drives.assign(m.drive_count, LEVEL_FLOAT);
    storage.fresh = false;
  }
  std::vector<std::uint32_t> &touched = scratch.touched;
  touched.clear();
  const signal_level *pins = levels;
  for (const model_statement &s : m.statements) {
    if (((s.pins_read & pins_changed) | (s.slots_read & slots_changed)) == 0) {
      continue;
    }
    switch (s.kind) {
    case STATEMENT_LET:
      slots_changed |=
          take_slot(storage, s.target, evaluate(m, s.value, storage, pins, stack)) ? slot_bit(s.target) : 0;
      break;
    case STATEMENT_RISE:
    case STATEMENT_FALL: {
      trits go = edge_of(s.kind, read_before[s.edge_pin], last_read[s.edge_pin]);
      if ((go.known & 1) != 0 && (go.value & 1) == 0) {
        break;
      }
      if (s.condition.first != s.condition.last) {
        trits c = evaluate(m, s.condition, storage, pins, stack);
        go = (c.known & 1) != 0 && (c.value & 1) == 0 ? known(0, 1)
             : (c.known & go.known & 1) != 0          ? go
                                                      : unknown(1);
      }
      trits value = evaluate(m, s.value, storage, pins, stack);
      trits now = assigned(storage.slots[s.target], value, go, m.slot_widths[s.target]);
      slots_changed |= take_slot(storage, s.target, now) ? slot_bit(s.target) : 0;
      break;
    }
    case STATEMENT_SET: {
      trits go = evaluate(m, s.condition, storage, pins, stack);
      if ((go.known & 1) != 0 && (go.value & 1) == 0) {
        break;
      }
      trits value = evaluate(m, s.value, storage, pins, stack);
      trits now = assigned(storage.slots[s.target], value, go, m.slot_widths[s.target]);
      slots_changed |= take_slot(storage, s.target, now) ? slot_bit(s.target) : 0;
      break;
    }
    case STATEMENT_WRITE: {
      trits go = evaluate(m, s.condition, storage, pins, stack);
      if ((go.known & 1) != 0 && (go.value & 1) == 0) {
        break;
      }
      const model_memory &memory = m.memories[s.target];
      trits address = evaluate(m, s.address, storage, pins, stack);
      std::vector<trits> &words = storage.memories[s.target];
      // A write to an address not known is not kept.
      if (all_known(address, memory.address_bits) && !words.empty()) {
        trits value = evaluate(m, s.value, storage, pins, stack);
        trits &word = words[address.value % words.size()];
        trits now = assigned(word, value, go, memory.width);
        bool changed = now.value != word.value || now.known != word.known;
        storage.writes += changed ? 1 : 0;
        slots_changed |= changed ? MEMORY_BIT : 0;
        word = now;
      }
      break;
    }
    case STATEMENT_OUT: {
      trits go = known(1, 1);
      if (s.condition.first != s.condition.last) {
        go = evaluate(m, s.condition, storage, pins, stack);
      }
      trits value =
          (go.known & 1) != 0 && (go.value & 1) == 0 ? trits{} : evaluate(m, s.value, storage, pins, stack);
      drive(s, value, go, storage.drives.data(), touched);
      break;
    }
    }
  }
  scratch.changed.clear();
  scratch.before.clear();
  for (std::uint32_t d : touched) {
    std::uint16_t k = m.drive_pin[d];
    signal_level now = joined_at(m, storage, k);
    if (now != driven[k]) {
      scratch.changed.push_back(k);
      scratch.before.push_back(driven[k]);
      driven[k] = now;
    }
  }
  return !scratch.changed.empty();
}

drive_table table_of(const model &m) {
  // 3^10 entries at most; pins below 32 leave an entry's top bits 0, so no entry is DRIVES_NOT_FOUND.
  constexpr std::size_t MOST_READ = 10;
  bool stored = !m.memories.empty() || m.rom_width != 0 ||
                std::any_of(m.slot_is_state.begin(), m.slot_is_state.end(), [](bool b) { return b; });
  drive_table table;
  if (stored || m.read_pins.size() > MOST_READ || m.pins.size() >= 32) {
    return table;
  }
  std::size_t size = 1;
  for (std::size_t k = 0; k < m.read_pins.size(); ++k) {
    size *= 3;
  }
  table.drives.assign(size, DRIVES_NOT_FOUND);
  return table;
}

std::uint64_t table_drives(const model &m, drive_table &table, std::uint32_t index, run_scratch &scratch) {
  std::uint64_t &entry = table.drives[index];
  if (entry != DRIVES_NOT_FOUND) {
    return entry;
  }
  static const signal_level LEVELS[] = {LEVEL_LOW, LEVEL_HIGH, LEVEL_UNKNOWN};
  std::vector<signal_level> levels(m.pins.size(), LEVEL_FLOAT);
  for (std::uint16_t k : m.read_pins) {
    levels[k] = LEVELS[index % 3];
    index /= 3;
  }
  part_storage storage = power_on(m, false);
  std::vector<signal_level> driven(m.pins.size(), LEVEL_FLOAT);
  run_model(m, storage, levels.data(), driven.data(), scratch);
  entry = 0;
  for (std::size_t k = 0; k < driven.size(); ++k) {
    entry |= std::uint64_t{driven[k]} << (2 * k);
  }
  return entry;
}

} // namespace sigtable::simulate
