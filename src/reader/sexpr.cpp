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

void fail_reader(sexpr_reader &r, long line, std::string text) {
  if (!r.failed) {
    r.failed = true;
    r.fault = sexpr_fault{line, std::move(text)};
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

// Past the byte at *POSITION that is not plain ASCII: false, after the fault, where it begins no character.
bool skip_high(sexpr_reader &r, std::size_t *position) {
  std::size_t len =
      utf8_length(reinterpret_cast<const unsigned char *>(r.text) + *position, r.size - *position);
  if (len == 0) {
    std::array<char, 96> text{};
    std::snprintf(text.data(), text.size(), "not UTF-8 text (a byte 0x%02X): not %s",
                  static_cast<unsigned>(static_cast<unsigned char>(r.text[*position])), r.kind);
    fail_reader(r, r.line, text.data());
    return false;
  }
  *position += len;
  return true;
}

void fail_on_nul(sexpr_reader &r) {
  fail_reader(r, r.line, std::string("a NUL byte: a binary file, not ") + r.kind);
}

sexpr_token read_quoted(sexpr_reader &r) {
  const long start = r.line;
  std::size_t i = r.position + 1;
  bool escaped = false;
  while (i < r.size) {
    while (i < r.size && !QUOTED_STOPS[static_cast<unsigned char>(r.text[i])]) {
      ++i;
    }
    if (i == r.size) {
      break;
    }
    unsigned char k = class_of(r.text[i]);
    if (k == BYTE_QUOTE) {
      sexpr_token t{TOKEN_ATOM, std::string_view(r.text + r.position + 1, i - r.position - 1), start,
                    escaped};
      r.position = i + 1;
      return t;
    }
    if (k == BYTE_NUL) {
      fail_on_nul(r);
      return sexpr_token{};
    }
    if (k == BYTE_HIGH) {
      if (!skip_high(r, &i)) {
        return sexpr_token{};
      }
      continue;
    }
    if (k == BYTE_ESCAPE && i + 1 < r.size && class_of(r.text[i + 1]) != BYTE_NUL &&
        class_of(r.text[i + 1]) != BYTE_HIGH) {
      escaped = true;
      ++i;
      k = class_of(r.text[i]);
    }
    r.line += k == BYTE_LINE ? 1 : 0;
    ++i;
  }
  fail_reader(r, start, "a string that is never closed: a '\"' is missing");
  return sexpr_token{};
}

sexpr_token read_plain(sexpr_reader &r) {
  std::size_t i = r.position;
  while (i < r.size) {
    while (i < r.size && !PLAIN_STOPS[static_cast<unsigned char>(r.text[i])]) {
      ++i;
    }
    if (i == r.size) {
      break;
    }
    unsigned char k = class_of(r.text[i]);
    if (k == BYTE_HIGH) {
      if (!skip_high(r, &i)) {
        return sexpr_token{};
      }
    } else if (k == BYTE_NUL) {
      fail_on_nul(r);
      return sexpr_token{};
    } else {
      break;
    }
  }
  sexpr_token t{TOKEN_ATOM, std::string_view(r.text + r.position, i - r.position), r.line, false};
  r.position = i;
  return t;
}

// The end of the text: a fault unless the first list was opened and closed.
sexpr_token read_end(sexpr_reader &r) {
  if (!r.begun) {
    fail_reader(r, 0, std::string("an empty file, not ") + r.kind);
  } else if (!r.opens.empty()) {
    fail_reader(r, r.opens.back(), "an unbalanced parenthesis: the '(' here is never closed");
  }
  return sexpr_token{};
}

// After the first list closed, only blanks may follow.
sexpr_token read_after(sexpr_reader &r) {
  fail_reader(r, r.line, "text after the last parenthesis: not one s-expression");
  return sexpr_token{};
}

} // namespace

sexpr_reader open_reader(const char *text, std::size_t size) {
  sexpr_reader r;
  r.text = text;
  r.size = size;
  // A byte-order mark, which some editors put before UTF-8 text, is no part of it.
  if (size >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    r.position = 3;
  }
  return r;
}

sexpr_token read_token(sexpr_reader &r) {
  if (r.pending) {
    r.pending = false;
    return r.back;
  }
  if (r.failed) {
    return sexpr_token{};
  }
  while (r.position < r.size) {
    unsigned char k = class_of(r.text[r.position]);
    if (k == BYTE_BLANK) {
      ++r.position;
      continue;
    }
    if (k == BYTE_LINE) {
      ++r.position;
      ++r.line;
      continue;
    }
    bool outside = r.opens.empty();
    if (outside && r.begun && k != BYTE_CLOSE) {
      return read_after(r);
    }
    if (k == BYTE_OPEN) {
      ++r.position;
      r.opens.push_back(r.line);
      r.begun = true;
      return sexpr_token{TOKEN_OPEN, std::string_view(), r.line, false};
    }
    if (outside) {
      fail_reader(r, r.line,
                  k == BYTE_CLOSE ? "an unbalanced parenthesis: this ')' closes nothing"
                                  : "not an s-expression: text before the first parenthesis");
      return sexpr_token{};
    }
    if (k == BYTE_CLOSE) {
      ++r.position;
      r.opens.pop_back();
      return sexpr_token{TOKEN_CLOSE, std::string_view(), r.line, false};
    }
    if (k == BYTE_NUL) {
      fail_on_nul(r);
      return sexpr_token{};
    }
    return k == BYTE_QUOTE ? read_quoted(r) : read_plain(r);
  }
  return read_end(r);
}

void put_back(sexpr_reader &r, const sexpr_token &t) {
  r.back = t;
  r.pending = true;
}

void skip_list(sexpr_reader &r) {
  long depth = 1;
  while (depth > 0) {
    sexpr_token t = next_token(r);
    if (t.kind == TOKEN_END) {
      return;
    }
    depth += t.kind == TOKEN_OPEN ? 1 : t.kind == TOKEN_CLOSE ? -1 : 0;
  }
}

std::string atom_text(const sexpr_token &t) {
  if (!t.escaped) {
    return std::string(t.text);
  }
  std::string s;
  s.reserve(t.text.size());
  for (std::size_t i = 0; i < t.text.size(); ++i) {
    char c = t.text[i];
    if (c == '\\' && i + 1 < t.text.size()) {
      char e = t.text[++i];
      // A control that an escape stands for becomes a blank in a field anyway.
      c = e == 'n' || e == 'r' || e == 't' ? ' ' : e;
    }
    s += c;
  }
  return s;
}

void finish_reader(sexpr_reader &r) {
  while (next_token(r).kind != TOKEN_END) {
  }
}

} // namespace sigtable::reader
