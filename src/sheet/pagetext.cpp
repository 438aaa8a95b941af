// The only file that includes the converter's header: the rest of the program knows the converter as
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

static_assert(std::is_same_v<iconv_t, void *>, "the converter is held as a void pointer");

namespace {

// How page text is escaped: as the text of an element, or inside a string of the style sheet.
enum text_form { TEXT_HTML, TEXT_CSS };

// The length of the UTF-8 sequence at S, LEN bytes long, with its code point in *CODE_POINT; 0 when no valid
// sequence starts there.
std::size_t decode_utf8(const unsigned char *s, std::size_t len, unsigned *code_point) {
  unsigned c = s[0];
  std::size_t n = 0;
  unsigned least = 0;
  if (c < 0x80) {
    *code_point = c;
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
  *code_point = c;
  return n;
}

// Code points that neither HTML nor XML text may hold (control characters but tab, and noncharacters),
// and the controls of bidirectional text, with which one field could reorder another.
bool is_forbidden(unsigned code_point) {
  if (code_point < 0x20) {
    return code_point != '\t';
  }
  if (code_point >= 0x7F && code_point <= 0x9F) {
    return true;
  }
  if (code_point == 0x061C || code_point == 0x200E || code_point == 0x200F ||
      (code_point >= 0x202A && code_point <= 0x202E) || (code_point >= 0x2066 && code_point <= 0x2069)) {
    return true;
  }
  return (code_point >= 0xFDD0 && code_point <= 0xFDEF) || (code_point & 0xFFFE) == 0xFFFE;
}

// Whether CODE_POINT stands in a CSS string as it is: letters, digits and a few marks of a
// file's name. Any other is escaped.
bool is_css_plain(unsigned code_point) {
  return code_point >= 0x80 || (code_point >= 'a' && code_point <= 'z') ||
         (code_point >= 'A' && code_point <= 'Z') || (code_point >= '0' && code_point <= '9') ||
         std::strchr(" .,-_/+()", static_cast<int>(code_point)) != nullptr;
}

// Writes CODE_POINT, whose LEN bytes of UTF-8 are at S, escaped as FORM needs.
void put_code_point(unsigned code_point, const char *s, std::size_t len, text_form form, FILE *fp) {
  if (form == TEXT_CSS) {
    if (is_css_plain(code_point)) {
      std::fwrite(s, 1, len, fp);
    } else {
      std::fprintf(fp, "\\%X ", code_point);
    }
  } else if (code_point == '&') {
    std::fputs("&amp;", fp);
  } else if (code_point == '<') {
    std::fputs("&lt;", fp);
  } else if (code_point == '>') {
    std::fputs("&gt;", fp);
  } else if (code_point == '"') {
    std::fputs("&quot;", fp);
  } else if (code_point == '\'') {
    std::fputs("&#39;", fp);
  } else {
    std::fwrite(s, 1, len, fp);
  }
}

// Writes the valid UTF-8 at S, LEN bytes, escaped as FORM needs and cleaned.
void put_utf8(const char *s, std::size_t len, text_form form, FILE *fp) {
  const auto *u = reinterpret_cast<const unsigned char *>(s);
  for (std::size_t i = 0; i < len;) {
    unsigned code_point = 0;
    std::size_t n = decode_utf8(u + i, len - i, &code_point);
    if (n == 0) {
      // Not for text that was checked; one byte at a time keeps the page valid all the same.
      std::fputs(REPLACEMENT, fp);
      ++i;
      continue;
    }
    if (is_forbidden(code_point)) {
      std::fputs(REPLACEMENT, fp);
    } else {
      put_code_point(code_point, s + i, n, form, fp);
    }
    i += n;
  }
}

// Opens the converter the first time that a page needs it; most files are ASCII throughout and never
// do.
void open_code_page(code_page_converter &converter) {
  if (converter.tried) {
    return;
  }
  converter.descriptor = iconv_open("UTF-8", "CP437");
  converter.tried = true;
  converter.open = reinterpret_cast<std::intptr_t>(converter.descriptor) != -1;
  converter.open_errno = converter.open ? 0 : errno;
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

// Writes the code page 437 text at S, LEN bytes, through the open CONVERTER.
void convert_cp437(const char *s, std::size_t len, const code_page_converter &converter, text_form form,
                   FILE *fp) {
  iconv(converter.descriptor, nullptr, nullptr, nullptr, nullptr);
  char *in = const_cast<char *>(s);
  std::size_t input_left = len;
  std::array<char, 256> out;
  while (input_left > 0) {
    char *o = out.data();
    std::size_t output_left = out.size();
    std::size_t done = iconv(converter.descriptor, &in, &input_left, &o, &output_left);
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

void put_cp437(const char *s, std::size_t len, code_page_converter &converter, text_form form, FILE *fp) {
  open_code_page(converter);
  if (converter.open) {
    convert_cp437(s, len, converter, form, fp);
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
    // A lead byte: the sequence it starts is cut when it needs more than the TAIL bytes left.
    std::size_t need = c >= 0xC2 && c <= 0xDF   ? 2
                       : c >= 0xE0 && c <= 0xEF ? 3
                       : c >= 0xF0 && c <= 0xF4 ? 4
                                                : 0;
    if (need <= tail) {
      return len;
    }
    // After these lead bytes only part of the second byte's range is valid: the rest would make an
    // overlong form, a surrogate or a code point past U+10FFFF.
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

// The part of the field at S, LEN bytes of at most CAPACITY, that is read as UTF-8 when a character was
// cut at its end: the bytes before that character; LEN when nothing was cut.
std::size_t find_cut(const char *s, std::size_t len, std::size_t capacity) {
  if (len != capacity || is_utf8(s, len)) {
    return len;
  }
  std::size_t uncut = measure_uncut(reinterpret_cast<const unsigned char *>(s), len);
  return uncut < len && is_utf8(s, uncut) ? uncut : len;
}

void put_text_as(const char *s, std::size_t len, code_page_converter &converter, text_form form, FILE *fp) {
  if (is_utf8(s, len)) {
    put_utf8(s, len, form, fp);
  } else {
    put_cp437(s, len, converter, form, fp);
  }
}
} // namespace

code_page_converter::code_page_converter(code_page_converter &&other) noexcept
    : descriptor(std::exchange(other.descriptor, nullptr)), tried(other.tried),
      open(std::exchange(other.open, false)), open_errno(other.open_errno) {}

code_page_converter::~code_page_converter() {
  if (open) {
    iconv_close(descriptor);
  }
}

bool is_utf8(const char *text, std::size_t length) {
  const auto *u = reinterpret_cast<const unsigned char *>(text);
  unsigned code_point = 0;
  for (std::size_t i = 0; i < length;) {
    std::size_t n = decode_utf8(u + i, length - i, &code_point);
    if (n == 0) {
      return false;
    }
    i += n;
  }
  return true;
}

std::size_t count_characters(const char *text, std::size_t length) {
  if (!is_utf8(text, length)) {
    return length;
  }
  std::size_t chars = 0;
  for (std::size_t i = 0; i < length; ++i) {
    chars += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
  }
  return chars;
}

void put_text(const char *text, std::size_t length, code_page_converter &converter, FILE *fp) {
  put_text_as(text, length, converter, TEXT_HTML, fp);
}

void put_css_text(const char *text, std::size_t length, code_page_converter &converter, FILE *fp) {
  put_text_as(text, length, converter, TEXT_CSS, fp);
}

std::size_t count_field_text(const char *text, std::size_t length, std::size_t capacity) {
  std::size_t uncut = find_cut(text, length, capacity);
  return uncut == length ? count_characters(text, length) : count_characters(text, uncut) + 1;
}

void put_field_text(const char *text, std::size_t length, std::size_t capacity,
                    code_page_converter &converter, FILE *fp) {
  std::size_t uncut = find_cut(text, length, capacity);
  if (uncut == length) {
    put_text(text, length, converter, fp);
  } else {
    put_utf8(text, uncut, TEXT_HTML, fp);
    std::fputs(REPLACEMENT, fp);
  }
}

} // namespace sigtable::sheet
