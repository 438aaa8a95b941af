// The expressions of the models' text compiled into their model's program, loosest operator first.
#include "simulate/modelexpr.h"

#include <algorithm>
#include <cctype>

namespace sigtable::simulate {

namespace model_text {

bool is_name_byte(char c) {
  // The cast is needed because isalnum is undefined for a negative char.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The tokens of one line: a comment runs from a # that is followed by a blank or ends the line.
std::vector<std::string> blank_words(std::string_view line) {
  // Parts the line at blanks alone: an operator or a # stays inside its word, unlike in tokens_of.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && blank(line[at])) {
      ++at;
    }
    std::size_t end = at;
    while (end < line.size() && !blank(line[end])) {
      ++end;
    }
    // Blanks at the end of the line leave nothing between at and end, and no empty word is stored.
    if (end > at) {
      words.emplace_back(line.substr(at, end - at));
    }
    at = end;
  }
  return words;
}

std::vector<std::string> tokens_of(std::string_view line) {
  static const char *const PAIRS[] = {"==", "!=", "<=", ">=", "<<", ">>"};
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < line.size()) {
    char c = line[at];
    if (c == ' ' || c == '\t' || c == '\r') {
      // A # opens a comment before a blank, another # or the line's end; before anything else it
      // starts a pin token, so "#12 # reset" gives only #12.
      ++at;
    } else if (c == '#' && (at + 1 == line.size() || line[at + 1] == ' ' || line[at + 1] == '\t' ||
                            line[at + 1] == '\r' || line[at + 1] == '#')) {
      break;
    } else if (c == '#' || is_name_byte(c)) {
      std::size_t end = at + 1;
      while (end < line.size() && is_name_byte(line[end])) {
        ++end;
      }
      found.emplace_back(line.substr(at, end - at));
      at = end;
    } else {
      std::size_t len = 1;
      for (const char *pair : PAIRS) {
        // At the last byte compare sees one character, which equals no pair, so the byte stands as
        // a token of its own.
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

bool fail(compiler &c, const std::string &message) {
  // Only the first message is kept, as it lies nearest the cause. The false result lets a caller
  // write take(...) || fail(...).
  if (c.fault.empty()) {
    c.fault = message;
  }
  return false;
}

// An empty string means that the words have run out; tokens_of never yields an empty token.
const std::string &peek(const compiler &c) {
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

std::uint16_t pin_index(model &m, const std::string &number) {
  int found = find_name(m.pins, number);
  if (found >= 0) {
    return static_cast<std::uint16_t>(found);
  }
  // A pin is added when it is first mentioned. The three lists grow together, so that one index
  // serves them all.
  m.pins.push_back(number);
  m.pin_driven.push_back(false);
  m.pin_read.push_back(false);
  return static_cast<std::uint16_t>(m.pins.size() - 1);
}

bool parse_number(const std::string &word, std::uint64_t *number) {
  if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0])) == 0) {
    return false;
  }
  // A bare "0x" does not count as hex and then fails on its x. A leading zero does not mean octal:
  // 010 is ten, and 0x1F is 1 * 16 + 15 = 31.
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

namespace {

// The program is in postfix order: operands are emitted before the operator that uses them.
void emit(compiler &c, op_code code, unsigned width, unsigned argument = 0, std::uint64_t number = 0) {
  c.m.program.push_back(
      model_op{code, static_cast<std::uint8_t>(width), static_cast<std::uint16_t>(argument), number});
}

unsigned joined_width(unsigned a, unsigned b) {
  // A free width yields to the other one: 8 and free give 8, 4 and 8 give 8, and two free widths
  // stay free.
  return std::max(a == FREE_WIDTH ? b : a, b == FREE_WIDTH ? a : b);
}

// Gives every number emitted since FIRST that has a free width the width WIDTH.
void fix_width(compiler &c, std::size_t first, unsigned width) {
  // Numbers that an inner expression has already fixed keep their width. A width that is still
  // free becomes 64 bits.
  for (std::size_t k = first; k < c.m.program.size(); ++k) {
    if (c.m.program[k].width == FREE_WIDTH) {
      c.m.program[k].width = static_cast<std::uint8_t>(width == FREE_WIDTH ? 64 : width);
    }
  }
}

// Declared ahead because primary calls back into it for brackets, lists and addresses.
bool expression(compiler &c, unsigned *width);

bool primary(compiler &c, unsigned *width) {
  const std::string word = peek(c);
  std::uint64_t number = 0;
  if (word.empty()) {
    return fail(c, "an expression ends too soon");
  }
  // The word is taken before it is judged, so a branch that rejects it steps back to leave c.at on
  // it.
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
      if (part == FREE_WIDTH) {
        c.at--;
        return fail(c, "a bare number in a { } list has no width");
      }
      if (total + part > 64) {
        return fail(c, "a { } list of more than 64 bits");
      }
      // Parts follow one another without commas, and each is joined to those before it. For widths
      // 1, 1 and 4 the joins are 2 wide with argument 1, then 6 wide with argument 2, the argument
      // being the width so far.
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
    c.m.pin_read[read] = true;
    emit(c, OP_PIN, 1, read);
    *width = 1;
    return true;
  }
  if (parse_number(word, &number)) {
    // The width is left free until an operator, a target or an address settles it through
    // fix_width.
    emit(c, OP_NUMBER, FREE_WIDTH, 0, number);
    *width = FREE_WIDTH;
    return true;
  }
  if (!is_name_byte(word[0])) {
    c.at--;
    return fail(c, "'" + word + "' where a value should be");
  }
  int memory = find_name(c.m.memory_names, word);
  bool rom = !c.m.rom_name.empty() && word == c.m.rom_name;
  // Memories and the rom are looked up before the slots, so a slot of the same name would be
  // hidden by them.
  if (memory >= 0 || rom) {
    unsigned address = 0;
    if (!take(c, "[")) {
      return fail(c, word + " is read as " + word + "[ADDRESS]");
    }
    std::size_t first = c.m.program.size();
    if (!expression(c, &address) || !(take(c, "]") || fail(c, "a [ without its ]"))) {
      return false;
    }
    // A bare number as the address, as in M[3], is settled here at 64 bits.
    fix_width(c, first, address);
    *width = rom ? c.m.rom_width : c.m.memories[static_cast<std::size_t>(memory)].width;
    emit(c, rom ? OP_ROM : OP_MEMORY, *width, rom ? 0 : static_cast<unsigned>(memory));
    return true;
  }
  int slot = find_name(c.m.slot_names, word);
  if (slot < 0) {
    c.at--;
    return fail(c, "no state, let, memory or rom named '" + word + "'");
  }
  *width = c.m.slot_widths[static_cast<std::size_t>(slot)];
  emit(c, OP_SLOT, *width, static_cast<unsigned>(slot));
  return true;
}

bool unary_expression(compiler &c, unsigned *width) {
  // Both signs emit the same operation. The call to itself allows !!a, and since only a primary
  // follows, !a & b inverts a alone.
  if (take(c, "!") || take(c, "~")) {
    std::size_t first = c.m.program.size();
    if (!unary_expression(c, width)) {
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
  int next; // the index of the tighter level, -1 for unary_expression
};

// Loosest level first, each naming the next by its place in the table, so an inserted level means
// renumbering. a & b == c reads as a & (b == c), and a << 1 + 2 shifts by 3.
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

bool binary(compiler &c, int level, unsigned *width) {
  if (level < 0) {
    return unary_expression(c, width);
  }
  const binary_level &here = levels()[static_cast<std::size_t>(level)];
  // Marks where the left operand starts, so that fix_width reaches the bare numbers on both sides.
  std::size_t first = c.m.program.size();
  if (!binary(c, here.next, width)) {
    return false;
  }
  // The loop makes operators of one level group from the left: a - b - c emits a, b, minus, c,
  // minus.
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
    // Relies on the order of op_code: the comparison codes must stand together from OP_EQUAL to
    // OP_GREATER_EQUAL.
    bool compare = code >= OP_EQUAL && code <= OP_GREATER_EQUAL;
    // A shift keeps its left operand's width; other operators work at the wider of the two. With a
    // of 4 bits, a == 3 gives the 3 a width of 4, a result of 1 and an operand width of 4. In 1 <<
    // n with n of 3 bits, the 1 and the result are 64 wide and the operand is 3.
    unsigned both = shift ? (*width == FREE_WIDTH ? 64 : *width) : joined_width(*width, right);
    fix_width(c, first, shift ? both : (both == FREE_WIDTH ? 64 : both));
    unsigned result = compare ? 1 : (both == FREE_WIDTH ? 64 : both);
    // A comparison is made over the operands' width, a shift by as many bits as its count has.
    unsigned operand = compare ? (both == FREE_WIDTH ? 64 : both)
                       : shift ? (right == FREE_WIDTH ? both : right)
                               : 0;
    emit(c, code, result, operand);
    *width = result;
  }
}

bool expression(compiler &c, unsigned *width) {
  std::size_t first = c.m.program.size();
  if (!binary(c, 0, width)) {
    return false;
  }
  if (!take(c, "?")) {
    return true;
  }
  // A bare number as the condition becomes one bit. This must come before the branches are
  // emitted, or their numbers would be fixed at one bit too.
  fix_width(c, first, 1);
  unsigned yes = 0;
  unsigned no = 0;
  std::size_t branches = c.m.program.size();
  // Both branches are full expressions, so a ? 1 : b ? 2 : 3 nests in the last one. The program
  // holds condition, yes, no, then the choice.
  if (!expression(c, &yes) || !(take(c, ":") || fail(c, "a ? without its :")) || !expression(c, &no)) {
    return false;
  }
  *width = joined_width(yes, no);
  // With d of 8 bits, s ? 1 : d gives the 1 a width of 8.
  fix_width(c, branches, *width);
  emit(c, OP_CHOOSE, *width == FREE_WIDTH ? 64 : *width);
  return true;
}

} // namespace

// An expression compiled into *DESTINATION; TARGET_WIDTH, the width of what takes it (0 for a pin list),
// fixes a bare number's.
bool compiled(compiler &c, unsigned target_width, model_expression *destination) {
  // The expression is the half-open range from first to last in the model's shared program. On
  // failure last is not set, and the operations already emitted stay in the program.
  destination->first = static_cast<std::uint32_t>(c.m.program.size());
  unsigned width = 0;
  if (!expression(c, &width)) {
    return false;
  }
  // Reaches only numbers that no operator has fixed: a lone 5 for a 4-bit target becomes 4 wide.
  // Words left after the expression are not checked here.
  fix_width(c, destination->first, target_width == FREE_WIDTH ? width : target_width);
  destination->last = static_cast<std::uint32_t>(c.m.program.size());
  return true;
}

} // namespace model_text

} // namespace sigtable::simulate
