// Reads KiCad s-expressions in one pass: each token found where it stands in the text, its line counted
// on the way. What the lists mean is left to the readers of netlists, boards and symbol libraries.
#include "reader/sexpr.h"

#include <array>
#include <cstdio>

namespace sigtable::reader {

namespace {

unsigned char class_of(char c) {
  return BYTE_CLASSES[static_cast<unsigned char>(c)];
}

void fail_reader(sexpr_reader &reader, long line, std::string text) {
  if (!reader.failed) {
    reader.failed = true;
    reader.fault = sexpr_fault{line, std::move(text)};
  }
}

// The length of the whole UTF-8 character at P (at most N bytes), or 0 when it is none: overlong
// forms, surrogates and code points past U+10FFFF are none.
std::size_t utf8_length(const unsigned char *p, std::size_t n) {
  unsigned c = p[0];
  std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (len == 0 || c > 0xF4 || len > n) {
    return 0;
  }
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0U) != 0x80) {
      return 0;
    }
  }
  unsigned second = p[1];
  bool overlong = (c == 0xE0 && second < 0xA0) || (c == 0xF0 && second < 0x90);
  bool beyond = (c == 0xED && second >= 0xA0) || (c == 0xF4 && second >= 0x90);
  return overlong || beyond ? 0 : len;
}

// Steps *POSITION past the UTF-8 character that starts there; false, with the fault set, when none does.
bool skip_high(sexpr_reader &reader, std::size_t *position) {
  std::size_t len =
      utf8_length(reinterpret_cast<const unsigned char *>(reader.text) + *position, reader.size - *position);
  if (len == 0) {
    std::array<char, 96> text{};
    std::snprintf(text.data(), text.size(), "not UTF-8 text (a byte 0x%02X): not %s",
                  static_cast<unsigned>(static_cast<unsigned char>(reader.text[*position])), reader.expected);
    fail_reader(reader, reader.line, text.data());
    return false;
  }
  *position += len;
  return true;
}

void fail_on_nul(sexpr_reader &reader) {
  fail_reader(reader, reader.line, std::string("a NUL byte: a binary file, not ") + reader.expected);
}

sexpr_token read_quoted(sexpr_reader &reader) {
  const long start = reader.line;
  std::size_t i = reader.position + 1;
  bool escaped = false;
  while (i < reader.size) {
    while (i < reader.size && !QUOTED_STOPS[static_cast<unsigned char>(reader.text[i])]) {
      ++i;
    }
    if (i == reader.size) {
      break;
    }
    unsigned char k = class_of(reader.text[i]);
    if (k == BYTE_QUOTE) {
      sexpr_token t{TOKEN_ATOM, std::string_view(reader.text + reader.position + 1, i - reader.position - 1),
                    start, escaped};
      reader.position = i + 1;
      return t;
    }
    if (k == BYTE_NUL) {
      fail_on_nul(reader);
      return sexpr_token{};
    }
    if (k == BYTE_HIGH) {
      if (!skip_high(reader, &i)) {
        return sexpr_token{};
      }
      continue;
    }
    if (k == BYTE_ESCAPE && i + 1 < reader.size && class_of(reader.text[i + 1]) != BYTE_NUL &&
        class_of(reader.text[i + 1]) != BYTE_HIGH) {
      escaped = true;
      ++i;
      k = class_of(reader.text[i]);
    }
    reader.line += k == BYTE_LINE ? 1 : 0;
    ++i;
  }
  fail_reader(reader, start, "a string that is never closed: a '\"' is missing");
  return sexpr_token{};
}

sexpr_token read_plain(sexpr_reader &reader) {
  std::size_t i = reader.position;
  while (i < reader.size) {
    while (i < reader.size && !PLAIN_STOPS[static_cast<unsigned char>(reader.text[i])]) {
      ++i;
    }
    if (i == reader.size) {
      break;
    }
    unsigned char k = class_of(reader.text[i]);
    if (k == BYTE_HIGH) {
      if (!skip_high(reader, &i)) {
        return sexpr_token{};
      }
    } else if (k == BYTE_NUL) {
      fail_on_nul(reader);
      return sexpr_token{};
    } else {
      break;
    }
  }
  sexpr_token t{TOKEN_ATOM, std::string_view(reader.text + reader.position, i - reader.position), reader.line,
                false};
  reader.position = i;
  return t;
}

// The end of the text: a fault unless the first list was opened and closed.
sexpr_token read_end(sexpr_reader &reader) {
  if (!reader.begun) {
    fail_reader(reader, 0, std::string("an empty file, not ") + reader.expected);
  } else if (!reader.open_list_lines.empty()) {
    fail_reader(reader, reader.open_list_lines.back(),
                "an unbalanced parenthesis: the '(' here is never closed");
  }
  return sexpr_token{};
}

// After the first list closed, only blanks may follow.
sexpr_token read_after(sexpr_reader &reader) {
  fail_reader(reader, reader.line, "text after the last parenthesis: not one s-expression");
  return sexpr_token{};
}

} // namespace

sexpr_reader open_reader(const char *text, std::size_t size) {
  sexpr_reader reader;
  reader.text = text;
  reader.size = size;
  // A byte-order mark, which some editors put before UTF-8 text, is no part of it.
  if (size >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    reader.position = 3;
  }
  return reader;
}

sexpr_token read_token(sexpr_reader &reader) {
  if (reader.pending) {
    reader.pending = false;
    return reader.put_back_token;
  }
  if (reader.failed) {
    return sexpr_token{};
  }
  while (reader.position < reader.size) {
    unsigned char k = class_of(reader.text[reader.position]);
    if (k == BYTE_BLANK) {
      ++reader.position;
      continue;
    }
    if (k == BYTE_LINE) {
      ++reader.position;
      ++reader.line;
      continue;
    }
    bool outside = reader.open_list_lines.empty();
    if (outside && reader.begun && k != BYTE_CLOSE) {
      return read_after(reader);
    }
    if (k == BYTE_OPEN) {
      ++reader.position;
      reader.open_list_lines.push_back(reader.line);
      reader.begun = true;
      return sexpr_token{TOKEN_OPEN, std::string_view(), reader.line, false};
    }
    if (outside) {
      fail_reader(reader, reader.line,
                  k == BYTE_CLOSE ? "an unbalanced parenthesis: this ')' closes nothing"
                                  : "not an s-expression: text before the first parenthesis");
      return sexpr_token{};
    }
    if (k == BYTE_CLOSE) {
      ++reader.position;
      reader.open_list_lines.pop_back();
      return sexpr_token{TOKEN_CLOSE, std::string_view(), reader.line, false};
    }
    if (k == BYTE_NUL) {
      fail_on_nul(reader);
      return sexpr_token{};
    }
    return k == BYTE_QUOTE ? read_quoted(reader) : read_plain(reader);
  }
  return read_end(reader);
}

void put_back(sexpr_reader &reader, const sexpr_token &token) {
  reader.put_back_token = token;
  reader.pending = true;
}

void skip_list(sexpr_reader &reader) {
  long depth = 1;
  while (depth > 0) {
    sexpr_token t = next_token(reader);
    if (t.kind == TOKEN_END) {
      return;
    }
    depth += t.kind == TOKEN_OPEN ? 1 : t.kind == TOKEN_CLOSE ? -1 : 0;
  }
}

std::string atom_text(const sexpr_token &token) {
  if (!token.escaped) {
    return std::string(token.text);
  }
  std::string s;
  s.reserve(token.text.size());
  for (std::size_t i = 0; i < token.text.size(); ++i) {
    char c = token.text[i];
    if (c == '\\' && i + 1 < token.text.size()) {
      char e = token.text[++i];
      // A control that an escape stands for becomes a blank in a field anyway.
      c = e == 'n' || e == 'r' || e == 't' ? ' ' : e;
    }
    s += c;
  }
  return s;
}

void finish_reader(sexpr_reader &reader) {
  while (next_token(reader).kind != TOKEN_END) {
  }
}

} // namespace sigtable::reader
