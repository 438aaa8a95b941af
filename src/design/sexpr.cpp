// Reads KiCad s-expressions in one pass: each token found where it stands in the text, its line counted
// on the way. What the lists mean is left to the readers of netlists and boards.
#include "design/sexpr.h"

#include <array>
#include <cstdio>

namespace {

unsigned char classof(char c) {
  return BYTE_CLASSES[static_cast<unsigned char>(c)];
}

void failreader(sexprreader &r, long line, std::string text) {
  if (!r.failed) {
    r.failed = true;
    r.fault = sexprfault{line, std::move(text)};
  }
}

// The length of the whole UTF-8 character at P (at most N bytes), or 0 when it is none: overlong
// forms, surrogates and code points past U+10FFFF are none.
std::size_t utf8length(const unsigned char *p, std::size_t n) {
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

// Past the byte at POS that is not plain ASCII: false, after the fault, where it begins no character.
bool skiphigh(sexprreader &r, std::size_t *pos) {
  std::size_t len = utf8length(reinterpret_cast<const unsigned char *>(r.text) + *pos, r.size - *pos);
  if (len == 0) {
    std::array<char, 96> text{};
    std::snprintf(text.data(), text.size(), "not UTF-8 text (a byte 0x%02X): not %s",
                  static_cast<unsigned>(static_cast<unsigned char>(r.text[*pos])), r.kind);
    failreader(r, r.line, text.data());
    return false;
  }
  *pos += len;
  return true;
}

void failnul(sexprreader &r) {
  failreader(r, r.line, std::string("a NUL byte: a binary file, not ") + r.kind);
}

sexprtoken readquoted(sexprreader &r) {
  const long start = r.line;
  std::size_t i = r.pos + 1;
  bool escaped = false;
  while (i < r.size) {
    while (i < r.size && !QUOTED_STOPS[static_cast<unsigned char>(r.text[i])]) {
      ++i;
    }
    if (i == r.size) {
      break;
    }
    unsigned char k = classof(r.text[i]);
    if (k == BYTE_QUOTE) {
      sexprtoken t{TOKEN_ATOM, std::string_view(r.text + r.pos + 1, i - r.pos - 1), start, escaped};
      r.pos = i + 1;
      return t;
    }
    if (k == BYTE_NUL) {
      failnul(r);
      return sexprtoken{};
    }
    if (k == BYTE_HIGH) {
      if (!skiphigh(r, &i)) {
        return sexprtoken{};
      }
      continue;
    }
    if (k == BYTE_ESCAPE && i + 1 < r.size && classof(r.text[i + 1]) != BYTE_NUL &&
        classof(r.text[i + 1]) != BYTE_HIGH) {
      escaped = true;
      ++i;
      k = classof(r.text[i]);
    }
    r.line += k == BYTE_LINE ? 1 : 0;
    ++i;
  }
  failreader(r, start, "a string that is never closed: a '\"' is missing");
  return sexprtoken{};
}

sexprtoken readplain(sexprreader &r) {
  std::size_t i = r.pos;
  while (i < r.size) {
    while (i < r.size && !PLAIN_STOPS[static_cast<unsigned char>(r.text[i])]) {
      ++i;
    }
    if (i == r.size) {
      break;
    }
    unsigned char k = classof(r.text[i]);
    if (k == BYTE_HIGH) {
      if (!skiphigh(r, &i)) {
        return sexprtoken{};
      }
    } else if (k == BYTE_NUL) {
      failnul(r);
      return sexprtoken{};
    } else {
      break;
    }
  }
  sexprtoken t{TOKEN_ATOM, std::string_view(r.text + r.pos, i - r.pos), r.line, false};
  r.pos = i;
  return t;
}

// The end of the text: a fault unless the first list was opened and closed.
sexprtoken readend(sexprreader &r) {
  if (!r.begun) {
    failreader(r, 0, std::string("an empty file, not ") + r.kind);
  } else if (!r.opens.empty()) {
    failreader(r, r.opens.back(), "an unbalanced parenthesis: the '(' here is never closed");
  }
  return sexprtoken{};
}

// After the first list closed, only blanks may follow.
sexprtoken readafter(sexprreader &r) {
  failreader(r, r.line, "text after the last parenthesis: not one s-expression");
  return sexprtoken{};
}

} // namespace

sexprreader openreader(const char *text, std::size_t size) {
  sexprreader r;
  r.text = text;
  r.size = size;
  // A byte-order mark, which some editors put before UTF-8 text, is no part of it.
  if (size >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    r.pos = 3;
  }
  return r;
}

sexprtoken readtoken(sexprreader &r) {
  if (r.pending) {
    r.pending = false;
    return r.back;
  }
  if (r.failed) {
    return sexprtoken{};
  }
  while (r.pos < r.size) {
    unsigned char k = classof(r.text[r.pos]);
    if (k == BYTE_BLANK) {
      ++r.pos;
      continue;
    }
    if (k == BYTE_LINE) {
      ++r.pos;
      ++r.line;
      continue;
    }
    bool outside = r.opens.empty();
    if (outside && r.begun && k != BYTE_CLOSE) {
      return readafter(r);
    }
    if (k == BYTE_OPEN) {
      ++r.pos;
      r.opens.push_back(r.line);
      r.begun = true;
      return sexprtoken{TOKEN_OPEN, std::string_view(), r.line, false};
    }
    if (outside) {
      failreader(r, r.line,
                 k == BYTE_CLOSE ? "an unbalanced parenthesis: this ')' closes nothing"
                                 : "not an s-expression: text before the first parenthesis");
      return sexprtoken{};
    }
    if (k == BYTE_CLOSE) {
      ++r.pos;
      r.opens.pop_back();
      return sexprtoken{TOKEN_CLOSE, std::string_view(), r.line, false};
    }
    if (k == BYTE_NUL) {
      failnul(r);
      return sexprtoken{};
    }
    return k == BYTE_QUOTE ? readquoted(r) : readplain(r);
  }
  return readend(r);
}

void putback(sexprreader &r, const sexprtoken &t) {
  r.back = t;
  r.pending = true;
}

void skiplist(sexprreader &r) {
  long depth = 1;
  while (depth > 0) {
    sexprtoken t = nexttoken(r);
    if (t.kind == TOKEN_END) {
      return;
    }
    depth += t.kind == TOKEN_OPEN ? 1 : t.kind == TOKEN_CLOSE ? -1 : 0;
  }
}

std::string atomtext(const sexprtoken &t) {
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

void finishreader(sexprreader &r) {
  while (nexttoken(r).kind != TOKEN_END) {
  }
}
