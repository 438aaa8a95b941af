// KiCad's s-expressions read as a stream of tokens, each pointing into the text, with the line it stands
// on; what the lists mean is left to the readers of netlists, boards and symbol libraries.
#ifndef SIGTABLE_SEXPR_H
#define SIGTABLE_SEXPR_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sigtable::reader {

enum token_kind { TOKEN_OPEN, TOKEN_CLOSE, TOKEN_ATOM, TOKEN_END };

// One token: for an atom its bytes between the quotes, with its escapes still in when `escaped` is set.
struct sexpr_token {
  token_kind kind = TOKEN_END;
  std::string_view text;
  long line = 0;
  bool escaped = false;
};

// Where the text stops being an s-expression: its line (0 for none) and what is wrong, in words.
struct sexpr_fault {
  long line = 0;
  std::string text;
};

// The reader over the whole text. It checks as it goes that the text is one list, balanced, of UTF-8
// text without NUL bytes; after a fault every token is TOKEN_END and `failed` is set.
struct sexpr_reader {
  const char *text = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
  long line = 1;
  std::vector<long> open_list_lines; // where each list still open began
  bool begun = false;                // the first list has been opened
  bool failed = false;
  sexpr_fault fault;
  bool pending = false; // put_back_token is read next
  sexpr_token put_back_token;
  // What the text was meant to be, for the faults: "not a netlist or a board".
  const char *expected = "a netlist or a board";
};

// A reader over the SIZE bytes at TEXT, which must outlive it.
sexpr_reader open_reader(const char *text, std::size_t size);

// The next token of any kind: the slow path that next_token leaves the rarer tokens to.
sexpr_token read_token(sexpr_reader &reader);

// What each byte may do between and within atoms, looked up once per byte.
constexpr unsigned char BYTE_PLAIN = 0;  // part of an atom
constexpr unsigned char BYTE_BLANK = 1;  // between items
constexpr unsigned char BYTE_LINE = 2;   // between items, and ends a line
constexpr unsigned char BYTE_OPEN = 3;   // opens a list
constexpr unsigned char BYTE_CLOSE = 4;  // closes one
constexpr unsigned char BYTE_QUOTE = 5;  // opens a quoted atom
constexpr unsigned char BYTE_NUL = 6;    // never in a text file
constexpr unsigned char BYTE_HIGH = 7;   // begins or continues a UTF-8 sequence
constexpr unsigned char BYTE_ESCAPE = 8; // within quotes, takes the next byte with it

constexpr std::array<unsigned char, 256> make_byte_classes() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    unsigned char k = BYTE_PLAIN;
    k = c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' ? BYTE_BLANK : k;
    k = c == '\n' ? BYTE_LINE : k;
    k = c == '(' ? BYTE_OPEN : k;
    k = c == ')' ? BYTE_CLOSE : k;
    k = c == '"' ? BYTE_QUOTE : k;
    k = c == '\0' ? BYTE_NUL : k;
    k = c >= 0x80 ? BYTE_HIGH : k;
    k = c == '\\' ? BYTE_ESCAPE : k;
    classes[static_cast<std::size_t>(c)] = k;
  }
  return classes;
}

inline constexpr std::array<unsigned char, 256> BYTE_CLASSES = make_byte_classes();

// The bytes that end the plain run of a quoted atom, and of an unquoted one: most bytes of either are
// passed over by one look each.
constexpr std::array<bool, 256> make_stops(bool quoted) {
  std::array<bool, 256> stops{};
  for (std::size_t c = 0; c < 256; ++c) {
    unsigned char k = BYTE_CLASSES[c];
    stops[c] = quoted
                   ? k == BYTE_QUOTE || k == BYTE_ESCAPE || k == BYTE_LINE || k == BYTE_NUL || k == BYTE_HIGH
                   : k != BYTE_PLAIN && k != BYTE_QUOTE && k != BYTE_ESCAPE;
  }
  return stops;
}

inline constexpr std::array<bool, 256> QUOTED_STOPS = make_stops(true);
inline constexpr std::array<bool, 256> PLAIN_STOPS = make_stops(false);

inline bool is_stop(const std::array<bool, 256> &stops, char c) {
  return stops[static_cast<unsigned char>(c)];
}

// The next token; TOKEN_END at the end of the text and after a fault. Inside the first list, the
// tokens that most of a design is made of are read here, where the readers inline them: a parenthesis,
// or an atom of ASCII without escapes after spaces and line breaks. The rest is left to read_token.
inline sexpr_token next_token(sexpr_reader &reader) {
  if (reader.pending || reader.failed || reader.open_list_lines.empty()) {
    return read_token(reader);
  }
  const char *text = reader.text;
  const std::size_t size = reader.size;
  std::size_t i = reader.position;
  long line = reader.line;
  while (i < size && (text[i] == ' ' || text[i] == '\n')) {
    line += text[i] == '\n' ? 1 : 0;
    ++i;
  }
  reader.position = i;
  reader.line = line;
  if (i == size) {
    return read_token(reader);
  }
  const char c = text[i];
  if (c == '(') {
    reader.position = i + 1;
    reader.open_list_lines.push_back(line);
    return sexpr_token{TOKEN_OPEN, std::string_view(), line, false};
  }
  if (c == ')' && reader.open_list_lines.size() > 1) {
    reader.position = i + 1;
    reader.open_list_lines.pop_back();
    return sexpr_token{TOKEN_CLOSE, std::string_view(), line, false};
  }
  std::size_t j = i + 1;
  if (c == '"') {
    while (j < size && !is_stop(QUOTED_STOPS, text[j])) {
      ++j;
    }
    if (j < size && text[j] == '"') {
      reader.position = j + 1;
      return sexpr_token{TOKEN_ATOM, std::string_view(text + i + 1, j - i - 1), line, false};
    }
  } else if (!is_stop(PLAIN_STOPS, c)) {
    while (j < size && !is_stop(PLAIN_STOPS, text[j])) {
      ++j;
    }
    if (j == size || BYTE_CLASSES[static_cast<unsigned char>(text[j])] != BYTE_HIGH) {
      if (j == size || text[j] != '\0') {
        reader.position = j;
        return sexpr_token{TOKEN_ATOM, std::string_view(text + i, j - i), line, false};
      }
    }
  }
  return read_token(reader);
}

// Puts TOKEN back: the next next_token gives it again.
void put_back(sexpr_reader &reader, const sexpr_token &token);

// Reads up to and including the ')' of the list whose '(' was the last one read.
void skip_list(sexpr_reader &reader);

// The next item of the list being read: its head atom for a list (empty where it has none), or the atom
// itself, in *ITEM; false at the list's ')' (read) or at the end. *IS_LIST tells which.
inline bool next_list_item(sexpr_reader &reader, sexpr_token *item, bool *is_list) {
  *item = next_token(reader);
  *is_list = item->kind == TOKEN_OPEN;
  if (item->kind == TOKEN_ATOM) {
    return true;
  }
  if (item->kind != TOKEN_OPEN) {
    return false;
  }
  sexpr_token head = next_token(reader);
  if (head.kind == TOKEN_ATOM) {
    *item = head;
  } else {
    // A list that begins with a list, or an empty one: no head, and what was read is read again.
    item->text = std::string_view();
    if (head.kind != TOKEN_END) {
      put_back(reader, head);
    }
  }
  return true;
}

// The atom TOKEN with its escapes undone.
std::string atom_text(const sexpr_token &token);

// Reads to the end of the text, to find any fault past what was read.
void finish_reader(sexpr_reader &reader);

} // namespace sigtable::reader

#endif
