// The only room that includes the converter's header: the rest of the program knows the converter as
// the opaque pointer that code_page_converter holds.
#include "sheet/pagetext.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <type_traits>
#include <utility>

namespace sigtable::sheet {

static_assert(std::is_same_v<iconv_t, void *>, "codepage holds the converter as a void pointer");

namespace {

// How page text is escaped: as the text of an element, or inside a string of the style sheet.
enum text_form { TEXT_HTML, TEXT_CSS };

// The length of the UTF-8 sequence at S, LEN bytes long, with its code point in *CP; 0 when no valid
// sequence starts there.
std::size_t decode_utf8(const unsigned char *s, std::size_t len, unsigned *cp) {
  unsigned c = s[0];
  std::size_t n = 0;
  unsigned least = 0;
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    least = 0x80;
    c &= 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    least = 0x800;
    c &= 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    least = 0x10000;
    c &= 0x07;
  } else {
    return 0;
  }
  if (len < n) {
    return 0;
  }
  for (std::size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      return 0;
    }
    c = (c << 6) | (s[i] & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  *cp = c;
  return n;
}

// Code points that neither HTML nor XML text may hold (control characters but tab, and noncharacters),
// and the controls of bidirectional text, with which one field could reorder another.
bool is_forbidden(unsigned cp) {
  if (cp < 0x20) {
    return cp != '\t';
  }
  if (cp >= 0x7F && cp <= 0x9F) {
    return true;
  }
  if (cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
      (cp >= 0x2066 && cp <= 0x2069)) {
    return true;
  }
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

// Whether the code point CP stands in a CSS string as it is: letters, digits and a few marks of a
// file's name. Any other is escaped.
bool is_css_plain(unsigned cp) {
  return cp >= 0x80 || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
         std::strchr(" .,-_/+()", static_cast<int>(cp)) != nullptr;
}

// Writes the code point CP, whose LEN bytes of UTF-8 are at S, escaped as FORM needs.
void put_code_point(unsigned cp, const char *s, std::size_t len, text_form form, FILE *fp) {
  if (form == TEXT_CSS) {
    if (is_css_plain(cp)) {
      std::fwrite(s, 1, len, fp);
    } else {
      std::fprintf(fp, "\\%X ", cp);
    }
  } else if (cp == '&') {
    std::fputs("&amp;", fp);
  } else if (cp == '<') {
    std::fputs("&lt;", fp);
  } else if (cp == '>') {
    std::fputs("&gt;", fp);
  } else if (cp == '"') {
    std::fputs("&quot;", fp);
  } else if (cp == '\'') {
    std::fputs("&#39;", fp);
  } else {
    std::fwrite(s, 1, len, fp);
  }
}

// Writes the valid UTF-8 at S, LEN bytes, escaped as FORM needs and cleaned.
void put_utf8(const char *s, std::size_t len, text_form form, FILE *fp) {
  const auto *u = reinterpret_cast<const unsigned char *>(s);
  for (std::size_t i = 0; i < len;) {
    unsigned cp = 0;
    std::size_t n = decode_utf8(u + i, len - i, &cp);
    if (n == 0) {
      // Not for text that was checked; one byte at a time keeps the page valid all the same.
      std::fputs(REPLACEMENT, fp);
      ++i;
      continue;
    }
    if (is_forbidden(cp)) {
      std::fputs(REPLACEMENT, fp);
    } else {
      put_code_point(cp, s + i, n, form, fp);
    }
    i += n;
  }
}

// Opens the converter the first time that a page needs it; most files are ASCII throughout and never
// do.
void open_code_page(code_page_converter &cp) {
  if (cp.tried) {
    return;
  }
  cp.cd = iconv_open("UTF-8", "CP437");
  cp.tried = true;
  cp.open = reinterpret_cast<std::intptr_t>(cp.cd) != -1;
  cp.open_errno = cp.open ? 0 : errno;
}

// Writes the text at S, LEN bytes, without a converter: only its ASCII half can be read for sure.
void put_unconverted(const char *s, std::size_t len, text_form form, FILE *fp) {
  for (std::size_t i = 0; i < len; ++i) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      put_utf8(s + i, 1, form, fp);
    } else {
      std::fputs(REPLACEMENT, fp);
    }
  }
}

// Writes the code page 437 text at S, LEN bytes, through the open converter of CP.
void convert_cp437(const char *s, std::size_t len, const code_page_converter &cp, text_form form, FILE *fp) {
  iconv(cp.cd, nullptr, nullptr, nullptr, nullptr);
  char *in = const_cast<char *>(s);
  std::size_t input_left = len;
  std::array<char, 256> out;
  while (input_left > 0) {
    char *o = out.data();
    std::size_t output_left = out.size();
    std::size_t done = iconv(cp.cd, &in, &input_left, &o, &output_left);
    int fault = errno;
    // The converter writes whole characters only, so each piece is valid UTF-8.
    put_utf8(out.data(), static_cast<std::size_t>(o - out.data()), form, fp);
    if (done == static_cast<std::size_t>(-1) && fault != E2BIG) {
      std::fputs(REPLACEMENT, fp);
      ++in;
      --input_left;
    }
  }
}

void put_cp437(const char *s, std::size_t len, code_page_converter &cp, text_form form, FILE *fp) {
  open_code_page(cp);
  if (cp.open) {
    convert_cp437(s, len, cp, form, fp);
  } else {
    put_unconverted(s, len, form, fp);
  }
}

// The bytes of the UTF-8 at S, LEN bytes, before a last character that is cut short: LEN when there is
// none, and when what is there is no start of a character either.
std::size_t measure_uncut(const unsigned char *s, std::size_t len) {
  for (std::size_t tail = 1; tail <= 3 && tail <= len; ++tail) {
    unsigned c = s[len - tail];
    if ((c & 0xC0) == 0x80) {
      continue;
    }
    // The lead byte of a sequence longer than the TAIL bytes that are left of it.
    std::size_t need = c >= 0xC2 && c <= 0xDF   ? 2
                       : c >= 0xE0 && c <= 0xEF ? 3
                       : c >= 0xF0 && c <= 0xF4 ? 4
                                                : 0;
    if (need <= tail) {
      return len;
    }
    // The second byte of those that have fewer choices of it: no overlong form, surrogate or code
    // point past U+10FFFF.
    if (tail >= 2) {
      unsigned d = s[len - tail + 1];
      if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) ||
          (c == 0xF4 && d > 0x8F)) {
        return len;
      }
    }
    return len - tail;
  }
  return len;
}

// The part of the field at S, LEN bytes of at most ROOM, that is read as UTF-8 when a character was
// cut at its end: the bytes before that character; LEN when nothing was cut.
std::size_t find_cut(const char *s, std::size_t len, std::size_t capacity) {
  if (len != capacity || is_utf8(s, len)) {
    return len;
  }
  std::size_t uncut = measure_uncut(reinterpret_cast<const unsigned char *>(s), len);
  return uncut < len && is_utf8(s, uncut) ? uncut : len;
}

void put_text_as(const char *s, std::size_t len, code_page_converter &cp, text_form form, FILE *fp) {
  if (is_utf8(s, len)) {
    put_utf8(s, len, form, fp);
  } else {
    put_cp437(s, len, cp, form, fp);
  }
}
} // namespace

code_page_converter::code_page_converter(code_page_converter &&other) noexcept
    : cd(std::exchange(other.cd, nullptr)), tried(other.tried), open(std::exchange(other.open, false)),
      open_errno(other.open_errno) {}

code_page_converter::~code_page_converter() {
  if (open) {
    iconv_close(cd);
  }
}

bool is_utf8(const char *s, std::size_t len) {
  const auto *u = reinterpret_cast<const unsigned char *>(s);
  unsigned cp = 0;
  for (std::size_t i = 0; i < len;) {
    std::size_t n = decode_utf8(u + i, len - i, &cp);
    if (n == 0) {
      return false;
    }
    i += n;
  }
  return true;
}

std::size_t count_characters(const char *s, std::size_t len) {
  if (!is_utf8(s, len)) {
    return len;
  }
  std::size_t chars = 0;
  for (std::size_t i = 0; i < len; ++i) {
    chars += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 ? 1 : 0;
  }
  return chars;
}

void put_text(const char *s, std::size_t len, code_page_converter &cp, FILE *fp) {
  put_text_as(s, len, cp, TEXT_HTML, fp);
}

void put_css_text(const char *s, std::size_t len, code_page_converter &cp, FILE *fp) {
  put_text_as(s, len, cp, TEXT_CSS, fp);
}

std::size_t count_field_text(const char *s, std::size_t len, std::size_t capacity) {
  std::size_t uncut = find_cut(s, len, capacity);
  return uncut == len ? count_characters(s, len) : count_characters(s, uncut) + 1;
}

void put_field_text(const char *s, std::size_t len, std::size_t capacity, code_page_converter &cp, FILE *fp) {
  std::size_t uncut = find_cut(s, len, capacity);
  if (uncut == len) {
    put_text(s, len, cp, fp);
  } else {
    put_utf8(s, uncut, TEXT_HTML, fp);
    std::fputs(REPLACEMENT, fp);
  }
}

} // namespace sigtable::sheet
