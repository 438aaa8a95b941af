// The models' text read line by line and each expression compiled into its model's program; what the
// program does when it runs is left to modelrun.
#include "parts/parts.h"
#include "simulate/models.h"

#include <algorithm>
#include <cctype>

namespace {

// Model names are stored through this and looked up through it, so a part written 74ls00 finds a
// model named 74LS00.
std::string capitals(std::string_view text) {
  std::string s(text);
  for (char &c : s) {
    // The cast to unsigned char comes first because toupper is undefined for a negative char,
    // which a byte above 127 can be.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return s;
}

bool isnamebyte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The tokens of one line: a comment runs from a # that is followed by a blank or ends the line.
std::vector<std::string> tokens_of(std::string_view line) {
  // The operators of two marks, tried before a single mark is taken, so that `a<=b` gives a, <=
  // and b rather than a, <, = and b.
  static const char *const PAIRS[] = {"==", "!=", "<=", ">=", "<<", ">>"};
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < line.size()) {
    char c = line[at];
    if (c == ' ' || c == '\t' || c == '\r') {
      // A # directly before a name byte opens a pin such as #12 and is kept, so a comment needs a
      // blank, a second # or the line's end after its #.
      ++at;
    } else if (c == '#' && (at + 1 == line.size() || line[at + 1] == ' ' || line[at + 1] == '\t' ||
                            line[at + 1] == '\r' || line[at + 1] == '#')) {
      break;
    } else if (c == '#' || isnamebyte(c)) {
      std::size_t end = at + 1;
      while (end < line.size() && isnamebyte(line[end])) {
        ++end;
      }
      found.emplace_back(line.substr(at, end - at));
      at = end;
    } else {
      // Any other mark is a token by itself, known or not; the statement's reader refuses the ones
      // it has no use for. At the last byte the comparison sees one character, which equals no
      // pair.
      std::size_t len = 1;
      for (const char *pair : PAIRS) {
        if (line.compare(at, 2, pair) == 0) {
          len = 2;
        }
      }
      found.emplace_back(line.substr(at, len));
      at += len;
    }
  }
  return found;
}

// The words of a model's line after `model`, split at blanks only: a part's name may hold any mark.
std::vector<std::string> names_of(std::string_view line) {
  std::vector<std::string> names;
  // The caller has seen that the line's first token is `model`, so the search finds it, and 5
  // steps over its letters.
  std::size_t at = line.find("model") + 5;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) {
      ++at;
    }
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') {
      ++end;
    }
    // The names end at the line's end or at a word that begins with #, whatever follows that #,
    // unlike in tokens_of.
    if (end == at || line[at] == '#') {
      break;
    }
    names.emplace_back(line.substr(at, end - at));
    at = end;
  }
  return names;
}

// A model being compiled: its line's tokens and where the reading stands.
struct compiler {
  model &m;
  std::vector<std::string> words;
  std::size_t at = 0;
  std::string fault;
};

// The result is false in each case, so that a reader can write `take(c, ")") || fail(c, ...)`. The
// first message stays because the innermost reader fails first and knows best what was wrong.
bool fail(compiler &c, const std::string &message) {
  if (c.fault.empty()) {
    c.fault = message;
  }
  return false;
}

const std::string &peek(const compiler &c) {
  // A static, so that the reference returned past the last word stays valid. No token is empty, so
  // an empty word means the line's end and nothing else.
  static const std::string NONE;
  return c.at < c.words.size() ? c.words[c.at] : NONE;
}

bool take(compiler &c, const char *word) {
  if (peek(c) == word) {
    ++c.at;
    return true;
  }
  return false;
}

int find_name(const std::vector<std::string> &names, const std::string &name) {
  auto found = std::find(names.begin(), names.end(), name);
  return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// Pins are matched by their text and numbered in the order they are first met. The ops hold that
// index, and pins, pin_driven and pin_read must grow together to stay in step.
std::uint16_t pin_index(model &m, const std::string &number) {
  int found = find_name(m.pins, number);
  if (found >= 0) {
    return static_cast<std::uint16_t>(found);
  }
  m.pins.push_back(number);
  m.pin_driven.push_back(false);
  m.pin_read.push_back(false);
  return static_cast<std::uint16_t>(m.pins.size() - 1);
}

bool parse_number(const std::string &word, std::uint64_t *number) {
  if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0])) == 0) {
    return false;
  }
  // A bare `0x` is too short to count as hex, so it is read as decimal and refused at its x. A
  // word such as 12ab is refused too, and *number is written only once the whole word has been
  // read.
  bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  std::uint64_t n = 0;
  for (std::size_t k = hex ? 2 : 0; k < word.size(); ++k) {
    int digit = std::isdigit(static_cast<unsigned char>(word[k])) != 0 ? word[k] - '0'
                : hex && std::isxdigit(static_cast<unsigned char>(word[k])) != 0
                    ? std::tolower(static_cast<unsigned char>(word[k])) - 'a' + 10
                    : -1;
    if (digit < 0) {
      return false;
    }
    n = n * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
  }
  *number = n;
  return true;
}

// Ops are put out in postfix order, operands before their operator, for a run over a stack: `q +
// 1` becomes slot, number, add. What ARG holds depends on the code: the index of a pin, slot or
// memory, the shift of a join, or the width of the operands compared or of a shift's count.
void emit(compiler &c, op_code code, unsigned width, unsigned arg = 0, std::uint64_t number = 0) {
  c.m.program.push_back(
      model_op{code, static_cast<std::uint8_t>(width), static_cast<std::uint16_t>(arg), number});
}

// Width 0 stands for a bare number, which takes the width of what it meets.
constexpr unsigned FREE_WIDTH = 0;

// The wider of two widths, a free one giving way to the other: 4 and 8 give 8, free and 8 give 8,
// and two free ones stay free.
unsigned joined_width(unsigned a, unsigned b) {
  return std::max(a == FREE_WIDTH ? b : a, b == FREE_WIDTH ? a : b);
}

// Gives the numbers emitted since FIRST with a free width the width WIDTH.
void fix_width(compiler &c, std::size_t first, unsigned width) {
  // A width once set is left alone, so the innermost operator that meets a bare number decides it.
  // None may stay at 0, since the run masks a number to its width and would read it as 0; where
  // nothing gives a width it becomes 64.
  for (std::size_t k = first; k < c.m.program.size(); ++k) {
    if (c.m.program[k].width == FREE_WIDTH) {
      c.m.program[k].width = static_cast<std::uint8_t>(width == FREE_WIDTH ? 64 : width);
    }
  }
}

// Declared ahead because a bracketed value, a { } list and an address each hold a whole expression
// again.
bool expression(compiler &c, unsigned *width);

// One value: a bracketed expression, a { } list, a pin, a number, a memory or rom word, or a slot.
// *WIDTH gets its width, which stays free for a bare number, even one in brackets.
bool primary(compiler &c, unsigned *width) {
  const std::string word = peek(c);
  std::uint64_t number = 0;
  if (word.empty()) {
    return fail(c, "an expression ends too soon");
  }
  ++c.at;
  if (word == "(") {
    return expression(c, width) && (take(c, ")") || fail(c, "a ( without its )"));
  }
  if (word == "{") {
    unsigned total = 0;
    while (!take(c, "}")) {
      unsigned part = 0;
      if (peek(c).empty()) {
        return fail(c, "a { without its }");
      }
      if (!expression(c, &part)) {
        return false;
      }
      // Each part's place depends on the widths before it, so a part whose width is still open
      // cannot be placed.
      if (part == FREE_WIDTH) {
        c.at--;
        return fail(c, "a bare number in a { } list has no width");
      }
      if (total + part > 64) {
        return fail(c, "a { } list of more than 64 bits");
      }
      // The parts are joined from the lowest bits up: the value so far stays and the new part is
      // shifted above it by TOTAL. `{#1 #2 #3}` puts out #1, #2, a join of width 2 shifted by 1,
      // #3, then a join of width 3 shifted by 2, so #1 is bit 0.
      if (total > 0) {
        emit(c, OP_JOIN, total + part, total);
      }
      total += part;
    }
    if (total == 0) {
      return fail(c, "an empty { } list");
    }
    *width = total;
    return true;
  }
  if (word[0] == '#') {
    if (word.size() == 1) {
      return fail(c, "a # without a pin number");
    }
    std::uint16_t read = pin_index(c.m, word.substr(1));
    // The mark puts the pin into the model's read_pins at its end line; the run takes in just
    // those pins to see what changed.
    c.m.pin_read[read] = true;
    emit(c, OP_PIN, 1, read);
    *width = 1;
    return true;
  }
  if (parse_number(word, &number)) {
    emit(c, OP_NUMBER, FREE_WIDTH, 0, number);
    *width = FREE_WIDTH;
    return true;
  }
  if (!isnamebyte(word[0])) {
    c.at--;
    return fail(c, "'" + word + "' where a value should be");
  }
  // Memories and the rom are looked for before the slots, but new_name keeps names apart across
  // these kinds, so the order decides nothing.
  int memory = find_name(c.m.memory_names, word);
  bool rom = !c.m.rom_name.empty() && word == c.m.rom_name;
  if (memory >= 0 || rom) {
    unsigned address = 0;
    if (!take(c, "[")) {
      return fail(c, word + " is read as " + word + "[ADDRESS]");
    }
    std::size_t first = c.m.program.size();
    if (!expression(c, &address) || !(take(c, "]") || fail(c, "a [ without its ]"))) {
      return false;
    }
    // A bare address such as `ram[3]` gets 64 bits here. This must come before the read is put
    // out, because the run takes the address's width from the op just before the memory or rom op.
    fix_width(c, first, address);
    *width = rom ? c.m.rom_width : c.m.memories[static_cast<std::size_t>(memory)].width;
    emit(c, rom ? OP_ROM : OP_MEMORY, *width, rom ? 0 : static_cast<unsigned>(memory));
    return true;
  }
  int slot = find_name(c.m.slot_names, word);
  // Names are known from their own line on, so a state or let must stand above the lines that read
  // it.
  if (slot < 0) {
    c.at--;
    return fail(c, "no state, let, memory or rom named '" + word + "'");
  }
  *width = c.m.slot_widths[static_cast<std::size_t>(slot)];
  emit(c, OP_SLOT, *width, static_cast<unsigned>(slot));
  return true;
}

bool unary(compiler &c, unsigned *width) {
  // Both marks invert bit by bit within the operand's width: `!q` of a 4-bit 0101 is 1010, not 0.
  // For a test against zero write `q == 0`.
  if (take(c, "!") || take(c, "~")) {
    std::size_t first = c.m.program.size();
    if (!unary(c, width)) {
      return false;
    }
    // A bare number inverted has no width to invert within: it is taken as one bit.
    if (*width == FREE_WIDTH) {
      fix_width(c, first, 1);
      *width = 1;
    }
    emit(c, OP_NOT, *width);
    return true;
  }
  return primary(c, width);
}

// One level of binary operators: OPERATORS with their codes, over operands that NEXT reads.
struct binary_level {
  std::vector<std::pair<const char *, op_code>> operators;
  int next; // the index of the tighter level, -1 for unary
};

// From the loosest level to the tightest, each naming the index of the next; moving a row means
// changing those indexes. The six comparisons share one level, so `a == b < c` is read as `(a ==
// b) < c`.
const std::vector<binary_level> &levels() {
  static const std::vector<binary_level> LEVELS = {
      {{{"|", OP_OR}}, 1},
      {{{"^", OP_XOR}}, 2},
      {{{"&", OP_AND}}, 3},
      {{{"==", OP_EQUAL},
        {"!=", OP_UNEQUAL},
        {"<=", OP_LESS_EQUAL},
        {">=", OP_GREATER_EQUAL},
        {"<", OP_LESS},
        {">", OP_GREATER}},
       4},
      {{{"<<", OP_SHIFT_LEFT}, {">>", OP_SHIFT_RIGHT}}, 5},
      {{{"+", OP_ADD}, {"-", OP_SUB}}, -1},
  };
  return LEVELS;
}

// The left operand is read at the tighter level, then each operator found here takes it and a new
// right operand. The loop makes equal operators group from the left: `a - b - c` is `(a - b) - c`.
bool binary(compiler &c, int level, unsigned *width) {
  if (level < 0) {
    return unary(c, width);
  }
  const binary_level &here = levels()[static_cast<std::size_t>(level)];
  std::size_t first = c.m.program.size();
  if (!binary(c, here.next, width)) {
    return false;
  }
  for (;;) {
    const std::pair<const char *, op_code> *found = nullptr;
    for (const auto &o : here.operators) {
      found = found == nullptr && peek(c) == o.first ? &o : found;
    }
    if (found == nullptr) {
      return true;
    }
    ++c.at;
    unsigned right = 0;
    if (!binary(c, here.next, &right)) {
      return false;
    }
    op_code code = found->second;
    bool shift = code == OP_SHIFT_LEFT || code == OP_SHIFT_RIGHT;
    // This relies on the six comparison codes standing together in op_code, with OP_EQUAL the
    // first and OP_GREATER_EQUAL the last.
    bool compare = code >= OP_EQUAL && code <= OP_GREATER_EQUAL;
    // A shift keeps its left operand's width; other operators take the wider of the two. With q of
    // 4 bits, `q + 1` gives the 1 four bits and a 4-bit result, so 15 + 1 wraps to 0.
    unsigned both = shift ? (*width == FREE_WIDTH ? 64 : *width) : joined_width(*width, right);
    // The fixing starts at FIRST, so it reaches bare numbers on both sides, a shift's bare count
    // included. Two bare numbers get 64 bits, and their result then counts as 64 wide, not free.
    fix_width(c, first, shift ? both : (both == FREE_WIDTH ? 64 : both));
    unsigned result = compare ? 1 : (both == FREE_WIDTH ? 64 : both);
    // A comparison is made over the operands' width, a shift by as many bits as its count has.
    unsigned operand = compare ? (both == FREE_WIDTH ? 64 : both)
                       : shift ? (right == FREE_WIDTH ? both : right)
                               : 0;
    // For `q == 3` with q of 4 bits this puts out width 1 for the result and 4 for the operands,
    // which the run needs to know the bits it must compare.
    emit(c, code, result, operand);
    *width = result;
  }
}

bool expression(compiler &c, unsigned *width) {
  // Kept so that, when a ? follows, the bare numbers of the condition can still be given one bit.
  std::size_t first = c.m.program.size();
  if (!binary(c, 0, width)) {
    return false;
  }
  if (!take(c, "?")) {
    return true;
  }
  fix_width(c, first, 1);
  unsigned yes = 0;
  unsigned no = 0;
  std::size_t branches = c.m.program.size();
  // Both branches are whole expressions, so choices nest to the right: `a ? b : c ? d : e` is `a ?
  // b : (c ? d : e)`. The run works out both and then picks one, or keeps the bits they agree on
  // when the condition is unknown.
  if (!expression(c, &yes) || !(take(c, ":") || fail(c, "a ? without its :")) || !expression(c, &no)) {
    return false;
  }
  *width = joined_width(yes, no);
  fix_width(c, branches, *width);
  emit(c, OP_CHOOSE, *width == FREE_WIDTH ? 64 : *width);
  return true;
}

// An expression compiled into *EXPR; the width of what takes it, 0 for a pin list, fixes a bare number.
bool compiled(compiler &c, unsigned target_width, model_expr *expr) {
  // The expression is the ops from first up to, not including, last. Equal ends mean an empty one,
  // which the run takes for a condition not given.
  expr->first = static_cast<std::uint32_t>(c.m.program.size());
  unsigned width = 0;
  if (!expression(c, &width)) {
    return false;
  }
  // The target's width goes to numbers still free; a wider expression keeps its own width and is
  // cut when it is stored.
  fix_width(c, expr->first, target_width == FREE_WIDTH ? width : target_width);
  expr->last = static_cast<std::uint32_t>(c.m.program.size());
  return true;
}

// A condition may have any width, but the run looks at its lowest bit alone: `when q` holds for q
// = 1 and not for q = 2, so write `q != 0` for the whole value.
bool condition_of(compiler &c, model_statement &s, bool needed) {
  if (take(c, "when")) {
    return compiled(c, 1, &s.condition);
  }
  return !needed || fail(c, "'when CONDITION' is needed here");
}

// Zero is refused because width 0 means free everywhere else here.
bool width_word(compiler &c, unsigned *width, unsigned most) {
  std::uint64_t n = 0;
  if (!parse_number(peek(c), &n) || n < 1 || n > most) {
    return fail(c, "a width of 1 to " + std::to_string(most) + " is needed, not '" + peek(c) + "'");
  }
  ++c.at;
  *width = static_cast<unsigned>(n);
  return true;
}

bool new_name(compiler &c, std::string *name) {
  *name = peek(c);
  // A leading letter keeps a name apart from a number and from a pin. Case counts, so Q and q are
  // two names.
  if (name->empty() || std::isalpha(static_cast<unsigned char>((*name)[0])) == 0 ||
      !std::all_of(name->begin(), name->end(), isnamebyte)) {
    return fail(c, "a name is needed, not '" + *name + "'");
  }
  // `when` is refused as a name because it opens a statement's condition.
  if (find_name(c.m.slot_names, *name) >= 0 || find_name(c.m.memory_names, *name) >= 0 ||
      *name == c.m.rom_name || *name == "when") {
    return fail(c, "'" + *name + "' is named twice");
  }
  ++c.at;
  return true;
}

// The three lists are parallel and the index returned is the slot's number in ops and targets, so
// slots may be added but not removed or reordered while a model is read.
int add_slot(model &m, const std::string &name, unsigned width, bool state) {
  m.slot_names.push_back(name);
  m.slot_widths.push_back(static_cast<std::uint8_t>(width));
  m.slot_is_state.push_back(state);
  return static_cast<int>(m.slot_names.size() - 1);
}

bool state_target(compiler &c, model_statement &s) {
  int slot = find_name(c.m.slot_names, peek(c));
  // A let shares the slots with the states but cannot be assigned; slot_is_state tells the two
  // apart.
  if (slot < 0 || !c.m.slot_is_state[static_cast<std::size_t>(slot)]) {
    return fail(c, "no state named '" + peek(c) + "'");
  }
  ++c.at;
  s.target = static_cast<std::uint16_t>(slot);
  return take(c, "=") || fail(c, "an = is needed after " + c.m.slot_names[s.target]);
}

// Reads `#1 =` or `{#1 #2} =`. The pins' order matters: the first takes bit 0 of the value, the
// next bit 1.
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
  // The loop also ends when the line runs out before the }, so the kept fault has to be looked at
  // before the = is taken.
  return c.fault.empty() && (take(c, "=") || fail(c, "an = is needed after the pins"));
}

// What statement S reads, for it to be run only when that changed.
void mark_reads(model &m, model_statement &s) {
  // Called when the statement is fully compiled, since it goes through the finished op ranges. An
  // op that reads something but is not marked here would leave the statement asleep when that
  // thing changes.
  for (const model_expr &e : {s.value, s.condition, s.address}) {
    for (std::uint32_t k = e.first; k < e.last; ++k) {
      const model_op &op = m.program[k];
      s.pins_read |= op.code == OP_PIN ? pin_bit(op.arg) : 0;
      s.slots_read |= op.code == OP_SLOT ? slot_bit(op.arg) : 0;
      // One bit stands for every memory and the rom, so a write to one memory wakes the readers of
      // all of them.
      s.slots_read |= op.code == OP_MEMORY || op.code == OP_ROM ? MEMORY_BIT : 0;
    }
  }
  // The edge pin is in no expression, so it is added by hand; without it the statement would sleep
  // through its own edge.
  if (s.kind == STATEMENT_RISE || s.kind == STATEMENT_FALL) {
    s.pins_read |= pin_bit(s.edge_pin);
  }
  // A level statement runs again after another changed what it holds, so that it wins.
  s.slots_read |= s.kind == STATEMENT_SET ? slot_bit(s.target) : s.kind == STATEMENT_WRITE ? MEMORY_BIT : 0;
  // Each out statement gets a run of consecutive drives, one for each pin. After one of 8 pins,
  // the next starts at drive 8.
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
  if (head == "state" || head == "rom") {
    if (!new_name(c, &name) || !width_word(c, &width, head == "rom" ? 8 : 64)) {
      return false;
    }
    if (head == "rom") {
      // A rom's width is at least 1, so a width other than 0 means that one was declared already.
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
    // The second number is the count of address bits: `memory ram 8 10` has 1024 words of 8 bits.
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
    // The last op makes the expression's value, so its width is the let's: `let x = 5` is 64 bits
    // wide. The slot is added after the value is compiled, so a let cannot read itself.
    unsigned got = m.program[s.value.last - 1].width;
    s.target = static_cast<std::uint16_t>(add_slot(m, name, got, false));
  } else if (head == "rise" || head == "fall") {
    s.kind = head == "rise" ? STATEMENT_RISE : STATEMENT_FALL;
    const std::string &word = peek(c);
    if (word.size() < 2 || word[0] != '#') {
      return fail(c, "a pin #N is needed after " + head + ", not '" + word + "'");
    }
    s.edge_pin = pin_index(m, word.substr(1));
    m.pin_read[s.edge_pin] = true;
    ++c.at;
    // The order matters: state_target sets s.target, which the next call uses to find the width
    // for bare numbers.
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
    if (!(take(c, "[") || fail(c, "a memory is written as NAME[ADDRESS] = VALUE")) ||
        !compiled(c, m.memories[s.target].address_bits, &s.address) ||
        !(take(c, "]") || fail(c, "a [ without its ]")) || !(take(c, "=") || fail(c, "an = is needed")) ||
        !compiled(c, m.memories[s.target].width, &s.value) || !condition_of(c, s, true)) {
      return false;
    }
  } else if (head == "out") {
    s.kind = STATEMENT_OUT;
    // The number of pins is the target's width. `out {#1 #2 #3} = 5` drives #1 high, #2 low and #3
    // high.
    if (!out_pins(c, s) || !compiled(c, static_cast<unsigned>(s.pins.size()), &s.value) ||
        !condition_of(c, s, false)) {
      return false;
    }
  } else {
    c.at--;
    return fail(c, "unknown statement '" + head + "'");
  }
  // An expression stops at the first word it cannot use, so leftovers such as the second value in
  // `q r` are caught here.
  if (!peek(c).empty()) {
    return fail(c, "'" + peek(c) + "' after the end of the statement");
  }
  mark_reads(m, s);
  // Statements are kept in the text's order, which is the order they run in; a later one sees what
  // an earlier one stored.
  m.statements.push_back(std::move(s));
  return true;
}

// Which pin each drive is at, and the drives at each pin.
void index_drives(model &m) {
  // First the pin of each drive, then the reverse by a counting sort. With three pins and
  // drive_pin 2, 0, 2, the starts become 0, 1, 1, 3 and pin_drives 1, 0, 2: pin 0 has drive 1, pin
  // 1 none, pin 2 drives 0 and 2.
  m.drive_pin.assign(m.drive_count, 0);
  for (const model_statement &s : m.statements) {
    for (std::size_t k = 0; k < s.pins.size() && s.kind == STATEMENT_OUT; ++k) {
      m.drive_pin[s.drive_at + k] = s.pins[k];
    }
  }
  m.pin_drive_start.assign(m.pins.size() + 1, 0);
  for (std::uint16_t pin : m.drive_pin) {
    // Counted one place up, so that the sums below turn the counts into each pin's start, with the
    // total at the end.
    ++m.pin_drive_start[pin + 1U];
  }
  for (std::size_t k = 0; k < m.pins.size(); ++k) {
    m.pin_drive_start[k + 1] += m.pin_drive_start[k];
  }
  m.pin_drives.assign(m.drive_count, 0);
  // A copy that moves on as the drives are placed, since the starts themselves must stay for the
  // run.
  std::vector<std::uint32_t> filled(m.pin_drive_start.begin(), m.pin_drive_start.end() - 1);
  for (std::uint32_t d = 0; d < m.drive_count; ++d) {
    m.pin_drives[filled[m.drive_pin[d]]++] = d;
  }
}

void add_names(model_library &library, const model &m) {
  for (const std::string &name : m.names) {
    // A name already taken goes to the later model. The library keeps a pointer, so its models
    // must stay in place in memory while by_name is used.
    library.by_name[name] = &m;
  }
}

} // namespace

// Adds the models of TEXT to LIBRARY. At the first fault it stops, drops the model being read and
// returns false; models that ended before it stay.
bool read_model_text(model_library &library, std::string_view text, const std::string &name,
                     model_fault *fault) {
  model *open = nullptr;
  long number = 0;
  long opened = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // Blank and comment lines are counted too, so a fault's number is the line's place in the
    // text, from 1.
    ++number;
    std::vector<std::string> words = tokens_of(line);
    if (words.empty()) {
      continue;
    }
    auto failed = [&](const std::string &message) {
      // The open model is the last in the library, so removing the last takes out the unfinished
      // one. Its names are not in by_name yet, so no pointer to it is left behind.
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
      // The names come from the line itself because tokens_of would split one such as A-B into
      // three.
      for (const std::string &word : names_of(line)) {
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
      for (std::size_t k = 0; k < open->pins.size(); ++k) {
        if (open->pin_read[k]) {
          open->read_pins.push_back(static_cast<std::uint16_t>(k));
        }
      }
      index_drives(*open);
      // Names are published at the end line, when the model can no longer fail.
      add_names(library, *open);
      open = nullptr;
      continue;
    }
    compiler c{*open, std::move(words), 0, {}};
    if (!statement(c)) {
      return failed(c.fault);
    }
  }
  if (open != nullptr) {
    number = opened;
    library.models.pop_back();
    *fault = model_fault{opened, "the model has no end"};
    return false;
  }
  return true;
}

// A shorter key for parts whose full name has no model: 74LS00 gives 7400. Elsewhere the leading
// letters and those after the first digits are dropped, so AT28C256 gives 28256 and CD4011BE gives
// 4011.
std::string model_key(std::string_view text) {
  // A 74 or 54 series number as the KiCad parts are found by it, its family dropped.
  std::string number;
  std::string type;
  if (seriesnumber(text, &number, &type)) {
    return "74" + type;
  }
  std::size_t at = 0;
  while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])) != 0) {
    ++at;
  }
  std::string key;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
    key += text[at++];
  }
  // No digits after the leading letters, so there is no key; callers take the empty string as
  // that.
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
  // The maker's name is tried fully, exact and then by key, before the other name is looked at. An
  // exact match goes first so that a model written for one family wins over the general one.
  for (std::string_view text : {maker, name}) {
    if (text.empty()) {
      continue;
    }
    auto found = library.by_name.find(capitals(text));
    if (found == library.by_name.end()) {
      std::string key = model_key(text);
      found = key.empty() ? library.by_name.end() : library.by_name.find(key);
    }
    if (found != library.by_name.end()) {
      return found->second;
    }
  }
  return nullptr;
}

bool floats_high(std::string_view maker, std::string_view name) {
  // The maker's name counts if it yields a key; otherwise the part's own name decides.
  std::string_view text = model_key(maker).empty() ? name : maker;
  std::string number;
  std::string type;
  if (!seriesnumber(text, &number, &type)) {
    return false;
  }
  // The family: the letters between the series and the type number (74LS00: LS).
  std::string letters = number.substr(2, number.size() - 2 - type.size());
  // The bipolar families, whose open inputs read high; the empty entry is the plain 7400. Others,
  // such as HC, give false, and the run then reads a floating pin as unknown.
  static const char *const BIPOLAR[] = {"", "L", "LS", "S", "F", "ALS", "AS", "H"};
  return std::any_of(std::begin(BIPOLAR), std::end(BIPOLAR), [&](const char *f) { return letters == f; });
}
