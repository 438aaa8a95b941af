// The filling of the reader's buffer: the stream or the bytes read whole, cut at the end-of-file mark,
// with a look past it for text that the mark would lose.
#include "reader/chipsource.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// True for what may follow the end-of-file mark without being lost text: more marks, NUL bytes, blanks
// and line ends, which DOS programs left as padding.
bool isfiller(unsigned char c) {
  return c == CTRL_Z || c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool anytext(const char *p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!isfiller(static_cast<unsigned char>(p[i]))) {
      return true;
    }
  }
  return false;
}

// Up to N more bytes of the file into TO; how many came, 0 at the end or after a read error.
std::size_t takebytes(chipsource &src, char *to, std::size_t n) {
  if (src.mem == nullptr) {
    return std::fread(to, 1, n, src.fp);
  }
  const std::size_t got = n < src.memsize - src.memat ? n : src.memsize - src.memat;
  std::memcpy(to, src.mem + src.memat, got);
  src.memat += got;
  return got;
}

// Reads the file on past its end-of-file mark until something other than filler shows or the file
// ends; the contents are not touched. AT holds the N bytes that followed the mark in its chunk.
void lookpastmark(chipsource &src, const char *at, std::size_t n) {
  if (anytext(at, n)) {
    src.marktail = true;
    return;
  }
  std::array<char, 4096> tail{};
  for (;;) {
    std::size_t got = takebytes(src, tail.data(), tail.size());
    if (got == 0) {
      // The contents were read whole; a failure past them only leaves the tail unknown.
      if (src.fp != nullptr) {
        std::clearerr(src.fp);
      }
      return;
    }
    if (anytext(tail.data(), got)) {
      src.marktail = true;
      return;
    }
  }
}

// Keeps the N bytes just read at FROM up to the end-of-file mark, if they hold one, and gives back how
// many are kept.
std::size_t cutatmark(chipsource &src, char *from, std::size_t n) {
  auto *z = static_cast<char *>(std::memchr(from, CTRL_Z, n));
  if (z == nullptr) {
    return n;
  }
  src.ended = true;
  const auto kept = static_cast<std::size_t>(z - from);
  lookpastmark(src, z + 1, n - kept - 1);
  return kept;
}

// Tells the arena how much more of records the rest of the file is likely to need, at the rate of the
// records so far.
void forecastrecords(chipsource &src) {
  const std::size_t consumed = src.readbytes - (src.len - src.pos);
  if (src.records == nullptr || consumed == 0 || src.filesize < src.readbytes) {
    return;
  }
  const double rate = static_cast<double>(src.recordbytes) / static_cast<double>(consumed);
  expectrecords(src.records, static_cast<std::size_t>(rate * static_cast<double>(src.filesize - consumed)));
}

} // namespace

bool refill(chipsource &src) {
  if (src.filesize != 0) {
    forecastrecords(src);
  }
  if (src.pos > 0) {
    src.nonblank =
        src.nonblank >= src.pos && src.nonblank < src.len ? src.nonblank - src.pos : NOWHERE_IN_SOURCE;
    std::memmove(src.buf.data(), src.buf.data() + src.pos, src.len - src.pos);
    src.bufstart += src.pos;
    src.len -= src.pos;
    src.pos = 0;
  }
  // The bytes not yet taken stay whole: the buffer is larger than a chunk only while a look ahead at
  // blanks has not found their end.
  if (src.buf.size() - src.len < SOURCE_CHUNK + 1 + SOURCE_SLACK) {
    src.buf.resize(src.len + SOURCE_CHUNK + 1 + SOURCE_SLACK);
  }
  std::size_t got = 0;
  while (!src.ended && got == 0) {
    char *from = src.buf.data() + src.len;
    got = takebytes(src, from, src.buf.size() - src.len - 1 - SOURCE_SLACK);
    src.readbytes += got;
    if (got == 0) {
      src.ended = true;
    }
    got = cutatmark(src, from, got);
  }
  src.len += got;
  src.buf[src.len] = '\n';
  return got > 0;
}
