// Page text: the bytes of a field as the characters that a page shows, UTF-8 that no byte of the file
// can turn into markup.
#ifndef SIGTABLE_PAGETEXT_H
#define SIGTABLE_PAGETEXT_H

#include "structure/chipfile.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

// U+FFFD, shown for what cannot be shown as it is.
inline constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";

// The system's converter from the DOS code page, opened when a page first needs it and closed with it.
struct codepage {
  void *cd = nullptr; // the converter, when open
  bool tried = false;
  bool open = false;
  int openerrno = 0; // of the open that failed
  codepage() = default;
  ~codepage();
  codepage(const codepage &) = delete;
  codepage &operator=(const codepage &) = delete;
};

// Whether the LEN bytes at S are valid UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool isutf8(const char *s, std::size_t len);

// The characters that the LEN bytes at S show as, read as puttext reads them.
std::size_t countchars(const char *s, std::size_t len);

// Writes the LEN bytes at S as page text: kept when they are UTF-8, else read as code page 437; every
// control character but tab, and every control of bidirectional text, made U+FFFD, and & < > " '
// escaped.
void puttext(const char *s, std::size_t len, codepage &cp, FILE *fp);

// The same text for a string of the style sheet, between double quotes: every character but letters,
// digits and a few marks escaped as CSS escapes them.
void putcsstext(const char *s, std::size_t len, codepage &cp, FILE *fp);

// countchars and puttext for a field of at most ROOM bytes, LEN of them at S. The reader keeps the bytes
// that fit, so a field filled to ROOM may end in a character cut short: when the rest is UTF-8, it is
// read so, with that last character shown as U+FFFD.
std::size_t countfieldtext(const char *s, std::size_t len, std::size_t room);
void putfieldtext(const char *s, std::size_t len, std::size_t room, codepage &cp, FILE *fp);

// The same for the field F of S, which keeps at most N bytes of its line.
template <std::size_t N> void putfield(const structure &s, field<N> f, codepage &cp, FILE *fp) {
  const std::string_view text = fieldtext(s, f);
  putfieldtext(text.data(), text.size(), N, cp, fp);
}

template <std::size_t N> int countfieldchars(const structure &s, field<N> f) {
  const std::string_view text = fieldtext(s, f);
  return static_cast<int>(countfieldtext(text.data(), text.size(), N));
}

#endif
