// The models' text read line by line into models, and the keys that parts are found by. The
// expressions are compiled by modelexpr; what the program does when it runs is left to modelrun.
#include "simulate/models.h"

#include "parts/partbook.h"
#include "parts/partindex.h"
#include "parts/parts.h"
#include "simulate/modelexpr.h"

#include <algorithm>
#include <cctype>

namespace sigtable::simulate {

using namespace sigtable::parts;

namespace {

using model_text::blank_words;
using model_text::compiled;
using model_text::compiler;
using model_text::fail;
using model_text::find_name;
using model_text::FREE_WIDTH;
using model_text::is_name_byte;
using model_text::parse_number;
using model_text::peek;
using model_text::pin_index;
using model_text::take;
using model_text::tokens_of;

// The words of a model's line after `model`, split at blanks only: a part's name may hold any mark.
std::vector<std::string> names_of(std::string_view line) {
  // The words come from the raw line, not from the tokens the caller already has. The caller has
  // checked that the first token is `model`, so the first find lands on the head word and 5 steps
  // past it.
  std::vector<std::string> names = blank_words(line.substr(line.find("model") + 5));
  // A word that begins with # opens a comment, and it is dropped with all that follows; a #
  // further inside a word stays part of the name.
  auto comment = std::find_if(names.begin(), names.end(), [](const std::string &w) { return w[0] == '#'; });
  names.erase(comment, names.end());
  return names;
}

// Reads an optional `when` and its one-bit condition. Without one, the statement's condition keeps
// FIRST == LAST, which stands for always; NEEDED makes that a fault instead.
bool condition_of(compiler &c, model_statement &s, bool needed) {
  if (take(c, "when")) {
    return compiled(c, 1, &s.condition);
  }
  return !needed || fail(c, "'when CONDITION' is needed here");
}

// Takes a whole number from 1 to MOST. Since 0 is refused, a rom_width of 0 can stand for a model
// without a ROM.
bool width_word(compiler &c, unsigned *width, unsigned most) {
  std::uint64_t n = 0;
  if (!parse_number(peek(c), &n) || n < 1 || n > most) {
    return fail(c, "a width of 1 to " + std::to_string(most) + " is needed, not '" + peek(c) + "'");
  }
  ++c.at;
  *width = static_cast<unsigned>(n);
  return true;
}

// Checks and takes a name but does not record it: the caller adds it to the slots, the memories or
// the ROM.
bool new_name(compiler &c, std::string *name) {
  *name = peek(c);
  if (name->empty() || std::isalpha(static_cast<unsigned char>((*name)[0])) == 0 ||
      !std::all_of(name->begin(), name->end(), is_name_byte)) {
    return fail(c, "a name is needed, not '" + *name + "'");
  }
  // States, lets, memories and the ROM share one set of names. `when` is kept out because it opens
  // a condition. While there is no ROM its empty name matches nothing, as an empty name was
  // refused above.
  if (find_name(c.m.slot_names, *name) >= 0 || find_name(c.m.memory_names, *name) >= 0 ||
      *name == c.m.rom_name || *name == "when") {
    return fail(c, "'" + *name + "' is named twice");
  }
  ++c.at;
  return true;
}

// The three vectors run in parallel, so they must grow together; the index returned is the slot
// number that statements keep as their target.
int add_slot(model &m, const std::string &name, unsigned width, bool state) {
  m.slot_names.push_back(name);
  m.slot_widths.push_back(static_cast<std::uint8_t>(width));
  m.slot_is_state.push_back(state);
  return static_cast<int>(m.slot_names.size() - 1);
}

// Takes the state's name and the = after it. A let is a slot too, but it is refused here: its own
// statement alone gives it a value.
bool state_target(compiler &c, model_statement &s) {
  int slot = find_name(c.m.slot_names, peek(c));
  if (slot < 0 || !c.m.slot_is_state[static_cast<std::size_t>(slot)]) {
    return fail(c, "no state named '" + peek(c) + "'");
  }
  ++c.at;
  s.target = static_cast<std::uint16_t>(slot);
  return take(c, "=") || fail(c, "an = is needed after " + c.m.slot_names[s.target]);
}

// Reads one pin, or several in braces, in the order of the value's bits: with `out {#5 #7} = V`,
// bit 0 of V goes to pin 5 and bit 1 to pin 7.
bool out_pins(compiler &c, model_statement &s) {
  bool list = take(c, "{");
  do {
    const std::string &word = peek(c);
    if (word.size() < 2 || word[0] != '#') {
      return fail(c, "a pin #N is needed, not '" + word + "'");
    }
    s.pins.push_back(pin_index(c.m, word.substr(1)));
    c.m.pin_driven[s.pins.back()] = true;
    ++c.at;
  } while (list && !take(c, "}") && (!peek(c).empty() || fail(c, "a { without its }")));
  // The loop also ends when the closing brace is missing, as fail gives false; the fault it left
  // is what tells that end from a good one.
  return c.fault.empty() && (take(c, "=") || fail(c, "an = is needed after the pins"));
}

// What statement S reads, for it to be run only when that changed.
void mark_reads(model &m, model_statement &s) {
  // An expression the statement lacks has FIRST == LAST and adds nothing. The expressions must be
  // compiled before this, as their reads are taken from the finished ops.
  for (const model_expression &e : {s.value, s.condition, s.address}) {
    for (std::uint32_t k = e.first; k < e.last; ++k) {
      const model_op &op = m.program[k];
      // Pins from 64 on set all the bits, and slots from 63 on do the same. Such a statement may
      // run more often than it needs to, but a change it depends on is not missed.
      s.pins_read |= op.code == OP_PIN ? pin_bit(op.argument) : 0;
      s.slots_read |= op.code == OP_SLOT ? slot_bit(op.argument) : 0;
      s.slots_read |= op.code == OP_MEMORY || op.code == OP_ROM ? MEMORY_BIT : 0;
    }
  }
  // The edge's pin is named by the statement itself and not by an op, so the loop above does not
  // see it.
  if (s.kind == STATEMENT_RISE || s.kind == STATEMENT_FALL) {
    s.pins_read |= pin_bit(s.edge_pin);
  }
  // A level statement runs again after another changed what it holds, so that it wins.
  s.slots_read |= s.kind == STATEMENT_SET ? slot_bit(s.target) : s.kind == STATEMENT_WRITE ? MEMORY_BIT : 0;
  // Drives are numbered through the whole model: an out of 8 pins followed by one of 1 pin get
  // drive_at 0 and 8, and drive_count ends at 9. A pin in two out statements has two drives.
  if (s.kind == STATEMENT_OUT) {
    s.drive_at = m.drive_count;
    m.drive_count += static_cast<std::uint32_t>(s.pins.size());
  }
}

// One statement inside a model.
bool statement(compiler &c) {
  model &m = c.m;
  model_statement s;
  const std::string head = peek(c);
  ++c.at;
  std::string name;
  unsigned width = 0;
  unsigned bits = 0;
  // Declarations fill the model's tables and return early; they add nothing to the statements that
  // run.
  if (head == "state" || head == "rom") {
    if (!new_name(c, &name) || !width_word(c, &width, head == "rom" ? 8 : 64)) {
      return false;
    }
    if (head == "rom") {
      if (m.rom_width != 0) {
        return fail(c, "a model has one rom");
      }
      m.rom_name = name;
      m.rom_width = static_cast<std::uint8_t>(width);
    } else {
      add_slot(m, name, width, true);
    }
    return true;
  }
  if (head == "memory") {
    // The word's width comes first, then the address bits: `memory ram 8 11` has 8-bit words at
    // 2048 addresses. The limit of 24 bits allows about 16.8 million.
    if (!new_name(c, &name) || !width_word(c, &width, 64) || !width_word(c, &bits, 24)) {
      return false;
    }
    m.memory_names.push_back(name);
    m.memories.push_back(model_memory{static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(bits)});
    return true;
  }
  if (head == "let") {
    if (!new_name(c, &name) || !(take(c, "=") || fail(c, "an = is needed after " + name))) {
      return false;
    }
    s.kind = STATEMENT_LET;
    if (!compiled(c, FREE_WIDTH, &s.value)) {
      return false;
    }
    // The program is in postfix order, so the expression's last op leaves its result, and that
    // op's width becomes the let's.
    unsigned got = m.program[s.value.last - 1].width;
    // The slot is added after its value is compiled, so the let's own name is not yet among the
    // slots while its expression is read.
    s.target = static_cast<std::uint16_t>(add_slot(m, name, got, false));
  } else if (head == "rise" || head == "fall") {
    s.kind = head == "rise" ? STATEMENT_RISE : STATEMENT_FALL;
    const std::string &word = peek(c);
    if (word.size() < 2 || word[0] != '#') {
      return fail(c, "a pin #N is needed after " + head + ", not '" + word + "'");
    }
    s.edge_pin = pin_index(m, word.substr(1));
    // Marked here because no op reads this pin; without it the pin would be left out of read_pins
    // when the model ends.
    m.pin_read[s.edge_pin] = true;
    ++c.at;
    // The target comes first because its width is what the value is compiled to. The condition may
    // be left out here, while set and write insist on one.
    if (!state_target(c, s) || !compiled(c, m.slot_widths[s.target], &s.value) ||
        !condition_of(c, s, false)) {
      return false;
    }
  } else if (head == "set") {
    s.kind = STATEMENT_SET;
    if (!state_target(c, s) || !compiled(c, m.slot_widths[s.target], &s.value) || !condition_of(c, s, true)) {
      return false;
    }
  } else if (head == "write") {
    s.kind = STATEMENT_WRITE;
    int memory = find_name(m.memory_names, peek(c));
    if (memory < 0) {
      return fail(c, "no memory named '" + peek(c) + "'");
    }
    ++c.at;
    s.target = static_cast<std::uint16_t>(memory);
    // The address is compiled to the memory's address bits and the value to its word width, so the
    // memory must be looked up before either.
    if (!(take(c, "[") || fail(c, "a memory is written as NAME[ADDRESS] = VALUE")) ||
        !compiled(c, m.memories[s.target].address_bits, &s.address) ||
        !(take(c, "]") || fail(c, "a [ without its ]")) || !(take(c, "=") || fail(c, "an = is needed")) ||
        !compiled(c, m.memories[s.target].width, &s.value) || !condition_of(c, s, true)) {
      return false;
    }
  } else if (head == "out") {
    s.kind = STATEMENT_OUT;
    // The pins are read before the value because their count is the width it is compiled to.
    if (!out_pins(c, s) || !compiled(c, static_cast<unsigned>(s.pins.size()), &s.value) ||
        !condition_of(c, s, false)) {
      return false;
    }
  } else {
    // Steps back to the head word, so that the position is at the word the fault names.
    c.at--;
    return fail(c, "unknown statement '" + head + "'");
  }
  if (!peek(c).empty()) {
    return fail(c, "'" + peek(c) + "' after the end of the statement");
  }
  // Must come before the push, which moves S away, and once for each statement, as it also hands
  // out the drive numbers.
  mark_reads(m, s);
  m.statements.push_back(std::move(s));
  return true;
}

// Which pin each drive is at, and the drives at each pin.
void index_drives(model &m) {
  m.drive_pin.assign(m.drive_count, 0);
  for (const model_statement &s : m.statements) {
    for (std::size_t k = 0; k < s.pins.size() && s.kind == STATEMENT_OUT; ++k) {
      m.drive_pin[s.drive_at + k] = s.pins[k];
    }
  }
  m.pin_drive_start.assign(m.pins.size() + 1, 0);
  for (std::uint16_t pin : m.drive_pin) {
    // Counted one place up, so that the running sum below turns the counts into starts, with the
    // total in the last entry.
    ++m.pin_drive_start[pin + 1U];
  }
  for (std::size_t k = 0; k < m.pins.size(); ++k) {
    m.pin_drive_start[k + 1] += m.pin_drive_start[k];
  }
  m.pin_drives.assign(m.drive_count, 0);
  // A copy of the starts serves as each pin's next free place, leaving pin_drive_start itself
  // unchanged. Drives are placed in rising order, so they stay in that order at each pin.
  std::vector<std::uint32_t> filled(m.pin_drive_start.begin(), m.pin_drive_start.end() - 1);
  for (std::uint32_t d = 0; d < m.drive_count; ++d) {
    m.pin_drives[filled[m.drive_pin[d]]++] = d;
  }
}

// The map keeps pointers into the library's deque, whose elements stay where they are as models
// are added or removed at its end. Assigning over an entry is what lets a later model shadow an
// earlier one.
void add_names(model_library &library, const model &m) {
  for (const std::string &name : m.names) {
    library.by_name[name] = &m;
  }
}

} // namespace

// OPEN points at the last model from its `model` line to its `end`, and is null between models. A
// model's names enter the library at its end, so one dropped for a fault leaves no pointer behind.
bool read_model_text(model_library &library, std::string_view text, const std::string &name,
                     model_fault *fault) {
  model *open = nullptr;
  long number = 0;
  long opened = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline runs to the end of the text; AT then passes the size and the
    // loop stops.
    end = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    std::vector<std::string> words = tokens_of(line);
    if (words.empty()) {
      continue;
    }
    // Drops the unfinished model, which is the last in the deque whenever OPEN is set. OPEN
    // dangles after that, so callers must return at once.
    auto failed = [&](const std::string &message) {
      if (open != nullptr) {
        library.models.pop_back();
      }
      *fault = model_fault{number, message};
      return false;
    };
    if (words[0] == "model") {
      if (open != nullptr) {
        return failed("a model begins before the one at line " + std::to_string(opened) + " ends");
      }
      if (words.size() < 2) {
        return failed("a model needs a name");
      }
      library.models.emplace_back();
      open = &library.models.back();
      open->file = name;
      open->line = number;
      opened = number;
      for (const std::string &word : names_of(line)) {
        // Kept in capitals because find_model looks names up in capitals.
        open->names.push_back(capitals(word));
      }
      continue;
    }
    if (open == nullptr) {
      return failed(words[0] == "end" ? "an end without its model" : "'" + words[0] + "' outside a model");
    }
    if (words[0] == "end") {
      if (words.size() > 1) {
        return failed("'" + words[1] + "' after end");
      }
      // Done at the end, when the model's pins are all known; the walk gives read_pins in rising
      // order.
      for (std::size_t k = 0; k < open->pins.size(); ++k) {
        if (open->pin_read[k]) {
          open->read_pins.push_back(static_cast<std::uint16_t>(k));
        }
      }
      index_drives(*open);
      add_names(library, *open);
      open = nullptr;
      continue;
    }
    // The compiler lasts for one line; what must carry over to the next lines is kept in the model
    // it refers to.
    compiler c{*open, std::move(words), 0, {}};
    if (!statement(c)) {
      return failed(c.fault);
    }
  }
  // The text ran out inside a model, so the fault is put at the line where that model began.
  if (open != nullptr) {
    number = opened;
    library.models.pop_back();
    *fault = model_fault{opened, "the model has no end"};
    return false;
  }
  return true;
}

std::string model_key(std::string_view text) {
  // A 74 or 54 series number as the KiCad parts are found by it, its family dropped.
  std::string number;
  std::string type;
  // A series number takes this way out, so its key has the 74 in front whichever series it was
  // written with.
  if (series_number(text, &number, &type)) {
    return "74" + type;
  }
  std::size_t at = 0;
  while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])) != 0) {
    ++at;
  }
  std::string key;
  // The first run of digits. For AT28C64-15 it gives 28, the C is skipped, 64 is added, and the -
  // stops the reading: 2864.
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
    key += text[at++];
  }
  if (key.empty()) {
    return key;
  }
  // The military 54 series is the 74's.
  key = key == "54" ? "74" : key;
  while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])) != 0) {
    ++at;
  }
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
    key += text[at++];
  }
  return key;
}

const model *find_model(const model_library &library, std::string_view maker, std::string_view name) {
  // The maker's number is tried both in full and by its key before the name is looked at, so its
  // key match wins over an exact match of the name.
  for (std::string_view text : {maker, name}) {
    if (text.empty()) {
      continue;
    }
    auto found = library.by_name.find(capitals(text));
    if (found == library.by_name.end()) {
      std::string key = model_key(text);
      // The key is looked up among the same names, so it finds a model that is named by the bare
      // key, such as 7400.
      found = key.empty() ? library.by_name.end() : library.by_name.find(key);
    }
    if (found != library.by_name.end()) {
      return found->second;
    }
  }
  return nullptr;
}

bool floats_high(std::string_view maker, std::string_view name) {
  // The name is used when the maker's number yields no key, which includes an empty one.
  std::string_view text = model_key(maker).empty() ? name : maker;
  std::string number;
  std::string type;
  if (!series_number(text, &number, &type)) {
    return false;
  }
  // The family: the letters between the series and the type number (74LS00: LS).
  std::string letters = number.substr(2, number.size() - 2 - type.size());
  static const char *const BIPOLAR[] = {"", "L", "LS", "S", "F", "ALS", "AS", "H"};
  // The letters must match a family in full: 74HCT245 gives HCT, which is not listed, so it is
  // false, while 7400 gives no letters and matches the empty entry.
  return std::any_of(std::begin(BIPOLAR), std::end(BIPOLAR), [&](const char *f) { return letters == f; });
}

} // namespace sigtable::simulate
