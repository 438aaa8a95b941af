// The only room that includes the converter's header: the rest of the program knows the converter as
// the opaque pointer that codepage holds.
#include "pagetext.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <type_traits>

static_assert(std::is_same_v<iconv_t, void *>, "codepage holds the converter as a void pointer");

namespace {

// The length of the UTF-8 sequence at S, LEN bytes long, with its code point in *CP; 0 when no valid
// sequence starts there.
std::size_t decodeutf8(const unsigned char *s, std::size_t len, unsigned *cp) {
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

// Code points that neither HTML nor XML text may hold: control characters but tab, and noncharacters.
bool isforbidden(unsigned cp) {
  if (cp < 0x20) {
    return cp != '\t';
  }
  if (cp >= 0x7F && cp <= 0x9F) {
    return true;
  }
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

// Writes the valid UTF-8 at S, LEN bytes, escaped and cleaned.
void pututf8(const char *s, std::size_t len, FILE *fp) {
  const auto *u = reinterpret_cast<const unsigned char *>(s);
  for (std::size_t i = 0; i < len;) {
    unsigned cp = 0;
    std::size_t n = decodeutf8(u + i, len - i, &cp);
    if (n == 0) {
      // Not for text that was checked; one byte at a time keeps the page valid all the same.
      std::fputs(REPLACEMENT, fp);
      ++i;
      continue;
    }
    if (isforbidden(cp)) {
      std::fputs(REPLACEMENT, fp);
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
      std::fwrite(s + i, 1, n, fp);
    }
    i += n;
  }
}

// Opens the converter the first time that a page needs it; most files are ASCII throughout and never
// do.
void opencodepage(codepage &cp) {
  if (cp.tried) {
    return;
  }
  cp.cd = iconv_open("UTF-8", "CP437");
  cp.tried = true;
  cp.open = reinterpret_cast<std::intptr_t>(cp.cd) != -1;
  cp.openerrno = cp.open ? 0 : errno;
}

// Writes the text at S, LEN bytes, without a converter: only its ASCII half can be read for sure.
void putunconverted(const char *s, std::size_t len, FILE *fp) {
  for (std::size_t i = 0; i < len; ++i) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      pututf8(s + i, 1, fp);
    } else {
      std::fputs(REPLACEMENT, fp);
    }
  }
}

// Writes the code page 437 text at S, LEN bytes, through the open converter of CP.
void convertcp437(const char *s, std::size_t len, const codepage &cp, FILE *fp) {
  iconv(cp.cd, nullptr, nullptr, nullptr, nullptr);
  char *in = const_cast<char *>(s);
  std::size_t inleft = len;
  std::array<char, 256> out;
  while (inleft > 0) {
    char *o = out.data();
    std::size_t outleft = out.size();
    std::size_t done = iconv(cp.cd, &in, &inleft, &o, &outleft);
    int fault = errno;
    // The converter writes whole characters only, so each piece is valid UTF-8.
    pututf8(out.data(), static_cast<std::size_t>(o - out.data()), fp);
    if (done == static_cast<std::size_t>(-1) && fault != E2BIG) {
      std::fputs(REPLACEMENT, fp);
      ++in;
      --inleft;
    }
  }
}

void putcp437(const char *s, std::size_t len, codepage &cp, FILE *fp) {
  opencodepage(cp);
  if (cp.open) {
    convertcp437(s, len, cp, fp);
  } else {
    putunconverted(s, len, fp);
  }
}
} // namespace

codepage::~codepage() {
  if (open) {
    iconv_close(cd);
  }
}

bool isutf8(const char *s, std::size_t len) {
  const auto *u = reinterpret_cast<const unsigned char *>(s);
  unsigned cp = 0;
  for (std::size_t i = 0; i < len;) {
    std::size_t n = decodeutf8(u + i, len - i, &cp);
    if (n == 0) {
      return false;
    }
    i += n;
  }
  return true;
}

std::size_t countchars(const char *s, std::size_t len) {
  if (!isutf8(s, len)) {
    return len;
  }
  std::size_t chars = 0;
  for (std::size_t i = 0; i < len; ++i) {
    chars += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 ? 1 : 0;
  }
  return chars;
}

void puttext(const char *s, std::size_t len, codepage &cp, FILE *fp) {
  if (isutf8(s, len)) {
    pututf8(s, len, fp);
  } else {
    putcp437(s, len, cp, fp);
  }
}
