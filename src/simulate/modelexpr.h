// The models' text as the compiler reads it: a line's tokens, the compiler's record and the
// expression compiler, which the statements' reader builds on. The statements are left to models.
#ifndef SIGTABLE_MODELEXPR_H
#define SIGTABLE_MODELEXPR_H

#include "simulate/models.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sigtable::simulate {

namespace model_text {

// A byte of a name: a letter, a digit or an underscore.
bool is_name_byte(char c);

// The tokens of one line: a comment runs from a # that is followed by a blank or ends the line.
std::vector<std::string> tokens_of(std::string_view line);

// The words of LINE split at blanks, tabs and CRs alone, for the lines whose words may hold any mark.
std::vector<std::string> blank_words(std::string_view line);

// A model being compiled: its line's tokens and where the reading stands.
struct compiler {
  model &m;
  std::vector<std::string> words;
  std::size_t at = 0;
  std::string fault;
};

// False, keeping MESSAGE as the line's fault unless one is kept already.
bool fail(compiler &c, const std::string &message);

// The word being read, empty at the line's end; and, when it is WORD, true after it is taken.
const std::string &peek(const compiler &c);
bool take(compiler &c, const char *word);

// The index of NAME in NAMES, -1 for none.
int find_name(const std::vector<std::string> &names, const std::string &name);

// The index of pin NUMBER of M, added when it is new.
std::uint16_t pin_index(model &m, const std::string &number);

// The number WORD writes, decimal or 0x; false for a word that is none.
bool parse_number(const std::string &word, std::uint64_t *number);

// Width 0 stands for a bare number, which takes the width of what it meets.
constexpr unsigned FREE_WIDTH = 0;

// An expression compiled into *DESTINATION; TARGET_WIDTH, the width of what takes it (FREE_WIDTH: its
// own), fixes a bare number's. False after the fault is kept.
bool compiled(compiler &c, unsigned target_width, model_expression *destination);

} // namespace model_text

} // namespace sigtable::simulate

#endif
