// Shows the bytes of a file's text with every control as ?, and valid UTF-8 as it stands.
#include "reader/shown.h"

#include <cstdint>

namespace sigtable::reader {

namespace {

// The length of the UTF-8 character at TEXT (N bytes left) and its code point; 0 when it is none.
std::size_t decode(const unsigned char *text, std::size_t n, std::uint32_t *code) {
  unsigned char c = text[0];
  std::size_t length = 0;
  std::uint32_t min = 0;
  if (c >= 0xc2 && c <= 0xdf) {
    length = 2;
    *code = c & 0x1fU;
    min = 0x80;
  } else if (c >= 0xe0 && c <= 0xef) {
    length = 3;
    *code = c & 0x0fU;
    min = 0x800;
  } else if (c >= 0xf0 && c <= 0xf4) {
    length = 4;
    *code = c & 0x07U;
    min = 0x10000;
  } else {
    return 0;
  }
  if (length > n) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((text[i] & 0xc0U) != 0x80) {
      return 0;
    }
    *code = (*code << 6) | (text[i] & 0x3fU);
  }
  bool surrogate = *code >= 0xd800 && *code <= 0xdfff;
  return *code < min || *code > 0x10ffff || surrogate ? 0 : length;
}

// The controls that a UTF-8 character can be: C1, those that turn the direction of a line, and the
// line and paragraph separators, which break it.
bool is_control_code(std::uint32_t code) {
  return (code >= 0x80 && code <= 0x9f) || code == 0x61c || code == 0x200e || code == 0x200f ||
         (code >= 0x2028 && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
}

} // namespace

void append_shown(std::string &out, const char *text, std::size_t length) {
  const auto *u = reinterpret_cast<const unsigned char *>(text);
  std::size_t i = 0;
  while (i < length) {
    unsigned char c = u[i];
    if (c >= 0x20 && c < 0x7f) {
      // A run of printable ASCII, the usual text, goes in at once rather than a byte at a time.
      std::size_t end = i + 1;
      while (end < length && u[end] >= 0x20 && u[end] < 0x7f) {
        ++end;
      }
      out.append(text + i, end - i);
      i = end;
      continue;
    }
    std::uint32_t code = 0;
    std::size_t n = c >= 0x80 ? decode(u + i, length - i, &code) : 0;
    if (n == 0 || is_control_code(code)) {
      out += '?';
      i += n == 0 ? 1 : n;
      continue;
    }
    out.append(text + i, n);
    i += n;
  }
}

std::size_t control_at(const char *text, std::size_t length, std::size_t offset) {
  const auto *u = reinterpret_cast<const unsigned char *>(text);
  unsigned char c = u[offset];
  if (c < 0x20 || c == 0x7f) {
    return 1;
  }
  std::uint32_t code = 0;
  std::size_t n = c >= 0x80 ? decode(u + offset, length - offset, &code) : 0;
  return n != 0 && is_control_code(code) ? n : 0;
}

bool holds_control(const char *text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 0x80 && c <= 0x9f) || control_at(text, length, i) != 0) {
      return true;
    }
  }
  return false;
}

std::string shown_text(const char *text, std::size_t length) {
  std::string out;
  out.reserve(length);
  append_shown(out, text, length);
  return out;
}

std::string shown_text(const std::string &text) {
  return shown_text(text.data(), text.size());
}

} // namespace sigtable::reader
