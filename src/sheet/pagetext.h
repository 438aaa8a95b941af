// Page text: the bytes of a field as the characters that a page shows, UTF-8 that no byte of the file
// can turn into markup.
#ifndef SIGTABLE_PAGETEXT_H
#define SIGTABLE_PAGETEXT_H

#include "structure/chipfile.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace sigtable::sheet {

// U+FFFD, shown for what cannot be shown as it is.
inline constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";

// The system's converter from the DOS code page, opened when a page first needs it and closed with it.
struct code_page_converter {
  void *descriptor = nullptr; // the converter, when open
  bool tried = false;
  bool open = false;
  int open_errno = 0; // of the open that failed
  code_page_converter() = default;
  // The converter goes with a move, so that it is closed once.
  code_page_converter(code_page_converter &&other) noexcept;
  ~code_page_converter();
  code_page_converter(const code_page_converter &) = delete;
  code_page_converter &operator=(const code_page_converter &) = delete;
};

// Whether the LENGTH bytes at TEXT are valid UTF-8: shortest forms only, no surrogates, nothing past
// U+10FFFF.
bool is_utf8(const char *text, std::size_t length);

// The characters that the LENGTH bytes at TEXT show as, read as put_text reads them.
std::size_t count_characters(const char *text, std::size_t length);

// Writes the LENGTH bytes at TEXT as page text: kept when they are UTF-8, else read as code page 437; every
// control character but tab, and every control of bidirectional text, made U+FFFD, and & < > " '
// escaped.
void put_text(const char *text, std::size_t length, code_page_converter &converter, FILE *fp);

// The same text for a string of the style sheet, between double quotes: every character but letters,
// digits and a few marks escaped as CSS escapes them.
void put_css_text(const char *text, std::size_t length, code_page_converter &converter, FILE *fp);

// count_characters and put_text for a field of at most CAPACITY bytes, LENGTH of them at TEXT. The reader
// keeps the bytes that fit, so a field filled to CAPACITY may end in a character cut short: when the rest is
// UTF-8, it is read so, with that last character shown as U+FFFD.
std::size_t count_field_text(const char *text, std::size_t length, std::size_t capacity);
void put_field_text(const char *text, std::size_t length, std::size_t capacity,
                    code_page_converter &converter, FILE *fp);

// The same for the field F of MODEL, which keeps at most N bytes of its line.
template <std::size_t N>
void put_field(const structure::structure_file &model, structure::field<N> f, code_page_converter &converter,
               FILE *fp) {
  const std::string_view text = structure::field_text(model, f);
  put_field_text(text.data(), text.size(), N, converter, fp);
}

template <std::size_t N>
int count_field_characters(const structure::structure_file &model, structure::field<N> f) {
  const std::string_view text = structure::field_text(model, f);
  return static_cast<int>(count_field_text(text.data(), text.size(), N));
}

} // namespace sigtable::sheet

#endif
